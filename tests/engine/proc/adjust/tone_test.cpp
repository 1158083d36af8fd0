// Brightness / contrast / exposure and colour balance against OpenCV's own arithmetic, levels
// and curves against hand-derived tables (including 16-bit precision and the automatic points).
#include "adjust_fixture.h"
#include "engine/proc/adjust/color_curve.h"
#include "engine/proc/adjust/levels.h"
#include "engine/proc/adjust/tone.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>

using namespace kestrova;
using namespace kestrova::adjusttest;

namespace {

Bitmap grayRamp(const std::vector<int>& values) {
    Bitmap b(int(values.size()), 1, PixelFormat::Gray8);
    for (std::size_t i = 0; i < values.size(); ++i)
        b.row(0)[i] = std::uint8_t(values[i]);
    return b;
}

} // namespace

TEST(AdjustTone, BrightnessContrastMatchOpenCvLinearMap) {
    const Bitmap rgb = withAlpha(colourFixture());
    const Bitmap wide = withAlpha(wideFixture(colourFixture()));
    const Bitmap gray = convertPixelFormat(colourFixture(), PixelFormat::Gray8);
    struct Case {
        int brightness, contrast;
    };
    for (const Case c : {Case{20, 0}, Case{-35, 40}, Case{10, -60}, Case{0, 85}}) {
        SCOPED_TRACE(testing::Message() << "brightness " << c.brightness << " contrast " << c.contrast);
        const BrightnessContrastExposureParams p{c.brightness, c.contrast, 0};
        // v' = (v + b/200 − ½)·slope + ½ on normalised values, as OpenCV's saturating a·v + β.
        const double slope = std::tan((c.contrast / 100.0 + 1) * M_PI / 4);
        const double beta = (c.brightness / 200.0 - 0.5) * slope + 0.5;
        for (const Bitmap* in : {&rgb, &wide, &gray}) {
            const double top = in->format() == PixelFormat::Rgb48 ? 65535 : 255;
            const Bitmap out = brightnessContrastExposure(*in, p);
            ASSERT_EQ(out.format(), in->format());
            cv::Mat expected;
            in->asMat().convertTo(expected, -1, slope, beta * top);
            EXPECT_LE(diff(out.asMat(), expected).max, 1);
            EXPECT_TRUE(sameAlpha(out, *in));
        }
    }
}

TEST(AdjustTone, ExposureWorksInLinearLight) {
    // sRGB 100 is linear 0.12744; one stop up is 0.25488, which is sRGB 138.18; one down 0.06372,
    // sRGB 71.4. White clips, black stays.
    const Bitmap in = grayRamp({100, 100, 255, 0});
    BrightnessContrastExposureParams up{0, 0, 1.0}, down{0, 0, -1.0};
    const Bitmap a = brightnessContrastExposure(in, up);
    const Bitmap b = brightnessContrastExposure(in, down);
    EXPECT_EQ(a.constRow(0)[0], 138);
    EXPECT_EQ(a.constRow(0)[2], 255);
    EXPECT_EQ(a.constRow(0)[3], 0);
    EXPECT_EQ(b.constRow(0)[0], 71);
    EXPECT_EQ(b.constRow(0)[2], 188); // 1.0 / 2 in linear light is sRGB 0.7354
}

TEST(AdjustTone, RgbBalanceEqualsSaturatingAdd) {
    const RgbBalanceParams p{40, -70, 255};
    const Bitmap rgb = withAlpha(colourFixture());
    const Bitmap wide = wideFixture(colourFixture());
    cv::Mat e8, e16;
    cv::add(rgb.asMat(), cv::Scalar(40, -70, 255), e8);
    cv::add(wide.asMat(), cv::Scalar(40 * 257, -70 * 257, 255 * 257), e16);
    const Bitmap o8 = rgbBalance(rgb, p);
    const Bitmap o16 = rgbBalance(wide, p);
    EXPECT_EQ(diff(o8.asMat(), e8).max, 0);
    EXPECT_EQ(diff(o16.asMat(), e16).max, 0);
    EXPECT_TRUE(sameAlpha(o8, rgb));
    // Rgb32 keeps its padding byte at 255.
    const Bitmap o32 = rgbBalance(convertPixelFormat(rgb, PixelFormat::Rgb32), p);
    EXPECT_EQ(o32.constRow(3)[4 * 5 + 3], 255);
    EXPECT_EQ(o32.constRow(3)[4 * 5], e8.at<cv::Vec3b>(3, 5)[0]);
}

