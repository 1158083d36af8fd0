// Gaussian blur, sharpen, median and morphology against OpenCV on small asymmetric pictures, in
// 8 and 16 bits, with alpha; and every instruction set path against the baseline one.
#include "engine/proc/cpu_features.h"
#include "engine/proc/filters/blur.h"
#include "engine/proc/filters/median.h"
#include "engine/proc/filters/morphology.h"
#include "filter_fixtures.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace kestrova;
using kestrova::test::filterFixture;
using kestrova::test::maxDifference;
using kestrova::test::sameAlpha;

namespace {

// The four formats the fixture builder knows: Gray8 has one channel, Rgb32 four, Rgb24 and Rgb48
// three. Each test loop therefore covers one-, three- and four-channel layouts plus a 16-bit one.
const PixelFormat kFormats[] = {PixelFormat::Gray8, PixelFormat::Rgb24, PixelFormat::Rgb32, PixelFormat::Rgb48};

// The reference blurs in float, so the only rounding is the final convert back to the bitmap's own
// sample type. It uses a square kernel of side 2·radius+1 and replicated edges.
cv::Mat cvGaussian(const Bitmap& b, double sigma, int radius) {
    cv::Mat f, out;
    b.asMat().convertTo(f, CV_32F);
    cv::GaussianBlur(f, out, cv::Size(2 * radius + 1, 2 * radius + 1), sigma, sigma, cv::BORDER_REPLICATE);
    cv::Mat r;
    out.convertTo(r, b.asMat().type());
    return r;
}

} // namespace

TEST(FilterGaussian, ExactKernelMatchesOpenCvInEveryFormatAndKeepsAlpha) {
    for (PixelFormat f : kFormats)
        for (double sigma : {0.6, 2.0, 2.9}) {
            // Alpha is requested so that sameAlpha below can check that the filter leaves the
            // separate alpha plane untouched, holes of 0 included.
            const Bitmap src = filterFixture(41, 29, f, true);
            const Bitmap out = gaussianBlur(src, {sigma});
            ASSERT_EQ(out.format(), f);
            // The kernel radius the exact path is held to is ceil(3σ), at least 1. For example σ
            // 0.6 gives ceil(1.8)=2, a 5×5 kernel, and σ 2.9 gives ceil(8.7)=9, a 19×19 kernel.
            const int radius = std::max(1, int(std::ceil(3 * sigma)));
            // The fixture scales 8-bit values by 257 for Rgb48, so one 8-bit level of slack
            // becomes 257 there.
            const int tolerance = f == PixelFormat::Rgb48 ? 257 : 1;
            EXPECT_LE(maxDifference(out, cvGaussian(src, sigma, radius)), tolerance)
                << "format " << int(f) << " sigma " << sigma;
            EXPECT_TRUE(sameAlpha(src, out));
        }
}

TEST(FilterGaussian, RecursiveFilterStaysCloseToTheTrueGaussian) {
    // Large σ on a picture with a hard shape: the recursive filter against a kernel out to 4σ.
    for (PixelFormat f : {PixelFormat::Rgb24, PixelFormat::Rgb48})
        for (double sigma : {3.0, 6.5, 20.0}) {
            const Bitmap src = filterFixture(150, 97, f, false);
            const Bitmap out = gaussianBlur(src, {sigma});
            // The reference kernel reaches 4σ. For example σ 6.5 gives radius 26, a 53×53 kernel,
            // so the reference's own truncation stays small next to the four-level tolerance.
            const cv::Mat ref = cvGaussian(src, sigma, int(std::ceil(4 * sigma)));
            const double unit = f == PixelFormat::Rgb48 ? 257.0 : 1.0;
            EXPECT_LE(maxDifference(out, ref), 4 * unit) << "sigma " << sigma;
            cv::Mat diff;
            cv::absdiff(out.asMat(), ref, diff);
            // reshape(1) folds the channels into one, so this is the mean over every sample. It
            // catches a spread-out bias that the peak check above would let through.
            EXPECT_LT(cv::mean(diff.reshape(1))[0], 0.6 * unit) << "sigma " << sigma;
        }
}

TEST(FilterGaussian, FlatPictureStaysFlatAndCancelGivesNull) {
    // One channel sits at 255, the top of the range, so any overshoot in the blur would clip or
    // wrap and break the equality below.
    Bitmap flat(64, 40, PixelFormat::Rgb24);
    flat.fill(QColor(13, 200, 255));
    for (double sigma : {1.0, 50.0})
        EXPECT_EQ(gaussianBlur(flat, {sigma}), flat);
    OperationHooks cancelled;
    // A hook that reports cancellation at once must make the filter return a null Bitmap rather
    // than a part-filtered one.
    cancelled.cancelled = [] { return true; };
    EXPECT_TRUE(gaussianBlur(flat, {10}, cancelled).isNull());
    int last = -1;
    OperationHooks progress;
    // This keeps only the last reported value. The tall 30×300 picture gives many rows to report
    // over, and the final report must be 100.
    progress.progress = [&](int p) { last = p; };
    EXPECT_FALSE(gaussianBlur(filterFixture(30, 300, PixelFormat::Gray8), {8}, progress).isNull());
    EXPECT_EQ(last, 100);
}

