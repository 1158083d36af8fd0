// Per-pixel colour adjustments: linear ones against cv::transform, the HSL ones against OpenCV's
// HLS colour model, the hue range and colour replacement against hand-derived tables.
#include "adjust_fixture.h"
#include "engine/proc/adjust/color_adjust.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace kestrova;
using namespace kestrova::adjusttest;

namespace {

// Builds a one-row Rgb24 picture with one pixel per triple, left to right; each value is cast to
// an 8-bit sample.
Bitmap pixels(std::initializer_list<std::array<int, 3>> colours) {
    Bitmap b(int(colours.size()), 1, PixelFormat::Rgb24);
    int x = 0;
    for (const auto& c : colours) {
        for (int k = 0; k < 3; ++k)
            b.row(0)[3 * x + k] = std::uint8_t(c[std::size_t(k)]);
        ++x;
    }
    return b;
}

// Compares the three samples of pixel x in row 0; the default tolerance of one level allows
// rounding, and passing 0 demands exact values.
void expectPixel(const Bitmap& b, int x, std::array<int, 3> rgb, double tol = 1.0) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(b.constRow(0)[3 * x + k], rgb[std::size_t(k)], tol) << "pixel " << x << " channel " << k;
}

// OpenCV's HLS of a picture in floats (H in degrees, L and S in 0..1), and back to the picture's depth.
cv::Mat toHls(const Bitmap& b) {
    cv::Mat f, hls;
    // Samples are scaled to 0..1 floats, by 1/65535 for Rgb48 and 1/255 otherwise, because
    // OpenCV's float HLS expects that range and gives H in degrees.
    b.asMat().convertTo(f, CV_32F, b.format() == PixelFormat::Rgb48 ? 1 / 65535.0 : 1 / 255.0);
    cv::cvtColor(f, hls, cv::COLOR_RGB2HLS);
    return hls;
}
cv::Mat fromHls(const cv::Mat& hls, int depth) {
    cv::Mat f, out;
    cv::cvtColor(hls, f, cv::COLOR_HLS2RGB);
    // Scales back to the same range as toHls; convertTo rounds and saturates, so the expected
    // picture matches the output's depth.
    f.convertTo(out, depth, depth == CV_16U ? 65535.0 : 255.0);
    return out;
}

} // namespace

// tempTintSat must equal a 3×3 matrix: input channel j is scaled by gain g[j], then mixed as s
// times itself plus (1 − s) times the weighted luma.
TEST(AdjustColor, TempTintSatAndGrayBalanceAreTheirLinearMaps) {
    const Bitmap rgb = withAlpha(colourFixture());
    const Bitmap wide = wideFixture(colourFixture());
    const float w[3] = {0.299f, 0.587f, 0.114f};
    for (const TempTintSatParams p : {TempTintSatParams{40, 0, 0}, TempTintSatParams{-30, 55, -45},
                                      TempTintSatParams{0, -20, 80}, TempTintSatParams{0, 0, -100}}) {
        const float s = 1 + p.saturation / 100.0f;
        const float g[3] = {1 + 0.25f * p.temperature / 100, 1 - 0.25f * p.tint / 100,
                            1 - 0.25f * p.temperature / 100};
        cv::Matx33f m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m(i, j) = ((i == j ? s : 0.0f) + (1 - s) * w[j]) * g[j];
        for (const Bitmap* in : {&rgb, &wide}) {
            cv::Mat expected;
            cv::transform(in->asMat(), expected, m);
            const Bitmap out = tempTintSat(*in, p);
            const Diff d = diff(out.asMat(), expected);
            // One level of tolerance at either depth, so at 16 bits the match must be within 1 of
            // 65535.
            EXPECT_LE(d.max, 1) << p.temperature << " " << p.tint << " " << p.saturation;
            EXPECT_TRUE(sameAlpha(out, *in));
        }
    }
    // The percentages act as weights shared by all three output channels; they sum to 1.25, so
    // bright pixels rely on cv::transform saturating at the top.
    const GrayScaleBalanceParams gb{45, 20, 60};
    const cv::Matx33f gm(0.45f, 0.20f, 0.60f, 0.45f, 0.20f, 0.60f, 0.45f, 0.20f, 0.60f);
    for (const Bitmap* in : {&rgb, &wide}) {
        cv::Mat expected;
        cv::transform(in->asMat(), expected, gm);
        EXPECT_LE(diff(grayScaleBalance(*in, gb).asMat(), expected).max, 1);
    }
}

TEST(AdjustColor, HueRangeHandTable) {
    const Bitmap in = pixels({{255, 0, 0}, {255, 191, 0}, {0, 0, 255}, {128, 128, 128}, {255, 0, 64}});
    HslRangeParams p; // reds: centre 0, 30° either side, 30° of fall-off
    p.hue = 120;
    // Pixel 0, pure red at 0°, lies at the range centre and moves to 120°, pure green.
    const Bitmap shifted = hslRange(in, p);
    expectPixel(shifted, 0, {0, 255, 0});
    // Hue 44.94° is 14.94° into the fall-off: weight 0.502, hue 44.94 + 60.24 = 105.18°.
    expectPixel(shifted, 1, {63, 255, 0}, 1.5);
    expectPixel(shifted, 2, {0, 0, 255}, 0);     // 120° away
    expectPixel(shifted, 3, {128, 128, 128}, 0); // grey has no hue
    // Hue 344.9° is 15.1° from red: fully inside, moved to 104.9°.
    expectPixel(shifted, 4, {64, 255, 0});

    HslRangeParams desat;
    desat.saturation = -100;
    // Saturation −100 removes all saturation; pure red has L = 0.5, which gives grey 128.
    expectPixel(hslRange(in, desat), 0, {128, 128, 128});
    HslRangeParams lighter;
    lighter.luminosity = 50;
    // Luminosity 50 takes red's L from 0.5 to 0.75 at full saturation: max 1 and min 0.5, so (255,
    // 128, 128).
    expectPixel(hslRange(in, lighter), 0, {255, 128, 128});
    lighter.rangeWidth = 180; // every hue: greys too
    // Grey 128 has L 0.502; moved half-way to 1 it is 0.751, which is 192.
    expectPixel(hslRange(in, lighter), 3, {192, 192, 192});
}

