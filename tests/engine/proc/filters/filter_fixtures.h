#pragma once
// Fixtures of the filter tests: small asymmetric pictures whose channels, rows and columns all
// differ (a wrong tap, axis or channel shows), and comparisons with OpenCV results.
#include "engine/pixels/bitmap.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>
#include <random>

namespace kestrova::test {

// Colour ramps with noise and a hard-edged diagonal shape; alpha (when asked) 64..255 with
// holes of 0.
inline Bitmap filterFixture(int w, int h, PixelFormat format, bool alpha = false, unsigned seed = 7) {
    Bitmap b(w, h, format);
    std::mt19937 rng(seed + unsigned(w) * 31u + unsigned(format));
    const bool wide = format == PixelFormat::Rgb48;
    const int C = format == PixelFormat::Gray8 ? 1 : format == PixelFormat::Rgb32 ? 4 : 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x * 3 + y * 2 > w + h && x < w - 3;
            for (int c = 0; c < C; ++c) {
                int v = c == 0 ? 20 + x * 180 / w : c == 1 ? 230 - y * 170 / h : 60 + (x + y) % 50;
                v += int(rng() % 40) - 20 + (inside ? 70 : 0);
                if (c == 3)
                    v = 255;
                v = std::clamp(v, 0, 255);
                if (wide)
                    reinterpret_cast<std::uint16_t*>(b.row(y))[x * 3 + c] = std::uint16_t(v * 257 + int(rng() % 200));
                else
                    b.row(y)[x * C + c] = std::uint8_t(v);
            }
        }
    if (alpha) {
        b.ensureAlpha();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.alphaView().row(y)[x] = std::uint8_t((x + 2 * y) % 7 == 0 ? 0 : 64 + (x * 5 + y * 3) % 192);
    }
    return b;
}

// Largest difference between the samples of a Bitmap and a Mat of the same layout.
inline int maxDifference(const Bitmap& b, const cv::Mat& m) {
    cv::Mat diff;
    cv::absdiff(b.asMat(), m, diff);
    double mx = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &mx);
    return int(mx);
}

inline bool sameAlpha(const Bitmap& a, const Bitmap& b) {
    if (a.hasAlpha() != b.hasAlpha())
        return false;
    if (!a.hasAlpha())
        return true;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.alphaView().row(y), b.alphaView().row(y), std::size_t(a.width())) != 0)
            return false;
    return true;
}

} // namespace kestrova::test
