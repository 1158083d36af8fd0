// Effects 31..129: a picture laid over the image in one of four ways (merge, transparent colour
// range, alpha texture, frame), with its rotation and placement rules.
//
// Orientation: a picture or image is landscape when its width is at least its height. Turning is
// by 90° clockwise. The image's own alpha plane is kept; the overlay changes colour samples only.
#include "engine/proc/effects/effect_catalogue.h"
#include "engine/proc/effects/effects_internal.h"
#include "engine/proc/filters/filter_support.h"
#include "engine/proc/format_convert.h"
#include "engine/proc/rotate.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <initializer_list>

namespace kestrova::effects {
namespace {

bool landscape(int w, int h) {
    return w >= h;
}

struct RgbRange {
    int lo[3];
    int hi[3];
};

// The colour range a transparent overlay effect makes transparent.
RgbRange transparentRange(int n) {
    auto grey = [](int lo, int hi) { return RgbRange{{lo, lo, lo}, {hi, hi, hi}}; };
    if (n == 109)
        return RgbRange{{0, 0, 0}, {163, 189, 187}};
    if (among(n, {72, 114, 126}))
        return grey(238, 255);
    if (among(n, {123, 129}))
        return grey(204, 255);
    if (among(n, {116, 117, 118, 119, 120, 121, 125, 127, 128}))
        return grey(0, 34);
    if (n == 122)
        return grey(0, 17);
    if (n == 124)
        return grey(186, 196);
    return grey(192, 255);
}

// Where the picture goes on the image: stretched over all of it, or scaled to one side keeping
// its proportions and anchored top-left or bottom-left.
enum class Fit { Stretch, HeightTopLeft, WidthTopLeft, WidthBottom };

Fit transparentFit(int n, bool imageLandscape) {
    if (imageLandscape && among(n, {110, 112, 118, 124, 127}))
        return Fit::HeightTopLeft;
    if (!imageLandscape && among(n, {119, 129}))
        return Fit::WidthTopLeft;
    if (!imageLandscape && among(n, {121, 122, 125, 126}))
        return Fit::WidthBottom;
    return Fit::Stretch;
}

// Picture as Rgb24 with an alpha plane (255 where it had none).
Bitmap rgbaPicture(const Bitmap& picture) {
    Bitmap p = toRgb24(picture);
    if (!p.hasAlpha())
        p.ensureAlpha(255);
    return p;
}

Bitmap turned(const Bitmap& p) {
    RotateParams r;
    r.angle = -90; // clockwise
    return rotate(p, r);
}

cv::Mat resized(const cv::Mat& m, cv::Size size) {
    if (m.size() == size)
        return m;
    cv::Mat out;
    const bool shrink = size.width < m.cols && size.height < m.rows;
    cv::resize(m, out, size, 0, 0, shrink ? cv::INTER_AREA : cv::INTER_LINEAR);
    return out;
}

// Draws `rgb` (8-bit RGB) with coverage `alpha` (8-bit) over `rect` of the image (clipped), or,
// with `mergePercent` ≥ 0, merges it ignoring alpha: (100 − p) % image + p % picture.
void composite(Bitmap& work, const cv::Mat& rgb, const cv::Mat& alpha, cv::Rect rect, int mergePercent) {
    cv::Mat o = work.asMat();
    const int C = o.channels();
    const bool wide = o.depth() == CV_16U;
    const cv::Rect clipped = rect & cv::Rect(0, 0, o.cols, o.rows);
    cv::parallel_for_(cv::Range(clipped.y, clipped.y + clipped.height), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const std::uint8_t* pc = rgb.ptr<std::uint8_t>(y - rect.y);
            const std::uint8_t* pa = alpha.ptr<std::uint8_t>(y - rect.y);
            for (int x = clipped.x; x < clipped.x + clipped.width; ++x) {
                const int px = x - rect.x;
                int pic[3] = {pc[px * 3], pc[px * 3 + 1], pc[px * 3 + 2]};
                if (C == 1)
                    pic[0] = (pic[0] * 299 + pic[1] * 587 + pic[2] * 114 + 500) / 1000;
                for (int c = 0; c < std::min(C, 3); ++c) {
                    if (wide) {
                        auto* s = o.ptr<std::uint16_t>(y) + x * C + c;
                        const std::int64_t p16 = pic[c] * 257;
                        if (mergePercent >= 0)
                            *s = std::uint16_t(std::clamp<std::int64_t>(
                                (*s * std::int64_t(100 - mergePercent) + p16 * mergePercent + 50) / 100, 0,
                                65535));
                        else
                            *s =
                                std::uint16_t((p16 * pa[px] + std::int64_t(*s) * (255 - pa[px]) + 127) / 255);
                    } else {
                        auto* s = o.ptr<std::uint8_t>(y) + x * C + c;
                        if (mergePercent >= 0)
                            *s = std::uint8_t(std::clamp(
                                (*s * (100 - mergePercent) + pic[c] * mergePercent + 50) / 100, 0, 255));
                        else
                            *s = std::uint8_t((pic[c] * pa[px] + *s * (255 - pa[px]) + 127) / 255);
                    }
                }
            }
        }
    });
}

} // namespace

