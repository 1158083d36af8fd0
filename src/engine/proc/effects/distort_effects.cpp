// Effects 23..30 of the catalogue: lens corrections (radial distortion, perspective, vignetting),
// reflection, sharpening and the distortions (warp, wave, bubble). The geometric ones build a map
// from each output pixel to the source position it shows and resample with cv::remap.
#include "engine/paint/retouch_filters.h"
#include "engine/pixels/convert.h"
#include "engine/proc/crop.h"
#include "engine/proc/effects/effects_internal.h"
#include "engine/proc/filters/filter_support.h"
#include "engine/proc/format_convert.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova::effects {

Bitmap remapBitmap(const Bitmap& work, const cv::Mat& mapX, const cv::Mat& mapY, bool constantBlack) {
    const int border = constantBlack ? cv::BORDER_CONSTANT : cv::BORDER_REPLICATE;
    Bitmap out = filters::sameShape(work);
    cv::Mat o = out.asMat();
    cv::remap(work.asMat(), o, mapX, mapY, cv::INTER_LINEAR, border, cv::Scalar::all(0));
    filters::restoreRgb32Padding(out);
    if (work.hasAlpha()) {
        out.ensureAlpha(255);
        cv::Mat a = out.alphaAsMat();
        // Outside the source the black fill is opaque.
        cv::remap(work.alphaAsMat(), a, mapX, mapY, cv::INTER_LINEAR, border, cv::Scalar::all(255));
    }
    return out;
}

namespace {

// Maps filled by fn(x, y) → source position.
template <class Fn> std::pair<cv::Mat, cv::Mat> buildMaps(int w, int h, Fn fn) {
    cv::Mat mx(h, w, CV_32F), my(h, w, CV_32F);
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            float* px = mx.ptr<float>(y);
            float* py = my.ptr<float>(y);
            for (int x = 0; x < w; ++x) {
                const auto [sx, sy] = fn(double(x), double(y));
                px[x] = float(sx);
                py[x] = float(sy);
            }
        }
    });
    return {mx, my};
}

// Radial distortion: a destination pixel at radius r (relative to half the shorter side) reads the
// source at r · (a·r³ + d) with d = 1 − a, a = intensity / 1000 (the centre and the points at
// r = 1 stay put); then the canvas is cut to (100 − scale) per cent, centred.
Bitmap distortion(const Bitmap& work, int intensity, int scalePercent) {
    const double a = intensity / 1000.0, d = 1.0 - a;
    const double cx = (work.width() - 1) / 2.0, cy = (work.height() - 1) / 2.0;
    const double norm = std::max(1.0, std::min(work.width(), work.height()) / 2.0);
    auto [mx, my] = buildMaps(work.width(), work.height(), [&](double x, double y) {
        const double dx = (x - cx) / norm, dy = (y - cy) / norm;
        const double r = std::sqrt(dx * dx + dy * dy);
        const double k = a * r * r * r + d;
        return std::pair{cx + dx * k * norm, cy + dy * k * norm};
    });
    Bitmap out = intensity == 0 ? work : remapBitmap(work, mx, my);
    if (scalePercent <= 0)
        return out;
    const int w = std::max(1, int(std::lround(work.width() * (100 - scalePercent) / 100.0)));
    const int h = std::max(1, int(std::lround(work.height() * (100 - scalePercent) / 100.0)));
    return crop(out, CropParams{QRect((work.width() - w) / 2, (work.height() - h) / 2, w, h)});
}

