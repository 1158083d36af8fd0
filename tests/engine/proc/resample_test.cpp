// Resampling against OpenCV's cv::resize where both define the same filter, plus the behaviours
// OpenCV has no counterpart for (alpha weighting, projection filters, formats).
#include "engine/proc/resample.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace kestrova;

namespace {

// Smooth content (interpolators differ most on edges; here they must agree closely).
Bitmap smoothImage(int w, int h) {
    // Rgb24 rows hold 3 bytes per pixel, so pixel x starts at byte 3 * x, with the channels in
    // stored order.
    Bitmap b(w, h, PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.row(y) + 3 * x;
            p[0] = std::uint8_t(127 + 120 * std::sin(x * 0.11) * std::cos(y * 0.07));
            // Green is a left-to-right ramp from 0 at x = 0 to 255 at x = w - 1, so callers pass
            // widths of at least 2.
            p[1] = std::uint8_t((x * 255) / (w - 1));
            p[2] = std::uint8_t(127 + 100 * std::cos((x + y) * 0.05));
        }
    return b;
}

// Differences are measured in 8-bit levels.
struct Diff {
    double mean, max;
};
// reshape(1) turns the channels into one plane, so the max and mean run over every channel sample.
// For example, two pixels differing by (1,0,2) and (0,0,0) give a mean of 0.5 and a max of 2.
Diff diff(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    double mx = 0;
    cv::minMaxLoc(d.reshape(1), nullptr, &mx);
    return {cv::mean(d.reshape(1))[0], mx};
}

} // namespace

// The table is indexed by the filter's enum value, so entry i must be filter i with the i-th
// dialog name. The 19 names leave -1 and 19 outside the table, where the lookup returns nullptr.
TEST(Resample, FilterTableInDialogOrder) {
    const auto filters = resampleFilters();
    ASSERT_EQ(int(filters.size()), kResampleFilterCount);
    const char* names[] = {"None", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos 3", "Mitchell",
                           "Nearest Neighbor", "Linear", "Fast Linear", "Bilinear", "Bicubic", "Project B+W",
                           "Project W+B", "Nearest Neighbor (WIC)", "Bilinear (WIC)", "Bicubic (WIC)", "Fant (WIC)",
                           "High Quality Bicubic (WIC)"};
    for (int i = 0; i < kResampleFilterCount; ++i) {
        EXPECT_EQ(int(filters[i].filter), i);
        EXPECT_STREQ(filters[i].name, names[i]);
    }
    EXPECT_EQ(resampleFilterInfo(-1), nullptr);
    EXPECT_EQ(resampleFilterInfo(19), nullptr);
}

TEST(Resample, AgreesWithOpenCV) {
    const Bitmap src = smoothImage(97, 83);
    const cv::Mat in = src.asMat();
    struct Case {
        ResampleFilter filter;
        cv::Size size;
        int cvInterpolation;
        double meanTol, maxTol;
    };
    // Each filter is paired with the OpenCV interpolation meant to match it, and tolerances are in
    // 8-bit levels. Nearest is checked against INTER_NEAREST_EXACT with zero tolerance, so it must
    // pick exactly the same source pixels. Fant is compared with INTER_AREA only at reductions of
    // the 97 × 83 source.
    const Case cases[] = {
        {ResampleFilter::WicBilinear, {150, 130}, cv::INTER_LINEAR, 0.6, 2},
        {ResampleFilter::FastLinear, {61, 47}, cv::INTER_LINEAR, 0.6, 2},
        {ResampleFilter::WicBicubic, {160, 140}, cv::INTER_CUBIC, 1.0, 4},
        {ResampleFilter::Lanczos3, {160, 140}, cv::INTER_LANCZOS4, 1.0, 4},
        {ResampleFilter::Bicubic, {200, 170}, cv::INTER_CUBIC, 1.0, 4},
        {ResampleFilter::NearestNeighbor, {61, 200}, cv::INTER_NEAREST_EXACT, 0, 0},
        {ResampleFilter::WicFant, {48, 41}, cv::INTER_AREA, 0.6, 2},
        {ResampleFilter::WicFant, {32, 27}, cv::INTER_AREA, 0.6, 2},
        {ResampleFilter::WicFant, {70, 60}, cv::INTER_AREA, 0.6, 2},
    };
    for (const Case& c : cases) {
        // The second argument is {target size, filter}. An Rgb24 source must come back as Rgb24 at
        // exactly that size.
        const Bitmap out = resample(src, {QSize(c.size.width, c.size.height), c.filter});
        ASSERT_EQ(out.size(), QSize(c.size.width, c.size.height));
        ASSERT_EQ(out.format(), PixelFormat::Rgb24);
        cv::Mat expected;
        cv::resize(in, expected, c.size, 0, 0, c.cvInterpolation);
        const Diff d = diff(out.asMat(), expected);
        // A failure message names the filter and the target size, so a failing case among the nine
        // can be identified.
        EXPECT_LE(d.mean, c.meanTol) << resampleFilterInfo(int(c.filter))->name << " " << c.size;
        EXPECT_LE(d.max, c.maxTol) << resampleFilterInfo(int(c.filter))->name << " " << c.size;
    }
}