TEST(FilterSharpen, UnsharpMaskFollowsItsFormula) {
    struct Case {
        double radius;
        int amount, threshold;
        PixelFormat format;
        int tolerance;
    };
    const Case cases[] = {{1.5, 150, 0, PixelFormat::Rgb24, 2},
                          {1.0, 80, 12, PixelFormat::Gray8, 2},
                          {5.0, 100, 0, PixelFormat::Rgb24, 4},
                          {2.0, 120, 4, PixelFormat::Rgb48, 2 * 257}};
    for (const Case& c : cases) {
        const Bitmap src = filterFixture(45, 31, c.format, true);
        const Bitmap out = sharpen(src, {c.amount, c.radius, c.threshold});
        // The reference blur radius is 3σ below radius 3 and 4σ from 3 on. For example radius 1.5
        // gives ceil(4.5)=5, and radius 5 gives ceil(20)=20.
        const int radius = int(std::ceil((c.radius < 3 ? 3 : 4) * c.radius));
        cv::Mat s, b;
        src.asMat().convertTo(s, CV_32F);
        cv::GaussianBlur(s, b, cv::Size(2 * radius + 1, 2 * radius + 1), c.radius, c.radius, cv::BORDER_REPLICATE);
        const float scale = c.format == PixelFormat::Rgb48 ? 257.0f : 1.0f;
        // The threshold is given in 8-bit levels, so it is scaled by 257 for Rgb48. The mask marks
        // samples whose distance from the blur reaches it.
        cv::Mat d = s - b, mask = cv::abs(d) >= c.threshold * scale;
        // This is the unsharp formula s + (s−blur)·amount/100, where amount 150 adds 1.5 times the
        // detail. Samples outside the mask keep their source value.
        cv::Mat sharp = s + d * (c.amount / 100.0), ref = s.clone();
        sharp.copyTo(ref, mask);
        cv::Mat expected;
        ref.convertTo(expected, src.asMat().type());
        // Pixels right at the threshold may fall either side; allow a handful of them.
        cv::Mat diff;
        cv::absdiff(out.asMat(), expected, diff);
        // Counts samples, over all channels, that are off by more than the case's tolerance.
        const int wrong = cv::countNonZero(diff.reshape(1) > c.tolerance);
        // With threshold 0 every sample must match. With a threshold, up to 6 may miss, because
        // float differences near the cutoff can land either side of it.
        EXPECT_LE(wrong, c.threshold > 0 ? 6 : 0) << "radius " << c.radius;
        EXPECT_TRUE(sameAlpha(src, out));
    }
}

TEST(FilterMedian, MatchesOpenCvAndABruteForceMedian) {
    for (PixelFormat f : kFormats)
        for (int radius : {1, 2, 3}) {
            const Bitmap src = filterFixture(37, 26, f, true);
            const Bitmap out = median(src, {radius});
            cv::Mat ref;
            if (f != PixelFormat::Rgb48 || radius < 3) {
                cv::medianBlur(src.asMat(), ref, 2 * radius + 1);
            } else {
                // OpenCV has no 16-bit median past 5 × 5: sort each window.
                const cv::Mat in = src.asMat();
                ref = in.clone();
                std::vector<std::uint16_t> v;
                for (int y = 0; y < in.rows; ++y)
                    for (int x = 0; x < in.cols; ++x)
                        for (int c = 0; c < 3; ++c) {
                            v.clear();
                            // Clamping coordinates repeats the edge pixels, so every window holds
                            // (2r+1)² samples, 49 at radius 3. That count is odd, so the middle
                            // element is the true median.
                            for (int dy = -radius; dy <= radius; ++dy)
                                for (int dx = -radius; dx <= radius; ++dx)
                                    v.push_back(in.at<cv::Vec3w>(std::clamp(y + dy, 0, in.rows - 1),
                                                                 std::clamp(x + dx, 0, in.cols - 1))[c]);
                            // nth_element only places the middle value, index 24 of 49, without
                            // sorting the whole window.
                            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
                            ref.at<cv::Vec3w>(y, x)[c] = v[v.size() / 2];
                        }
            }
            // A median always picks one of the existing samples, so no rounding slack is allowed.
            EXPECT_EQ(maxDifference(out, ref), 0) << "format " << int(f) << " radius " << radius;
            EXPECT_TRUE(sameAlpha(src, out));
        }
}