// With a range of 180° every hue is affected. The expected picture adds the shift to H, multiplies
// L by 0.8 for luminosity −20 and S by 1.3, capped at 1, for saturation 30.
TEST(AdjustColor, HueRangeOverEveryHueMatchesOpenCvHls) {
    for (const int shift : {40, -150})
        for (const Bitmap& in : {withAlpha(colourFixture()), wideFixture(colourFixture())}) {
            HslRangeParams p;
            p.rangeWidth = 180;
            p.hue = shift;
            p.saturation = 30;
            p.luminosity = -20;
            cv::Mat hls = toHls(in);
            for (auto it = hls.begin<cv::Vec3f>(); it != hls.end<cv::Vec3f>(); ++it) {
                (*it)[0] = std::fmod((*it)[0] + float(shift) + 360.0f, 360.0f);
                (*it)[1] *= 0.8f;
                (*it)[2] = std::min(1.0f, (*it)[2] * 1.3f);
            }
            const cv::Mat expected = fromHls(hls, in.asMat().depth());
            const Bitmap out = hslRange(in, p);
            const double top = in.format() == PixelFormat::Rgb48 ? 65535 : 255;
            const Diff d = diff(out.asMat(), expected);
            // The tolerance is 1.5 eight-bit levels, scaled by top/255 to 385.5 at 16 bits.
            EXPECT_LE(d.max, 1.5 * top / 255);
            EXPECT_TRUE(sameAlpha(out, in));
        }
}

// Colorize must give every pixel the hue p.hue and the saturation p.saturation/100, with L moved
// toward 1 for positive lightness and toward 0 for negative. Examples at L = 0.5: k = 0.4 gives
// 0.7, and k = −0.6 gives 0.2.
TEST(AdjustColor, ColorizeMatchesOpenCvHls) {
    for (const ColorizeParams p :
         {ColorizeParams{30, 50, 0}, ColorizeParams{200, 90, 40}, ColorizeParams{300, 20, -60}}) {
        for (const Bitmap& in : {withAlpha(colourFixture()), wideFixture(colourFixture())}) {
            cv::Mat hls = toHls(in);
            const float k = p.lightness / 100.0f;
            for (auto it = hls.begin<cv::Vec3f>(); it != hls.end<cv::Vec3f>(); ++it) {
                const float l = (*it)[1];
                *it = cv::Vec3f(float(p.hue), k >= 0 ? l + (1 - l) * k : l * (1 + k), p.saturation / 100.0f);
            }
            const cv::Mat expected = fromHls(hls, in.asMat().depth());
            const Bitmap out = colorize(in, p);
            const double top = in.format() == PixelFormat::Rgb48 ? 65535 : 255;
            EXPECT_LE(diff(out.asMat(), expected).max, 1.5 * top / 255) << p.hue;
            EXPECT_TRUE(sameAlpha(out, in));
        }
    }
}

TEST(AdjustColor, ReplaceColorHandTable) {
    ReplaceColorParams p{QColor(200, 30, 40), QColor(20, 100, 220), 10, 10};
    const Bitmap in = pixels({{200, 30, 40}, {210, 40, 50}, {200, 30, 106}, {0, 255, 0}, {200, 30, 200}});
    const Bitmap out = replaceColor(withAlpha(in), p);
    expectPixel(out, 0, {20, 100, 220}, 0); // the source colour becomes the target
    // Pixels inside the match are moved by target minus source, (−180, 70, 180), rather than being
    // set to the target: (210,40,50) becomes (30,110,230).
    expectPixel(out, 1, {30, 110, 230}, 0); // 3.9 % away: moved by the whole difference
    // Weight 0.5057 of the same difference: 200 − 91.0 = 109, 30 + 35.4 = 65 and 106 + 91.0 = 197.
    expectPixel(out, 2, {109, 65, 197});    // 14.94 % away: half-way down the soft edge (0.5057)
    expectPixel(out, 3, {0, 255, 0}, 0);    // far away
    expectPixel(out, 4, {200, 30, 200}, 0); // 36 % away
    EXPECT_TRUE(sameAlpha(out, withAlpha(in)));
    // 16 bits: the source colour at 16 bits lands on the target at 16 bits.
    Bitmap wide(1, 1, PixelFormat::Rgb48);
    // Samples are written straight into the 16-bit row; blue is 100 above 40·257, between two
    // 8-bit levels.
    auto* w = reinterpret_cast<std::uint16_t*>(wide.row(0));
    w[0] = 200 * 257, w[1] = 30 * 257, w[2] = 40 * 257 + 100;
    const Bitmap o16 = replaceColor(wide, p);
    // The expected blue keeps the extra 100, so the shift is applied at 16 bits rather than after
    // rounding to 8 bits.
    EXPECT_NEAR(sample16(o16, 0, 0, 0), 20 * 257, 1);
    EXPECT_NEAR(sample16(o16, 0, 0, 2), 220 * 257 + 100, 1);
}
