/*
 * Tests pixel format conversion on small synthetic bitmaps built by the helpers below: a gradient
 * picture with a noisy lower half, a posterised copy of it, a grey ramp with alpha, and a 1-bit
 * checker. The tests convert these and check exact round trips, pixel sharing when the format is
 * unchanged, null results for a null source or a None target, grey and CMYK against OpenCV and
 * fixed values, and palette quality by PSNR. The helpers write raw rows directly, so they assume 3
 * bytes a pixel for Rgb24 and 1 byte for Gray8.
 */
#include "engine/pixels/convert.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

using namespace kestrova;

namespace {

// A picture with smooth gradients, a noisy band and an alpha ramp.
Bitmap photoLike(int w, int h, bool alpha) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x) {
            // Only rows below the middle get noise, so the upper half stays a smooth gradient; the
            // fixed seed makes the picture the same on every run.
            const int noise = y > h / 2 ? int(rng() % 40) : 0;
            // std::max(1, w - 1) avoids a division by zero for a one-pixel width; red climbs from
            // 0 to 255 across the row, and the added noise wraps through % 256.
            p[3 * x] = std::uint8_t((x * 255 / std::max(1, w - 1) + noise) % 256);
            p[3 * x + 1] = std::uint8_t(y * 255 / std::max(1, h - 1));
            p[3 * x + 2] = std::uint8_t((x + y) * 3 % 256);
        }
    }
    if (alpha) {
        b.ensureAlpha();
        PlaneView a = b.alphaView();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                a.row(y)[x] = std::uint8_t((x * 7 + y) % 256);
    }
    return b;
}

// Few colours, so Palette8 can hold them exactly.
Bitmap posterised(int w, int h) {
    Bitmap b = photoLike(w, h, true);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < 3 * w; ++x)
            p[x] = std::uint8_t(p[x] & 0xC0); // 4 levels per channel: 64 colours
    }
    return b;
}

Bitmap grayRamp(int w, int h) {
    Bitmap b(w, h, PixelFormat::Gray8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.row(y)[x] = std::uint8_t((x * 13 + y * 5) % 256);
    // The alpha plane lets the grey round trips check that alpha survives the RGB, CMYK and
    // palette formats.
    b.ensureAlpha(200);
    return b;
}

Bitmap checker(int w, int h) {
    Bitmap g(w, h, PixelFormat::Gray8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g.row(y)[x] = ((x / 3 + y / 2) % 2) ? 255 : 0;
    return convertPixelFormat(g, PixelFormat::Bw1);
}

} // namespace

// src → via → src must give the same pixels and alpha wherever `via` can hold the source's
// colours. Odd widths catch row padding mistakes.
TEST(PixelConvert, LosslessRoundTrips) {
    struct Case {
        const char* name;
        Bitmap src;
        PixelFormat via;
    };
    const Case cases[] = {
        {"rgb24 via rgb32", photoLike(37, 11, true), PixelFormat::Rgb32},
        {"rgb24 via rgb48", photoLike(37, 11, true), PixelFormat::Rgb48},
        {"gray via rgb24", grayRamp(33, 9), PixelFormat::Rgb24},
        {"gray via rgb48", grayRamp(33, 9), PixelFormat::Rgb48},
        {"gray via cmyk", grayRamp(33, 9), PixelFormat::Cmyk32},
        {"gray via palette", grayRamp(33, 9), PixelFormat::Palette8},
        {"bw via gray", checker(29, 7), PixelFormat::Gray8},
        {"bw via palette", checker(29, 7), PixelFormat::Palette8},
        {"bw via rgb48", checker(29, 7), PixelFormat::Rgb48},
        {"64 colours via palette", posterised(41, 13), PixelFormat::Palette8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap mid = convertPixelFormat(c.src, c.via);
        ASSERT_EQ(mid.format(), c.via);
        // Alpha must survive the intermediate format, including palette and CMYK.
        EXPECT_EQ(mid.hasAlpha(), c.src.hasAlpha());
        const Bitmap back = convertPixelFormat(mid, c.src.format());
        EXPECT_TRUE(back == c.src);
    }
}

TEST(PixelConvert, SameFormatSharesPixels) {
    const Bitmap src = photoLike(8, 8, false);
    // An unchanged format yields a bitmap that shares the source's pixels rather than a converted
    // copy.
    EXPECT_TRUE(convertPixelFormat(src, PixelFormat::Rgb24).sharesWith(src));
    EXPECT_TRUE(convertPixelFormat(Bitmap(), PixelFormat::Rgb24).isNull());
    EXPECT_TRUE(convertPixelFormat(src, PixelFormat::None).isNull());
}

// Grey from RGB agrees with OpenCV's luma (Rec. 601) within rounding.
TEST(PixelConvert, GrayMatchesOpenCv) {
    const Bitmap src = photoLike(64, 48, false);
    const Bitmap gray = convertPixelFormat(src, PixelFormat::Gray8);
    cv::Mat expected;
    // COLOR_RGB2GRAY weights R, G and B by 0.299, 0.587 and 0.114; the tolerance of 1 allows for
    // rounding differences.
    cv::cvtColor(src.asMat(), expected, cv::COLOR_RGB2GRAY);
    cv::Mat diff;
    cv::absdiff(gray.asMat(), expected, diff);
    double maxDiff = 0;
    cv::minMaxLoc(diff, nullptr, &maxDiff);
    EXPECT_LE(maxDiff, 1.0);
}

// CMYK keeps the colour within one step per channel; pure colours map to the obvious inks.
TEST(PixelConvert, CmykRoundTripAndInks) {
    const Bitmap src = photoLike(50, 20, true);
    const Bitmap back = convertPixelFormat(convertPixelFormat(src, PixelFormat::Cmyk32), PixelFormat::Rgb24);
    cv::Mat diff;
    cv::absdiff(back.asMat(), src.asMat(), diff);
    double maxDiff = 0;
    // Reshaping to one channel lets minMaxLoc, which needs a single channel, search every channel
    // at once.
    cv::minMaxLoc(diff.reshape(1), nullptr, &maxDiff);
    EXPECT_LE(maxDiff, 1.0);
    EXPECT_TRUE(back.hasAlpha());

    Bitmap red(1, 1, PixelFormat::Rgb24);
    red.fill(QColor(255, 0, 0));
    const Bitmap cmyk = convertPixelFormat(red, PixelFormat::Cmyk32);
    const std::uint8_t* p = cmyk.constRow(0);
    // Pure red has a maximum of 255, so K is 0; cyan is 0, and magenta and yellow are full.
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 0);
}

// A photo with thousands of colours reduced to 256: close to the original on average.
TEST(PixelConvert, PaletteQuantisationIsClose) {
    const Bitmap src = photoLike(160, 120, false);
    const Bitmap pal = convertPixelFormat(src, PixelFormat::Palette8);
    ASSERT_EQ(pal.format(), PixelFormat::Palette8);
    const Bitmap back = convertPixelFormat(pal, PixelFormat::Rgb24);
    // A PSNR above 30 dB means a mean squared error below 255² / 10³ ≈ 65 per sample.
    const double psnr = cv::PSNR(back.asMat(), src.asMat());
    EXPECT_GT(psnr, 30.0);
}
