#pragma once
// Shared fixture of the colour adjustment tests: a small coloured picture with uneven values in
// every channel, its 16-bit and grey versions, an alpha plane with a non-rectangular shape, and
// comparison helpers over OpenCV matrices.
#include "engine/pixels/bitmap.h"
#include "engine/pixels/convert.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace kestrova::adjusttest {

// 157 × 19 pixels, wide enough for the vector loops (64 pixels a step): every channel covers most
// levels, in a different pattern, plus a few pure and grey colours in the first row.
inline Bitmap colourFixture(int w = 157, int h = 19) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.row(y) + 3 * x;
            p[0] = std::uint8_t((x * 37 + y * 11 + 5) % 256);
            p[1] = std::uint8_t((x * 13 + y * 29 + 60) % 256);
            p[2] = std::uint8_t((255 - x * 7 - y * 17 + 512) % 256);
        }
    const std::uint8_t specials[][3] = {{255, 0, 0},     {0, 255, 0}, {0, 0, 255},
                                        {128, 128, 128}, {0, 0, 0},   {255, 255, 255}};
    for (int i = 0; i < 6 && i < w; ++i)
        std::copy(specials[i], specials[i] + 3, b.row(0) + 3 * i);
    return b;
}

// The fixture at 16 bits, with low bytes that are not copies of the high ones (so a result
// computed at 8 bits shows).
inline Bitmap wideFixture(const Bitmap& rgb24) {
    Bitmap b(rgb24.width(), rgb24.height(), PixelFormat::Rgb48);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = rgb24.constRow(y)[3 * x + c];
                reinterpret_cast<std::uint16_t*>(b.row(y))[3 * x + c] = std::uint16_t(
                    std::min(65535, v * 257 + (x * 31 + c * 77 + y) % 200 - 100 + (v == 0 ? 100 : 0)));
            }
    return b;
}

// An alpha plane of 64 inside an off-centre disc, 200 outside, 0 in one corner.
inline Bitmap withAlpha(Bitmap b) {
    b.ensureAlpha();
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const int dx = x - b.width() / 3, dy = y - b.height() / 2;
            std::uint8_t& a = b.alphaView().row(y)[x];
            a = dx * dx + dy * dy < 30 ? 64 : 200;
            if (x < 3 && y < 2)
                a = 0;
        }
    return b;
}

inline bool sameAlpha(const Bitmap& a, const Bitmap& b) {
    if (a.hasAlpha() != b.hasAlpha())
        return false;
    if (!a.hasAlpha())
        return true;
    return cv::norm(a.alphaAsMat(), b.alphaAsMat(), cv::NORM_INF) == 0;
}

struct Diff {
    double mean = 0, max = 0;
};
inline Diff diff(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    double mx = 0;
    cv::minMaxLoc(d.reshape(1), nullptr, &mx);
    return {cv::mean(d.reshape(1))[0], mx};
}

inline std::uint16_t sample16(const Bitmap& b, int x, int y, int c) {
    return reinterpret_cast<const std::uint16_t*>(b.constRow(y))[3 * x + c];
}

} // namespace kestrova::adjusttest