// Every table entry is run at three sizes. The mean is checked only for Kernel-method filters and
// only when the output is wider than one pixel. A 1 × 1 result only has to have the right size.
TEST(Resample, EveryKernelFilterKeepsFlatAreasAndTheMean) {
    const Bitmap src = smoothImage(120, 90);
    const cv::Scalar inMean = cv::mean(src.asMat());
    Bitmap flat(40, 30, PixelFormat::Rgb24);
    flat.fill(QColor(90, 160, 230));
    for (const ResampleFilterInfo& f : resampleFilters()) {
        for (QSize size : {QSize(60, 45), QSize(173, 131), QSize(1, 1)}) {
            const Bitmap out = resample(src, {size, f.filter});
            ASSERT_EQ(out.size(), size) << f.name;
            if (f.method == ResampleMethod::Kernel && size.width() > 1) {
                const cv::Scalar m = cv::mean(out.asMat());
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(m[c], inMean[c], 3.0) << f.name << " " << size.width();
            }
        }
        // A uniform colour must come out unchanged, with a max difference of 0, even at the uneven
        // scales 40→77 and 30→13. Comparing it with Scalar(90,160,230) shows the fill's colour
        // lands in the same byte order.
        const Bitmap f2 = resample(flat, {QSize(77, 13), f.filter});
        EXPECT_EQ(diff(f2.asMat(), cv::Mat(13, 77, CV_8UC3, cv::Scalar(90, 160, 230))).max, 0) << f.name;
    }
}

TEST(Resample, TransparentPixelsDoNotBleedAndAlphaFollows) {
    // Left half opaque red, right half fully transparent green.
    Bitmap img(40, 10, PixelFormat::Rgb24);
    // ensureAlpha(255) adds a fully opaque alpha plane. The loop below then clears alpha on the
    // right half, where the hidden green sits.
    img.ensureAlpha(255);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = img.row(y) + 3 * x;
            p[0] = x < 20 ? 255 : 0;
            p[1] = x < 20 ? 0 : 255;
            p[2] = 0;
            img.alphaView().row(y)[x] = x < 20 ? 255 : 0;
        }
    for (ResampleFilter f : {ResampleFilter::Lanczos3, ResampleFilter::Triangle, ResampleFilter::WicFant}) {
        const Bitmap out = resample(img, {QSize(13, 5), f});
        ASSERT_TRUE(out.hasAlpha());
        for (int x = 0; x < 13; ++x) {
            const int a = out.alphaView().row(2)[x];
            // Near-transparent edge pixels, with alpha of 8 or less, are left out because their
            // colour barely shows.
            if (a > 8) { // any visible pixel is red, never tinted by the hidden green
                EXPECT_GE(out.constRow(2)[3 * x], 250) << x;
                EXPECT_LE(out.constRow(2)[3 * x + 1], 5) << x;
            }
        }
        // Going from 40 to 13 columns, the outer output columns sample only one half each, so the
        // left edge stays fully opaque and the right edge fully transparent.
        EXPECT_EQ(out.alphaView().row(2)[0], 255);
        EXPECT_EQ(out.alphaView().row(2)[12], 0);
    }
}