// Perspective: the picture turned about its horizontal axis by `tiltX` and its vertical axis by
// `tiltY` degrees around its centre, scaled, and seen from `distance` pixels in front; the rest
// is black.
Bitmap perspective(const Bitmap& work, double tiltX, double tiltY, double scale, double distance) {
    const double cx = work.width() / 2.0, cy = work.height() / 2.0;
    const double ax = tiltX * std::numbers::pi / 180, ay = tiltY * std::numbers::pi / 180;
    auto project = [&](double x, double y) {
        double X = (x - cx) * scale, Y = (y - cy) * scale, Z = 0;
        // About the x axis (vertical tilt), then the y axis.
        double Y1 = Y * std::cos(ax) - Z * std::sin(ax), Z1 = Y * std::sin(ax) + Z * std::cos(ax);
        double X2 = X * std::cos(ay) + Z1 * std::sin(ay), Z2 = -X * std::sin(ay) + Z1 * std::cos(ay);
        const double f = distance / std::max(1e-3, distance + Z2);
        return cv::Point2f(float(cx + X2 * f), float(cy + Y1 * f));
    };
    const float W = float(work.width()), H = float(work.height());
    const cv::Point2f src[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    cv::Point2f dst[4];
    for (int i = 0; i < 4; ++i)
        dst[i] = project(src[i].x, src[i].y);
    const cv::Mat m = cv::getPerspectiveTransform(dst, src); // output → source
    cv::Mat mx, my;
    {
        auto maps = buildMaps(work.width(), work.height(), [&](double x, double y) {
            const double* r = m.ptr<double>(0);
            const double wq = r[6] * x + r[7] * y + r[8];
            return std::pair{(r[0] * x + r[1] * y + r[2]) / wq, (r[3] * x + r[4] * y + r[5]) / wq};
        });
        mx = maps.first;
        my = maps.second;
    }
    return remapBitmap(work, mx, my, true);
}

// Vignetting correction: each channel multiplied by 1 + (intensity / 100) · t², where t runs
// from 0 at the edge of the untouched centre (radius size / 100 of the half diagonal) to 1 at the
// corners.
Bitmap vignetteRemoval(const Bitmap& work, int intensity, int size) {
    Bitmap out = work;
    cv::Mat o = out.asMat();
    const double cx = (work.width() - 1) / 2.0, cy = (work.height() - 1) / 2.0;
    const double half = std::max(1.0, std::hypot(cx, cy));
    const double inner = size / 100.0;
    const double k = intensity / 100.0;
    cv::Mat gain(o.rows, o.cols, CV_32F);
    for (int y = 0; y < o.rows; ++y) {
        float* g = gain.ptr<float>(y);
        for (int x = 0; x < o.cols; ++x) {
            const double r = std::hypot(x - cx, y - cy) / half;
            const double t = inner >= 1 ? 0 : std::max(0.0, (r - inner) / (1 - inner));
            g[x] = float(1 + k * t * t);
        }
    }
    std::vector<cv::Mat> planes;
    cv::split(o, planes);
    for (std::size_t c = 0; c < planes.size() && c < 3; ++c)
        cv::multiply(planes[c], gain, planes[c], 1.0, planes[c].type());
    cv::merge(planes, o);
    filters::restoreRgb32Padding(out);
    return out;
}

// Reflection: the mirrored picture below it, its alpha falling linearly from 200 on the row next
// to the picture to 0 on the last row (times the picture's own alpha).
Bitmap reflection(const Bitmap& work) {
    const int W = work.width(), H = work.height();
    Bitmap out(W, 2 * H, work.format());
    if (out.isNull())
        return {};
    cv::Mat o = out.asMat();
    const cv::Mat src = work.asMat();
    src.copyTo(o(cv::Rect(0, 0, W, H)));
    cv::Mat below = o(cv::Rect(0, H, W, H));
    cv::flip(src, below, 0);
    filters::restoreRgb32Padding(out);
    out.ensureAlpha(255);
    cv::Mat a = out.alphaAsMat();
    if (work.hasAlpha())
        work.alphaAsMat().copyTo(a(cv::Rect(0, 0, W, H)));
    for (int y = 0; y < H; ++y) {
        const int ramp = H > 1 ? int(std::lround(200.0 * (H - 1 - y) / (H - 1))) : 200;
        const std::uint8_t* own = work.hasAlpha() ? work.alphaView().row(H - 1 - y) : nullptr;
        std::uint8_t* row = a.ptr<std::uint8_t>(H + y);
        for (int x = 0; x < W; ++x)
            row[x] = std::uint8_t(own ? (own[x] * ramp + 127) / 255 : ramp);
    }
    return out;
}

// Warp: the pixels around `from` pushed to `to`, fully at the brush centre and not at all beyond
// the brush radius (weight (1 − d² / r²)², d the distance from `to`).
Bitmap warp(const Bitmap& work, cv::Point2d from, cv::Point2d to, double radius) {
    const cv::Point2d shift = to - from;
    auto [mx, my] = buildMaps(work.width(), work.height(), [&](double x, double y) {
        const double d2 = (x - to.x) * (x - to.x) + (y - to.y) * (y - to.y);
        const double q = std::max(0.0, 1 - d2 / (radius * radius));
        const double w = q * q;
        return std::pair{x - shift.x * w, y - shift.y * w};
    });
    return remapBitmap(work, mx, my);
}

// Bubble: a lens over the ellipse inscribed in the picture; a point at relative radius r inside
// reads the source at r · (1 − k · (1 − r²)), k = refraction / 10, magnifying the centre.
Bitmap bubble(const Bitmap& work, int refraction) {
    const double cx = (work.width() - 1) / 2.0, cy = (work.height() - 1) / 2.0;
    const double rx = std::max(1.0, work.width() / 2.0), ry = std::max(1.0, work.height() / 2.0);
    const double k = refraction / 10.0;
    auto [mx, my] = buildMaps(work.width(), work.height(), [&](double x, double y) {
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        const double r2 = u * u + v * v;
        if (r2 >= 1)
            return std::pair{x, y};
        const double f = 1 - k * (1 - r2);
        return std::pair{cx + u * f * rx, cy + v * f * ry};
    });
    return remapBitmap(work, mx, my);
}

} // namespace