TEST(FilterMorphology, EveryOperationAndShapeMatchesOpenCv) {
    struct Case {
        MorphologyOp op;
        StructuringShape shape;
        int radius;
        PixelFormat format;
    };
    const Case cases[] = {
        {MorphologyOp::Dilate, StructuringShape::Rectangle, 2, PixelFormat::Rgb24},
        {MorphologyOp::Erode, StructuringShape::Rectangle, 2, PixelFormat::Rgb32},
        {MorphologyOp::Dilate, StructuringShape::Rectangle, 6, PixelFormat::Gray8}, // running extremes
        {MorphologyOp::Erode, StructuringShape::Ellipse, 5, PixelFormat::Rgb24},
        {MorphologyOp::Dilate, StructuringShape::Cross, 3, PixelFormat::Rgb48},
        {MorphologyOp::Open, StructuringShape::Ellipse, 2, PixelFormat::Rgb24},
        {MorphologyOp::Close, StructuringShape::Rectangle, 4, PixelFormat::Rgb48},
    };
    // These arrays are indexed by the int value of StructuringShape and MorphologyOp. The test
    // relies on the enums being ordered Rectangle, Ellipse, Cross and Dilate, Erode, Open, Close.
    const int cvShape[] = {cv::MORPH_RECT, cv::MORPH_ELLIPSE, cv::MORPH_CROSS};
    const int cvOp[] = {cv::MORPH_DILATE, cv::MORPH_ERODE, cv::MORPH_OPEN, cv::MORPH_CLOSE};
    for (const Case& c : cases) {
        const Bitmap src = filterFixture(43, 28, c.format, true);
        const Bitmap out = morphology(src, {int(c.op), int(c.shape), c.radius});
        const cv::Mat se = cv::getStructuringElement(cvShape[int(c.shape)], cv::Size(2 * c.radius + 1, 2 * c.radius + 1));
        cv::Mat ref;
        // Anchor (-1,-1) centres the element, with one iteration and replicated edges to match the
        // filter.
        cv::morphologyEx(src.asMat(), ref, cvOp[int(c.op)], se, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        // Erosion and dilation select existing samples, so the output must match exactly.
        EXPECT_EQ(maxDifference(out, ref), 0) << "op " << int(c.op) << " shape " << int(c.shape) << " r " << c.radius;
        EXPECT_TRUE(sameAlpha(src, out));
    }
}

TEST(FilterDispatch, EveryInstructionSetGivesTheBaselinePixels) {
    // The names matter further down: they decide whether an op is compared exactly or with one
    // level of slack. A new op's name therefore sets its tolerance.
    const std::vector<std::pair<std::string, std::function<Bitmap(const Bitmap&)>>> ops = {
        {"gauss-fir", [](const Bitmap& b) { return gaussianBlur(b, {1.7}); }},
        {"gauss-iir", [](const Bitmap& b) { return gaussianBlur(b, {9}); }},
        {"sharpen", [](const Bitmap& b) { return sharpen(b, {130, 2.0, 3}); }},
        {"median3", [](const Bitmap& b) { return median(b, {1}); }},
        {"median5", [](const Bitmap& b) { return median(b, {2}); }},
        {"median9", [](const Bitmap& b) { return median(b, {4}); }},
        {"dilate-rect", [](const Bitmap& b) { return morphology(b, {0, 0, 5}); }},
        {"erode-ellipse", [](const Bitmap& b) { return morphology(b, {1, 1, 3}); }},
    };
    // Levels run from 1 up to what this CPU reports, so only instruction sets the machine can
    // execute get forced.
    const int top = int(detectedCpuLevel());
    for (PixelFormat f : {PixelFormat::Rgb24, PixelFormat::Rgb48})
        for (const auto& [name, op] : ops) {
            // 301 columns is odd, so it leaves a remainder after any whole number of vector lanes
            // and the tail code runs too.
            const Bitmap src = filterFixture(301, 23, f, false);
            forceCpuLevel(CpuLevel::Baseline);
            // The baseline output, computed once per op and format, is the reference for every
            // higher level.
            const Bitmap base = op(src);
            for (int level = 1; level <= top; ++level) {
                forceCpuLevel(level);
                const Bitmap other = op(src);
                // Float kernels may differ by one level where a fused multiply-add rounds the
                // other way; the comparison kernels must agree exactly.
                const bool exact = name.rfind("median", 0) == 0 || name.find("-rect") != std::string::npos ||
                                   name.find("-ellipse") != std::string::npos;
                EXPECT_LE(maxDifference(other, base.asMat()), exact ? 0 : 1)
                    << name << " at " << cpuLevelName(CpuLevel(level)) << " format " << int(f);
            }
            forceCpuLevel(-1);
        }
}