Bitmap overlayEffect(const Bitmap& source, const EffectParams& p, const Bitmap& pictureIn) {
    const EffectInfo* info = effectInfo(p.method);
    if (!info)
        return {};
    const int n = p.method;
    const bool imageLandscape = landscape(source.width(), source.height());
    Bitmap pic = rgbaPicture(pictureIn);
    const bool picLandscape = landscape(pic.width(), pic.height());

    // Turning.
    bool turn = false;
    switch (info->kind) {
    case EffectKind::Merge:
        turn = picLandscape != imageLandscape && n != 47 && n != 54;
        break;
    case EffectKind::TransparentOverlay:
        turn = picLandscape != imageLandscape &&
               !among(n, {110, 111, 112, 114, 118, 119, 120, 121, 122, 124, 125, 126, 127, 128, 129});
        break;
    default:
        turn = !imageLandscape && picLandscape;
        break;
    }
    if (turn)
        pic = turned(pic);

    cv::Mat rgb = pic.asMat().clone();
    cv::Mat alpha = pic.alphaAsMat().clone();
    switch (info->kind) {
    case EffectKind::TransparentOverlay: {
        const RgbRange r = transparentRange(n);
        cv::Mat inside;
        cv::inRange(rgb, cv::Scalar(r.lo[0], r.lo[1], r.lo[2]), cv::Scalar(r.hi[0], r.hi[1], r.hi[2]),
                    inside);
        alpha.setTo(0, inside);
        break;
    }
    case EffectKind::AlphaTexture:
        // max(0, alpha + p1 − 255)
        alpha.convertTo(alpha, CV_8U, 1.0, p.value1 - 255);
        break;
    case EffectKind::AlphaFrame:
        if (among(n, {74, 79, 80, 81, 105}))
            cv::bitwise_not(rgb, rgb);
        if ((n >= 74 && n <= 81) || (n >= 104 && n <= 107))
            cv::extractChannel(rgb, alpha, 0);
        break;
    default:
        break;
    }

    // Placement.
    const int W = source.width(), H = source.height();
    cv::Rect rect(0, 0, W, H);
    const Fit fit =
        info->kind == EffectKind::TransparentOverlay ? transparentFit(n, imageLandscape) : Fit::Stretch;
    if (fit == Fit::HeightTopLeft)
        rect = cv::Rect(0, 0, std::max(1, int(std::lround(double(pic.width()) * H / pic.height()))), H);
    else if (fit != Fit::Stretch) {
        const int h = std::max(1, int(std::lround(double(pic.height()) * W / pic.width())));
        rect = cv::Rect(0, fit == Fit::WidthBottom ? H - h : 0, W, h);
    }
    rgb = resized(rgb, rect.size());
    alpha = resized(alpha, rect.size());

    const int merge = info->kind == EffectKind::Merge ? p.value1 : -1;
    return filters::runOnKernelFormat(source, [&](const Bitmap& w) {
        Bitmap out = w;
        composite(out, rgb, alpha, rect, merge);
        return out;
    });
}

} // namespace kestrova::effects