TEST(AdjustLevels, HandDerivedTable) {
    // Input 20..220, gamma 2, output 10..240: t = (v − 20)/200, v' = 10 + 230·√t.
    LevelsParams p;
    p.inBlack = 20, p.inWhite = 220, p.gamma = 2, p.outBlack = 10, p.outWhite = 240;
    const Bitmap out = levels(grayRamp({0, 20, 70, 120, 220, 250}), p);
    const int expected[] = {10, 10, 125, 173, 240, 240};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out.constRow(0)[i], expected[i]) << "column " << i;

    // A channel set runs first, the master set after: red 0..200 → full, then master output to 128.
    LevelsParams q;
    q.redInWhite = 200;
    q.outWhite = 128;
    Bitmap px(1, 1, PixelFormat::Rgb24);
    px.row(0)[0] = px.row(0)[1] = px.row(0)[2] = 100;
    const Bitmap o = levels(px, q);
    EXPECT_EQ(o.constRow(0)[0], 64); // 100/200 → 0.5 → 0.5 · 128
    EXPECT_EQ(o.constRow(0)[1], 50); // 100 · 128/255
    EXPECT_EQ(o.constRow(0)[2], 50);
}

TEST(AdjustLevels, SixteenBitSamplesKeepTheirPrecision) {
    LevelsParams p;
    p.inBlack = 20, p.inWhite = 220;
    Bitmap in(3, 1, PixelFormat::Rgb48);
    const int values[] = {30000, 30101, 30202};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            reinterpret_cast<std::uint16_t*>(in.row(0))[3 * i + c] = std::uint16_t(values[i]);
    const Bitmap out = levels(withAlpha(in), p);
    for (int i = 0; i < 3; ++i) {
        const double t = (values[i] / 65535.0 - 20 / 255.0) / (200 / 255.0);
        EXPECT_NEAR(sample16(out, i, 0, 1), t * 65535, 1.0) << values[i];
    }
    EXPECT_NE(sample16(out, 0, 0, 0), sample16(out, 1, 0, 0)); // 8-bit levels would merge these
}

TEST(AdjustLevels, AutomaticPointsClipThePercentage) {
    // 100 greys: one at 0, one at 255, the rest 42, 44, ..., 236.
    std::vector<int> v{0, 255};
    for (int i = 1; i <= 98; ++i)
        v.push_back(40 + 2 * i);
    const Bitmap gray = grayRamp(v);
    LevelsParams a = autoLevels(gray, {}, AutoLevels::Together, 1.0); // one pixel at each end
    EXPECT_EQ(a.inBlack, 42);
    EXPECT_EQ(a.inWhite, 236);
    LevelsParams none = autoLevels(gray, {}, AutoLevels::Together, 0.0);
    EXPECT_EQ(none.inBlack, 0);
    EXPECT_EQ(none.inWhite, 255);

    // Per channel: each channel's own range; applying with autoLevels stretches each to 0..255.
    Bitmap rgb(50, 1, PixelFormat::Rgb24);
    for (int x = 0; x < 50; ++x) {
        rgb.row(0)[3 * x] = std::uint8_t(10 + x * 190 / 49);
        rgb.row(0)[3 * x + 1] = std::uint8_t(50 + x * 200 / 49);
        rgb.row(0)[3 * x + 2] = std::uint8_t(100 + x);
    }
    const LevelsParams c = autoLevels(rgb, {}, AutoLevels::PerChannel, 0.0);
    EXPECT_EQ(c.redInBlack, 10);
    EXPECT_EQ(c.redInWhite, 200);
    EXPECT_EQ(c.greenInBlack, 50);
    EXPECT_EQ(c.greenInWhite, 250);
    EXPECT_EQ(c.blueInBlack, 100);
    EXPECT_EQ(c.blueInWhite, 149);
    LevelsParams run;
    run.autoLevels = int(AutoLevels::PerChannel);
    run.clipPercent = 0;
    const Bitmap out = levels(rgb, run);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(out.constRow(0)[ch], 0);
        EXPECT_EQ(out.constRow(0)[3 * 49 + ch], 255);
    }
    EXPECT_EQ(out.constRow(0)[3 * 20 + 2], 104); // blue 120: (120 − 100)/49 · 255 = 104.1
}

