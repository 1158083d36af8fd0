// Effects 0..22 of the catalogue: black-and-white looks, sketches, shadows, blur, filter presets,
// sharpening, morphology, tiling and pixelization. Most are parameter mappings onto the engine's
// filters; the rest are short OpenCV routines on the picture in a kernel format (Gray8, Rgb24,
// Rgb32, Rgb48), with the alpha plane carried over.
#include "engine/paint/retouch_filters.h"
#include "engine/proc/canvas_resize.h"
#include "engine/proc/effects/effects_internal.h"
#include "engine/proc/filters/blur.h"
#include "engine/proc/filters/custom_filter.h"
#include "engine/proc/filters/filter_support.h"
#include "engine/proc/filters/median.h"
#include "engine/proc/filters/morphology.h"
#include "engine/proc/filters/soft_shadow.h"
#include "engine/proc/format_convert.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <cmath>

namespace kestrova::effects {

int scaled(int value, double scale, int atLeast) {
    return std::max(atLeast, int(std::lround(value * scale)));
}

Bitmap workFormat(const Bitmap& source) {
    return filters::isKernelFormat(source.format()) ? source : toRgb24(source);
}

Bitmap retouchWhole(const Bitmap& work, const RetouchParams& rp) {
    const Bitmap src = work.format() == PixelFormat::Rgb32 ? toRgb24(work) : work;
    const QRect layer(0, 0, src.width(), src.height());
    const cv::Mat m = src.asMat();
    const QRect from = retouch::filterSource(rp, layer, m.depth(), layer);
    const cv::Mat res =
        retouch::applyFilter(rp, m(cv::Rect(from.x(), from.y(), from.width(), from.height())), from, layer);
    Bitmap out = filters::sameShape(work);
    cv::Mat o = out.asMat();
    if (work.format() == PixelFormat::Rgb32) {
        cv::cvtColor(res, o, cv::COLOR_RGB2RGBA);
        filters::restoreRgb32Padding(out);
    } else {
        res.copyTo(o);
    }
    return out;
}

namespace {

double fullScale(const Bitmap& work) {
    return filters::isWide(work.format()) ? 65535.0 : 255.0;
}

// 8-bit grey of a kernel-format bitmap (Rec. 601 weights).
cv::Mat gray8(const Bitmap& work) {
    cv::Mat m = work.asMat();
    cv::Mat narrow;
    if (m.depth() == CV_16U)
        m.convertTo(narrow, CV_8U, 1.0 / 257.0);
    else
        narrow = m;
    cv::Mat g;
    switch (narrow.channels()) {
    case 1:
        g = narrow.clone();
        break;
    case 4:
        cv::cvtColor(narrow, g, cv::COLOR_RGBA2GRAY);
        break;
    default:
        cv::cvtColor(narrow, g, cv::COLOR_RGB2GRAY);
        break;
    }
    return g;
}

// A bitmap of work's shape whose every colour channel holds the 8-bit grey `g` (×257 for 16 bit).
Bitmap fromGray8(const Bitmap& work, const cv::Mat& g) {
    Bitmap out = filters::sameShape(work);
    cv::Mat o = out.asMat();
    cv::Mat wide;
    if (o.depth() == CV_16U)
        g.convertTo(wide, CV_16U, 257.0);
    else
        wide = g;
    switch (o.channels()) {
    case 1:
        wide.copyTo(o);
        break;
    case 4:
        cv::cvtColor(wide, o, cv::COLOR_GRAY2RGBA);
        break;
    default:
        cv::cvtColor(wide, o, cv::COLOR_GRAY2RGB);
        break;
    }
    filters::restoreRgb32Padding(out);
    return out;
}

// The picture as 8-bit RGB (grey and 16-bit converted) and back into work's shape.
cv::Mat rgb8(const Bitmap& work) {
    cv::Mat m = work.asMat();
    cv::Mat narrow;
    if (m.depth() == CV_16U)
        m.convertTo(narrow, CV_8U, 1.0 / 257.0);
    else
        narrow = m;
    cv::Mat rgb;
    if (narrow.channels() == 1)
        cv::cvtColor(narrow, rgb, cv::COLOR_GRAY2RGB);
    else if (narrow.channels() == 4)
        cv::cvtColor(narrow, rgb, cv::COLOR_RGBA2RGB);
    else
        rgb = narrow.clone();
    return rgb;
}

Bitmap fromRgb8(const Bitmap& work, const cv::Mat& rgb) {
    if (work.format() == PixelFormat::Gray8) {
        cv::Mat g;
        cv::cvtColor(rgb, g, cv::COLOR_RGB2GRAY);
        return fromGray8(work, g);
    }
    Bitmap out = filters::sameShape(work);
    cv::Mat o = out.asMat();
    if (o.depth() == CV_16U)
        rgb.convertTo(o, CV_16U, 257.0);
    else if (o.channels() == 4)
        cv::cvtColor(rgb, o, cv::COLOR_RGB2RGBA);
    else
        rgb.copyTo(o);
    filters::restoreRgb32Padding(out);
    return out;
}

Bitmap negative(const Bitmap& work) {
    Bitmap out = work;
    cv::Mat o = out.asMat();
    cv::bitwise_not(o, o);
    filters::restoreRgb32Padding(out);
    return out;
}

// Sobel edges of every channel (|gx| + |gy|), then the negative: dark lines on white.
Bitmap sobelSketch(const Bitmap& work) {
    cv::Mat f;
    work.asMat().convertTo(f, CV_32F);
    cv::Mat gx, gy;
    cv::Sobel(f, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(f, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    const double top = fullScale(work);
    cv::Mat mag = cv::abs(gx) + cv::abs(gy);
    cv::Mat inv;
    cv::subtract(cv::Scalar::all(top), cv::min(mag, top), inv);
    Bitmap out = filters::sameShape(work);
    cv::Mat o = out.asMat();
    inv.convertTo(o, o.type());
    filters::restoreRgb32Padding(out);
    return out;
}

// The pencil sketch of OpenCV's photo module. Edge blur → σ space (×10), line thickness → σ range
// (thickness / 10 · 0.1, within 0.01..1), darkening d = factor / 10 (0..10) → shade factor
// 0.06 − 0.005 · d (OpenCV's shade factor brightens the paper; more darkening, darker paper).
Bitmap pencilSketch(const Bitmap& work, const EffectParams& p, bool colour) {
    cv::Mat rgb = rgb8(work);
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    const float sigmaS = float(std::clamp(p.value1 * 10.0, 1.0, 200.0));
    const float sigmaR = float(std::clamp(p.value2 / 10.0 * 0.1, 0.01, 1.0));
    const float shade = float(std::clamp(0.06 - 0.005 * (p.value3 / 10.0), 0.005, 0.1));
    cv::Mat grey, colourOut;
    cv::pencilSketch(bgr, grey, colourOut, sigmaS, sigmaR, shade);
    if (!colour)
        return fromGray8(work, grey);
    cv::Mat back;
    cv::cvtColor(colourOut, back, cv::COLOR_BGR2RGB);
    return fromRgb8(work, back);
}

// Graphite: the difference between the grey picture and its median over a window (the edges the
// median removes), drawn dark on white. Contrast 50 maps a difference d to 4·d levels of
// darkness; brightness shifts the result by (brightness − 50) · 2.55 levels. Differences below
// the threshold of 5 levels (the fixed threshold 50 in tenths) are dropped as noise.
Bitmap graphite(const Bitmap& work, const EffectParams& p, double s, const OperationHooks& hooks) {
    cv::Mat g = gray8(work);
    Bitmap gb(g.cols, g.rows, PixelFormat::Gray8);
    g.copyTo(gb.asMat());
    const int window = scaled(p.value1, s, 3);
    const Bitmap med = filters::medianKernelFormat(gb, std::max(1, window / 2), hooks);
    if (med.isNull())
        return {};
    cv::Mat d;
    cv::absdiff(g, med.asMat(), d);
    cv::Mat df;
    d.convertTo(df, CV_32F);
    cv::threshold(df, df, 5.0, 0, cv::THRESH_TOZERO);
    const double gain = 4.0 * p.value3 / 50.0;
    const double shift = (p.value2 - 50) * 2.55;
    cv::Mat outF = 255.0 + shift - df * gain;
    cv::Mat out8;
    outF.convertTo(out8, CV_8U);
    return fromGray8(work, out8);
}

// Graffiti: every channel stretched from half its maximum to half plus one (two levels remain).
Bitmap graffiti(const Bitmap& work) {
    Bitmap out = work;
    cv::Mat o = out.asMat();
    std::vector<cv::Mat> planes;
    cv::split(o, planes);
    const int colourPlanes = std::min(3, int(planes.size()));
    for (int c = 0; c < colourPlanes; ++c) {
        double mx = 0;
        cv::minMaxLoc(planes[std::size_t(c)], nullptr, &mx);
        const double lo = std::floor(mx / 2);
        // (v − lo) · top / 1, saturated: v ≤ lo → 0, v ≥ lo + 1 → top.
        planes[std::size_t(c)].convertTo(planes[std::size_t(c)], planes[std::size_t(c)].type(),
                                         fullScale(work), -lo * fullScale(work));
    }
    cv::merge(planes, o);
    filters::restoreRgb32Padding(out);
    return out;
}

// Inner shadow: the colour laid inside the shape's edges (the alpha plane's, or the picture's own
// border), strongest at the edge and fading over the radius.
Bitmap innerShadow(const Bitmap& work, const Bitmap& shape, int radius, const QColor& colour) {
    const int pad = radius * 2 + 1;
    cv::Mat outside(work.height() + 2 * pad, work.width() + 2 * pad, CV_8U, cv::Scalar(255));
    cv::Mat inner = outside(cv::Rect(pad, pad, work.width(), work.height()));
    cv::Mat alpha;
    if (shape.hasAlpha())
        alpha = shape.alphaAsMat();
    else
        alpha = cv::Mat(work.height(), work.width(), CV_8U, cv::Scalar(255));
    cv::subtract(cv::Scalar(255), alpha, inner);
    cv::Mat blurred;
    cv::GaussianBlur(outside, blurred, cv::Size(0, 0), std::max(0.5, radius / 2.0));
    cv::Mat strength;
    blurred(cv::Rect(pad, pad, work.width(), work.height())).convertTo(strength, CV_32F, 1.0 / 255.0);

    Bitmap out = work;
    cv::Mat o = out.asMat();
    const int C = o.channels();
    const bool wide = o.depth() == CV_16U;
    const double top = fullScale(work);
    const double col[3] = {colour.red() * top / 255, colour.green() * top / 255, colour.blue() * top / 255};
    const double grey = (0.299 * colour.red() + 0.587 * colour.green() + 0.114 * colour.blue()) * top / 255;
    cv::parallel_for_(cv::Range(0, o.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const float* sp = strength.ptr<float>(y);
            for (int x = 0; x < o.cols; ++x) {
                const double k = sp[x];
                for (int c = 0; c < std::min(C, 3); ++c) {
                    const double target = C == 1 ? grey : col[c];
                    if (wide) {
                        auto* px = o.ptr<std::uint16_t>(y) + x * C + c;
                        *px = cv::saturate_cast<std::uint16_t>(*px * (1 - k) + target * k);
                    } else {
                        auto* px = o.ptr<std::uint8_t>(y) + x * C + c;
                        *px = cv::saturate_cast<std::uint8_t>(*px * (1 - k) + target * k);
                    }
                }
            }
        }
    });
    return out;
}

// Soft shadow on an enlarged canvas: `radius` added on every side and the offset to the right and
// bottom; the shape is the alpha plane (the whole picture when it has none), blurred by the
// radius and drawn at full strength beneath the picture.
Bitmap enlargedShadow(const Bitmap& work, int radius, int offset, const QColor& colour,
                      const OperationHooks& hooks) {
    CanvasResizeParams margins;
    margins.left = margins.top = -radius;
    margins.right = margins.bottom = -(radius + offset);
    margins.fill = QColor(colour.red(), colour.green(), colour.blue(), 0);
    Bitmap big = work;
    if (!big.hasAlpha())
        big.ensureAlpha(255);
    big = resizeCanvas(big, margins);
    if (big.isNull())
        return {};
    SoftShadowParams shadow;
    shadow.radius = std::max(0.5, radius / 2.0);
    shadow.offsetX = shadow.offsetY = offset;
    shadow.colour = colour;
    shadow.opacity = 100;
    return softShadow(big, shadow, hooks);
}

// Tile: the picture shrunk into each cell of an h × v grid (cell edges at ⌊i · W / h⌋), averaged
// over the source pixels each cell pixel covers. Works on colour samples and alpha planes alike.
void tileInto(const cv::Mat& src, cv::Mat& dst, int across, int down) {
    const int W = src.cols, H = src.rows;
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < across; ++i) {
            const int x0 = i * W / across, x1 = (i + 1) * W / across;
            const int y0 = j * H / down, y1 = (j + 1) * H / down;
            if (x1 <= x0 || y1 <= y0)
                continue;
            const cv::Rect cell(x0, y0, x1 - x0, y1 - y0);
            cv::Mat target = dst(cell);
            cv::resize(src, target, cell.size(), 0, 0, cv::INTER_AREA);
        }
}

Bitmap tile(const Bitmap& source, int across, int down) {
    Bitmap out = filters::runOnKernelFormat(source, [&](const Bitmap& w) {
        Bitmap t = filters::sameShape(w);
        cv::Mat o = t.asMat();
        tileInto(w.asMat(), o, across, down);
        filters::restoreRgb32Padding(t);
        return t;
    });
    if (source.hasAlpha() && !out.isNull()) {
        cv::Mat a = out.alphaAsMat();
        tileInto(source.alphaAsMat(), a, across, down);
    }
    return out;
}

// Pixelize: square blocks of p per cent of the larger side (at least one pixel), on a grid from
// the top-left corner, each filled with its mean colour.
Bitmap pixelize(const Bitmap& work, int percent) {
    const int block = std::max(1, int(std::lround(percent / 100.0 * std::max(work.width(), work.height()))));
    if (block == 1)
        return work;
    Bitmap out = work;
    cv::Mat o = out.asMat();
    for (int y = 0; y < o.rows; y += block)
        for (int x = 0; x < o.cols; x += block) {
            const cv::Rect r(x, y, std::min(block, o.cols - x), std::min(block, o.rows - y));
            const cv::Scalar mean = cv::mean(o(r));
            o(r).setTo(mean);
        }
    filters::restoreRgb32Padding(out);
    return out;
}

Bitmap morph(const Bitmap& source, MorphologyOp op, StructuringShape shape, int radius,
             const OperationHooks& hooks) {
    MorphologyParams mp;
    mp.operation = int(op);
    mp.shape = int(shape);
    mp.radius = radius;
    return morphology(source, mp, hooks);
}

} // namespace

Bitmap drawingEffect(const Bitmap& source, const EffectParams& p, double s, const OperationHooks& hooks) {
    // Effects that keep the size and format run on a kernel format with the alpha plane carried.
    auto onKernel = [&](const std::function<Bitmap(const Bitmap&)>& fn) {
        return filters::runOnKernelFormat(source, fn);
    };
    switch (p.method) {
    case 0:
        return onKernel([&](const Bitmap& w) {
            const int window = std::max(3, scaled(p.value1, s) | 1);
            cv::Mat bw;
            cv::adaptiveThreshold(gray8(w), bw, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, window,
                                  4);
            return fromGray8(w, bw);
        });
    case 1:
        return onKernel([&](const Bitmap& w) {
            cv::Mat bw;
            cv::threshold(gray8(w), bw, p.value1, 255, cv::THRESH_BINARY);
            return fromGray8(w, bw);
        });
    case 2: {
        Bitmap out = onKernel(sobelSketch);
        markSimpleSketch();
        return out;
    }
    case 3:
    case 4:
        return onKernel([&](const Bitmap& w) { return pencilSketch(w, p, p.method == 3); });
    case 5:
        return onKernel([&](const Bitmap& w) { return graphite(w, p, s, hooks); });
    case 6:
        return onKernel(graffiti);
    case 7:
        return onKernel(
            [&](const Bitmap& w) { return innerShadow(w, source, scaled(p.value1, s), p.colour); });
    case 8:
        return enlargedShadow(workFormat(source), scaled(p.value1, s), scaled(p.value2, s), p.colour, hooks);
    case 9:
        return enlargedShadow(workFormat(source), scaled(p.value1, s), 0, p.colour, hooks);
    case 10:
        return gaussianBlur(source, GaussianBlurParams{std::max(0.1, p.value1 * s)}, hooks);
    case 11: {
        CustomFilterParams edge;
        edge.kernel = QStringLiteral("-1,-1,-1,-1,8,-1,-1,-1,-1");
        edge.divisor = 1;
        const Bitmap edges = customFilter(source, edge, hooks);
        return edges.isNull() ? Bitmap() : filters::runOnKernelFormat(edges, negative);
    }
    case 12: {
        CustomFilterParams emboss;
        emboss.kernel = QStringLiteral("-1,-1,0,-1,0,1,0,1,1");
        emboss.divisor = 1;
        emboss.bias = 128;
        return customFilter(source, emboss, hooks);
    }
    case 13:
        return onKernel([&](const Bitmap& w) {
            RetouchParams rp;
            rp.mode = RetouchMode::AutoSharpen;
            rp.autoSharpenIntensity = p.value1;
            rp.autoSharpenRate = 0.035;
            return retouchWhole(w, rp);
        });
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19: {
        static constexpr StructuringShape shapes[3] = {StructuringShape::Cross, StructuringShape::Ellipse,
                                                       StructuringShape::Rectangle};
        const MorphologyOp op = p.method < 17 ? MorphologyOp::Dilate : MorphologyOp::Erode;
        return morph(source, op, shapes[(p.method - 14) % 3], scaled(p.value1, s), hooks);
    }
    case 20:
        return tile(source, p.value1, p.value2);
    case 21:
        return morph(source, MorphologyOp::Close, StructuringShape::Rectangle,
                     std::max(1, scaled(p.value1, s) / 2), hooks);
    case 22:
        return onKernel([&](const Bitmap& w) { return pixelize(w, p.value1); });
    default:
        return {};
    }
}

} // namespace kestrova::effects
