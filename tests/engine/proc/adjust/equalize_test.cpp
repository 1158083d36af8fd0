// Equalisation against cv::equalizeHist (grey, per channel, and the luma route through YCrCb),
// and the automatic enhancement recipe step by step.
#include "adjust_fixture.h"
#include "engine/proc/adjust/auto_enhance.h"
#include "engine/proc/adjust/color_adjust.h"
#include "engine/proc/adjust/equalize.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

using namespace kestrova;
using namespace kestrova::adjusttest;

namespace {

// Levels bunched in the middle, so that equalisation has work to do.
Bitmap bunchedFixture() {
    Bitmap b = colourFixture(61, 37);
    cv::Mat m = b.asMat();
    m.convertTo(m, -1, 0.4, 70);
    return b;
}

} // namespace

TEST(AdjustEqualize, MatchesOpenCv) {
    const Bitmap rgb = withAlpha(bunchedFixture());
    // Grey: exactly cv::equalizeHist, in both modes.
    const Bitmap gray = convertPixelFormat(rgb, PixelFormat::Gray8);
    cv::Mat eg;
    cv::equalizeHist(gray.asMat(), eg);
    for (bool perChannel : {false, true})
        EXPECT_EQ(diff(equalize(gray, {perChannel}).asMat(), eg).max, 0);

    // Per channel: cv::equalizeHist on each channel.
    std::vector<cv::Mat> planes;
    cv::split(rgb.asMat(), planes);
    for (cv::Mat& p : planes)
        cv::equalizeHist(p.clone(), p);
    cv::Mat ec;
    cv::merge(planes, ec);
    const Bitmap perChannel = equalize(rgb, {true});
    EXPECT_EQ(diff(perChannel.asMat(), ec).max, 0);
    EXPECT_TRUE(sameAlpha(perChannel, rgb));

    // Luminance: equalise Y of YCrCb and convert back (chroma rounding costs OpenCV a level or two).
    cv::Mat ycc, el;
    cv::cvtColor(rgb.asMat(), ycc, cv::COLOR_RGB2YCrCb);
    cv::split(ycc, planes);
    cv::equalizeHist(planes[0].clone(), planes[0]);
    cv::merge(planes, ycc);
    cv::cvtColor(ycc, el, cv::COLOR_YCrCb2RGB);
    const Bitmap luma = equalize(rgb, {});
    const Diff d = diff(luma.asMat(), el);
    // A luma one level off (OpenCV rounds Y in 14-bit fixed point) moves a pixel by the table's
    // step there, several levels where the histogram was dense.
    EXPECT_LT(d.mean, 0.5);
    EXPECT_LE(d.max, 6);
    EXPECT_TRUE(sameAlpha(luma, rgb));
}

TEST(AdjustEqualize, SixteenBitsFollowTheEightBitTable) {
    // Samples v·257 equalised over 65536 levels land within an 8-bit level of the 8-bit result:
    // per channel on a colour picture, and by luma on a grey one (whose luma is its value).
    const Bitmap rgb = bunchedFixture();
    const Bitmap grey = convertPixelFormat(convertPixelFormat(rgb, PixelFormat::Gray8), PixelFormat::Rgb24);
    for (const auto& [in, perChannel] : {std::pair{rgb, true}, std::pair{grey, false}}) {
        const Bitmap wide = convertPixelFormat(in, PixelFormat::Rgb48);
        ASSERT_EQ(sample16(wide, 3, 2, 1), in.constRow(2)[3 * 3 + 1] * 257);
        const Bitmap e8 = equalize(in, {perChannel});
        const Bitmap e16 = equalize(wide, {perChannel});
        cv::Mat scaled;
        e16.asMat().convertTo(scaled, CV_8U, 1 / 257.0);
        EXPECT_LE(diff(scaled, e8.asMat()).max, 1) << perChannel;
    }
    // A one-level picture stays as it is.
    Bitmap flat(4, 3, PixelFormat::Rgb24);
    flat.fill(QColor(90, 90, 90));
    EXPECT_EQ(equalize(flat, {}), flat);
}

TEST(AdjustAutoEnhance, RecipeStepByStep) {
    // Channels spanning 40..200, 0..255 and 90..140: clipped at nothing, each is stretched to 0..255.
    Bitmap in(41, 1, PixelFormat::Rgb24);
    for (int x = 0; x < 41; ++x) {
        in.row(0)[3 * x] = std::uint8_t(40 + 4 * x);
        in.row(0)[3 * x + 1] = std::uint8_t(x * 255 / 40);
        in.row(0)[3 * x + 2] = std::uint8_t(90 + x * 50 / 40);
    }
    const Bitmap stretched = autoEnhance(withAlpha(in), {0, 0, 0});
    EXPECT_TRUE(sameAlpha(stretched, withAlpha(in)));
    for (int x = 0; x < 41; x += 5) {
        EXPECT_NEAR(stretched.constRow(0)[3 * x], (4 * x) * 255 / 160.0, 0.51) << x;
        EXPECT_NEAR(stretched.constRow(0)[3 * x + 2], (in.constRow(0)[3 * x + 2] - 90) * 255 / 50.0, 0.51)
            << x;
    }
    // Contrast 100: the S curve v²(3 − 2v); red 80 → 0.25 → 0.15625 → 39.8.
    const Bitmap curved = autoEnhance(in, {0, 100, 0});
    EXPECT_EQ(curved.constRow(0)[3 * 10], 40);
    EXPECT_EQ(curved.constRow(0)[3 * 20], 128); // mid grey stays
    // 16 bits: the same recipe at 16 bits lands within a level of the 8-bit result.
    const Bitmap wide = autoEnhance(convertPixelFormat(in, PixelFormat::Rgb48), {0, 30, 40});
    cv::Mat scaled;
    wide.asMat().convertTo(scaled, CV_8U, 1 / 257.0);
    EXPECT_LE(diff(scaled, autoEnhance(in, {0, 30, 40}).asMat()).max, 1);
    // Saturation: the same as a saturation step after the tone steps.
    const Bitmap full = autoEnhance(in, {0, 30, 40});
    const Bitmap expected = tempTintSat(autoEnhance(in, {0, 30, 0}), {0, 0, 40});
    EXPECT_EQ(full, expected);
}