// Going from 64 to 16 means each output pixel covers 4 source columns. Output column 8 covers
// source columns 32..35, which hold the line at 33. Column 2 covers columns 8..11, which are all
// white.
TEST(Resample, ProjectionFiltersKeepThinLines) {
    Bitmap page(64, 64, PixelFormat::Gray8);
    page.fill(Qt::white);
    for (int y = 0; y < 64; ++y)
        page.row(y)[33] = 0; // a one-pixel black line
    const Bitmap bw = resample(page, {QSize(16, 16), ResampleFilter::ProjectBW});
    const Bitmap wb = resample(page, {QSize(16, 16), ResampleFilter::ProjectWB});
    EXPECT_EQ(bw.constRow(5)[8], 0);   // black wins: the line survives
    EXPECT_EQ(wb.constRow(5)[8], 255); // white wins: it vanishes
    EXPECT_EQ(bw.constRow(5)[2], 255);
}

// Bw1 packs 8 pixels per byte, first pixel in the high bit, so 0xF0 marks x 0..3.
TEST(Resample, FormatsAreKeptOrPromotedAsDocumented) {
    Bitmap bw(16, 16, PixelFormat::Bw1);
    for (int y = 0; y < 16; ++y)
        bw.row(y)[0] = 0xF0; // x 0..3 white
    // A kernel filter cannot keep two levels, so Bw1 comes back as Gray8. The projection filter
    // and Nearest keep Bw1.
    EXPECT_EQ(resample(bw, {QSize(8, 8), ResampleFilter::Lanczos3}).format(), PixelFormat::Gray8);
    const Bitmap bwp = resample(bw, {QSize(8, 8), ResampleFilter::ProjectWB});
    ASSERT_EQ(bwp.format(), PixelFormat::Bw1);
    // Halving 16→8 turns white x 0..3 into white x 0..1, which are the top two bits, 0xC0.
    EXPECT_EQ(bwp.constRow(3)[0] & 0xC0, 0xC0);
    const Bitmap bwn = resample(bw, {QSize(32, 32), ResampleFilter::NearestNeighbor});
    ASSERT_EQ(bwn.format(), PixelFormat::Bw1);
    EXPECT_EQ(bwn.constRow(9)[0], 0xFF); // x 0..7 white after doubling

    // Palette8 is kept by None and promoted to Rgb24 by a kernel filter such as Mitchell.
    Bitmap pal(10, 10, PixelFormat::Palette8);
    pal.fill(QColor(5, 5, 5));
    EXPECT_EQ(resample(pal, {QSize(20, 20), ResampleFilter::None}).format(), PixelFormat::Palette8);
    EXPECT_EQ(resample(pal, {QSize(20, 20), ResampleFilter::Mitchell}).format(), PixelFormat::Rgb24);

    // 16-bit: the same picture as the 8-bit path, in 16-bit units.
    const Bitmap small = smoothImage(50, 40);
    // Each 8-bit sample v becomes v * 257, so 255 maps to 65535. A row of 50 pixels holds 150
    // samples.
    Bitmap deep(50, 40, PixelFormat::Rgb48);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 150; ++x)
            reinterpret_cast<std::uint16_t*>(deep.row(y))[x] = std::uint16_t(small.constRow(y)[x] * 257);
    const Bitmap d16 = resample(deep, {QSize(31, 23), ResampleFilter::Lanczos3});
    const Bitmap d8 = resample(small, {QSize(31, 23), ResampleFilter::Lanczos3});
    ASSERT_EQ(d16.format(), PixelFormat::Rgb48);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 93; ++x)
            ASSERT_NEAR(reinterpret_cast<const std::uint16_t*>(d16.constRow(y))[x] / 257.0, d8.constRow(y)[x], 1.0);
}

// A null bitmap signals refusal. This covers a zero width, a width of 70000, a null source, filter
// value 19 outside the table, and a cancel hook that answers true.
TEST(Resample, RefusesBadSizesAndHonoursCancel) {
    const Bitmap src = smoothImage(20, 20);
    EXPECT_TRUE(resample(src, {QSize(0, 10), ResampleFilter::Lanczos3}).isNull());
    EXPECT_TRUE(resample(src, {QSize(70000, 10), ResampleFilter::Lanczos3}).isNull());
    EXPECT_TRUE(resample(Bitmap(), {QSize(10, 10), ResampleFilter::Lanczos3}).isNull());
    EXPECT_TRUE(resample(src, {QSize(10, 10), ResampleFilter(19)}).isNull());
    OperationHooks hooks;
    hooks.cancelled = [] { return true; };
    EXPECT_TRUE(resample(src, {QSize(10, 10), ResampleFilter::Lanczos3}, hooks).isNull());
}