Bitmap distortEffect(const Bitmap& source, const EffectParams& p, double s, const OperationHooks& hooks) {
    if (hooks.isCancelled())
        return {};
    auto onKernel = [&](const std::function<Bitmap(const Bitmap&)>& fn) {
        return filters::runOnKernelFormat(source, fn);
    };
    // Geometric effects move the alpha plane with the colour, so they run on the kernel format
    // themselves and convert back (keeping the moved alpha).
    auto geometric = [&](const std::function<Bitmap(const Bitmap&)>& fn) {
        const Bitmap w = workFormat(source);
        Bitmap out = fn(w);
        if (out.isNull() || out.format() == source.format())
            return out;
        Bitmap back = convertPixelFormat(out, source.format());
        if (out.hasAlpha()) {
            back.ensureAlpha(255);
            out.alphaAsMat().copyTo(back.alphaAsMat());
        }
        return back;
    };
    switch (p.method) {
    case 23:
        return distortion(workFormat(source), p.value1, p.value2);
    case 24:
        return geometric([&](const Bitmap& w) {
            return perspective(w, p.value1 / 2.0, p.value2 / 2.0, (100 + p.value3 / 2.0) / 100.0, 400 * s);
        });
    case 25:
        return onKernel([&](const Bitmap& w) { return vignetteRemoval(w, p.value1, p.value2); });
    case 26:
        return reflection(workFormat(source));
    case 27:
        return onKernel([&](const Bitmap& w) {
            RetouchParams rp;
            rp.mode = RetouchMode::Sharpen;
            rp.sharpenIntensity = p.value1;
            rp.sharpenNeighbourhood = scaled(p.value2, s);
            return retouchWhole(w, rp);
        });
    case 28: {
        const cv::Point2d centre(source.width() / 2, source.height() / 2);
        const cv::Point2d to = centre + cv::Point2d(p.value1 * s, p.value2 * s);
        const double radius = std::max(1.0, p.value3 * s);
        return geometric([&](const Bitmap& w) { return warp(w, centre, to, radius); });
    }
    case 29:
        if (p.value1 == 0 || p.value2 == 0)
            return source;
        return geometric([&](const Bitmap& w) {
            RetouchParams rp;
            rp.mode = RetouchMode::Wave;
            rp.waveAmplitude = scaled(p.value1, s);
            rp.waveLength = scaled(p.value2, s);
            rp.wavePhase = p.value3;
            Bitmap out = retouchWhole(w, rp);
            if (w.hasAlpha()) {
                Bitmap alpha(w.width(), w.height(), PixelFormat::Gray8);
                w.alphaAsMat().copyTo(alpha.asMat());
                out.ensureAlpha(255);
                retouchWhole(alpha, rp).asMat().copyTo(out.alphaAsMat());
            }
            return out;
        });
    case 30:
        return geometric([&](const Bitmap& w) { return bubble(w, p.value1); });
    default:
        return {};
    }
}

} // namespace kestrova::effects