TEST(AdjustCurve, MonotoneCubicThroughHandDerivedPoints) {
    // Points (0,0), (100,40), (255,255): secants 0.4 and 1.3871, slopes 0.012903, 0.597222 and
    // 1.987097 (harmonic-mean interior, three-point ends); Hermite at x = 50 gives 12.70 and at
    // x = 180 gives 124.19.
    const MonotoneCurve c = MonotoneCurve::fromText("255,255 0,0   100,40");
    EXPECT_NEAR(c(50), 12.696, 0.01);
    EXPECT_NEAR(c(180), 124.185, 0.01);
    EXPECT_DOUBLE_EQ(c(100), 40);
    // Monotone: never falls, never overshoots between points that rise steeply then stay flat.
    const MonotoneCurve steep = MonotoneCurve::fromText("0,0 20,200 40,210 255,215");
    double last = -1;
    for (double x = 0; x <= 255; x += 0.5) {
        const double y = steep(x);
        EXPECT_GE(y, last - 1e-9);
        EXPECT_LE(y, 215 + 1e-9);
        last = y;
    }
    // Flat beyond the end points; damaged or too short lists are the identity.
    const MonotoneCurve inner = MonotoneCurve::fromText("30,10 200,240");
    EXPECT_DOUBLE_EQ(inner(5), 10);
    EXPECT_DOUBLE_EQ(inner(250), 240);
    for (const char* bad : {"", "12,40", "0,0 x,3", "0,0;255,255"})
        EXPECT_DOUBLE_EQ(MonotoneCurve::fromText(bad)(77), 77) << bad;
}

TEST(AdjustCurve, ChannelThenMasterAtEightAndSixteenBits) {
    ColorCurveParams p;
    p.red = "0,0 255,128";    // halves red
    p.master = "0,255 255,0"; // then inverts everything
    p.green = "0,0 100,40 255,255";
    const Bitmap rgb = withAlpha(colourFixture());
    const Bitmap out = colorCurve(rgb, p);
    const MonotoneCurve green = MonotoneCurve::fromText(p.green);
    for (int y = 0; y < rgb.height(); y += 3)
        for (int x = 0; x < rgb.width(); x += 2) {
            const std::uint8_t* s = rgb.constRow(y) + 3 * x;
            const std::uint8_t* d = out.constRow(y) + 3 * x;
            EXPECT_NEAR(d[0], 255 - s[0] / 2.0, 0.51);
            EXPECT_NEAR(d[1], 255 - green(s[1]), 0.51);
            EXPECT_EQ(d[2], 255 - s[2]);
        }
    EXPECT_TRUE(sameAlpha(out, rgb));
    // 16 bits: the table has 65536 entries; a sample between two 8-bit levels lands between.
    const Bitmap wide = wideFixture(colourFixture());
    const Bitmap w = colorCurve(wide, p);
    for (int x = 0; x < wide.width(); x += 4) {
        const double v = sample16(wide, x, 5, 1) / 257.0;
        EXPECT_NEAR(sample16(w, x, 5, 1), (255 - green(v)) * 257, 1.0);
    }
}
