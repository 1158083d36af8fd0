// Rotation against cv::warpAffine / cv::rotate, flips against cv::flip, crop and canvas size.
#include "engine/proc/canvas_resize.h"
#include "engine/proc/crop.h"
#include "engine/proc/flip.h"
#include "engine/proc/rotate.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace kestrova;

namespace {

// The red channel is 127+120·sin·cos, which stays inside 7..247, so interpolation has curvature to
// follow. Green and blue are column and row ramps from 0 to 255. w and h must be at least 2, or
// the ramps divide by zero.
Bitmap smoothImage(int w, int h) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.row(y) + 3 * x;
            p[0] = std::uint8_t(127 + 120 * std::sin(x * 0.13) * std::cos(y * 0.09));
            p[1] = std::uint8_t((x * 255) / (w - 1));
            p[2] = std::uint8_t((y * 255) / (h - 1));
        }
    return b;
}

// The value (x·7+y·3) mod 256 changes along both axes, so a flip or turn that moves alpha the
// wrong way shows up.
Bitmap withAlphaRamp(Bitmap b) {
    b.ensureAlpha();
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            b.alphaView().row(y)[x] = std::uint8_t((x * 7 + y * 3) % 256);
    return b;
}

// Both the maximum and the optional mean are taken over every channel, because the input is
// reshaped to one channel first.
double maxDiff(const cv::Mat& a, const cv::Mat& b, double* mean = nullptr) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    double mx = 0;
    cv::minMaxLoc(d.reshape(1), nullptr, &mx);
    if (mean)
        *mean = cv::mean(d.reshape(1))[0];
    return mx;
}

// The same expanded-canvas rotation with OpenCV.
cv::Mat cvRotate(const cv::Mat& src, double angle, cv::Size out, int interpolation, cv::Scalar bg) {
    // Rotation is about the source centre, using the (cols−1)/2 pixel-centre convention. OpenCV
    // treats a positive angle as counterclockwise.
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f((src.cols - 1) / 2.0f, (src.rows - 1) / 2.0f), angle, 1.0);
    // This moves the centre to the middle of the larger output canvas. For example, an 81-wide
    // source on a 100-wide canvas shifts by (99−80)/2 = 9.5.
    m.at<double>(0, 2) += (out.width - 1) / 2.0 - (src.cols - 1) / 2.0;
    m.at<double>(1, 2) += (out.height - 1) / 2.0 - (src.rows - 1) / 2.0;
    cv::Mat dst;
    cv::warpAffine(src, dst, m, out, interpolation, cv::BORDER_CONSTANT, bg);
    return dst;
}

} // namespace

TEST(Rotate, FreeAnglesMatchWarpAffine) {
    const Bitmap src = smoothImage(81, 57);
    struct Case {
        double angle;
        RotateInterpolation interpolation;
        int cvInterpolation;
        double meanTol, maxTol;
    };
    const Case cases[] = {
        {17, RotateInterpolation::Bicubic, cv::INTER_CUBIC, 0.8, 6},
        {-33, RotateInterpolation::Bilinear, cv::INTER_LINEAR, 0.5, 3},
        {135, RotateInterpolation::Bicubic, cv::INTER_CUBIC, 0.8, 6},
        {200.5, RotateInterpolation::Bilinear, cv::INTER_LINEAR, 0.5, 3},
        {17, RotateInterpolation::None, cv::INTER_NEAREST, 0.5, 255}, // ties may round differently
    };
    for (const Case& c : cases) {
        // The background colour is repeated as the cv::Scalar below in the same order, since raw
        // channels are compared in bitmap order.
        RotateParams p{c.angle, c.interpolation, QColor(10, 200, 30)};
        const Bitmap out = rotate(src, p);
        ASSERT_EQ(out.size(), rotatedSize(src.size(), c.angle));
        EXPECT_FALSE(out.hasAlpha());
        const cv::Mat expected =
            cvRotate(src.asMat(), c.angle, cv::Size(out.width(), out.height()), c.cvInterpolation, cv::Scalar(10, 200, 30));
        double mean = 0;
        // Compare away from the outline, where antialiasing of the edge is a matter of taste.
        cv::Mat inside = cvRotate(cv::Mat(src.height(), src.width(), CV_8UC1, cv::Scalar(255)), c.angle,
                                  cv::Size(out.width(), out.height()), cv::INTER_NEAREST, cv::Scalar(0));
        // Three passes of a 3×3 erosion pull the mask in by three pixels. This leaves the
        // antialiased outline out of the comparison.
        cv::erode(inside, inside, cv::Mat(), cv::Point(-1, -1), 3);
        cv::Mat a, b;
        // copyTo with a mask into empty Mats zero-fills pixels outside the mask, so those compare
        // equal in a and b.
        out.asMat().copyTo(a, inside);
        expected.copyTo(b, inside);
        const double mx = maxDiff(a, b, &mean);
        EXPECT_LE(mean, c.meanTol) << c.angle;
        EXPECT_LE(mx, c.maxTol) << c.angle;
        // Corners show the background.
        EXPECT_EQ(out.constRow(0)[1], 200) << c.angle;
    }
    const QSize s = rotatedSize(QSize(400, 300), 30);
    // For 400×300 at 30°, the width is 346.41+150 = 496.41, which rounds up to 497, and the height
    // is 200+259.81 = 459.81, which rounds up to 460. The −1e-6 stops an exact integer from
    // rounding up.
    EXPECT_EQ(s, QSize(int(std::ceil(400 * std::cos(M_PI / 6) + 300 * 0.5 - 1e-6)),
                       int(std::ceil(400 * 0.5 + 300 * std::cos(M_PI / 6) - 1e-6))));
}

TEST(Rotate, QuarterTurnsAreExact) {
    const Bitmap src = withAlphaRamp(smoothImage(30, 20));
    const struct {
        double angle;
        int code;
    } cases[] = {{90, cv::ROTATE_90_COUNTERCLOCKWISE}, {-90, cv::ROTATE_90_CLOCKWISE}, {180, cv::ROTATE_180},
                 {270, cv::ROTATE_90_CLOCKWISE}, {-450, cv::ROTATE_90_CLOCKWISE}};
    for (const auto& c : cases) {
        const Bitmap out = rotate(src, {c.angle, RotateInterpolation::Bicubic, Qt::white});
        cv::Mat e, ea;
        cv::rotate(src.asMat(), e, c.code);
        cv::rotate(src.alphaAsMat(), ea, c.code);
        ASSERT_EQ(out.width(), e.cols) << c.angle;
        EXPECT_EQ(maxDiff(out.asMat(), e), 0) << c.angle;
        EXPECT_EQ(maxDiff(out.alphaAsMat(), ea), 0) << c.angle;
    }
    // A full turn must return the source's own data rather than a copy.
    EXPECT_TRUE(rotate(src, {360, RotateInterpolation::None, Qt::white}).sharesWith(src));
}

TEST(Rotate, TransparentBackgroundGivesAlphaWithoutDarkEdges) {
    Bitmap white(40, 30, PixelFormat::Rgb24);
    white.fill(Qt::white);
    // The source has no alpha, but a transparent background must add an alpha plane to the output.
    const Bitmap out = rotate(white, {25, RotateInterpolation::Bicubic, Qt::transparent});
    ASSERT_TRUE(out.hasAlpha());
    EXPECT_EQ(out.alphaView().row(0)[0], 0);
    EXPECT_EQ(out.alphaView().row(out.height() / 2)[out.width() / 2], 255);
    int partial = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const int a = out.alphaView().row(y)[x];
            if (a > 0) {
                partial += a < 255;
                // Any pixel with some coverage must keep its white colour instead of being blended
                // toward the background's colour.
                ASSERT_GE(out.constRow(y)[3 * x], 250) << x << "," << y; // colour stays white
            }
        }
    EXPECT_GT(partial, 20); // the outline is antialiased

    // Without antialiasing the outline is hard.
    const Bitmap hard = rotate(white, {25, RotateInterpolation::None, Qt::transparent});
    for (int y = 0; y < hard.height(); ++y)
        for (int x = 0; x < hard.width(); ++x) {
            const int a = hard.alphaView().row(y)[x];
            ASSERT_TRUE(a == 0 || a == 255);
        }
}

TEST(Rotate, OtherFormats) {
    Bitmap bw(16, 8, PixelFormat::Bw1);
    // Bw1 packs pixels most significant bit first, so 0x80 in byte 0 is x 0.
    bw.row(0)[0] = 0x80; // top-left pixel white
    const Bitmap bwTurned = rotate(bw, {-90, RotateInterpolation::None, Qt::black});
    ASSERT_EQ(bwTurned.format(), PixelFormat::Bw1);
    ASSERT_EQ(bwTurned.size(), QSize(8, 16));
    // A clockwise turn makes the 16×8 picture 8×16 and moves the top-left pixel to x 7 of row 0,
    // which is the low bit 0x01.
    EXPECT_EQ(bwTurned.constRow(0)[0], 0x01); // clockwise: top-left goes to top-right
    // A free angle with interpolation cannot stay two-level, so Bw1 becomes Gray8; without
    // interpolation it stays Bw1.
    EXPECT_EQ(rotate(bw, {10, RotateInterpolation::Bilinear, Qt::black}).format(), PixelFormat::Gray8);
    EXPECT_EQ(rotate(bw, {10, RotateInterpolation::None, Qt::black}).format(), PixelFormat::Bw1);

    Bitmap deep(20, 10, PixelFormat::Rgb48);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 60; ++x)
            reinterpret_cast<std::uint16_t*>(deep.row(y))[x] = 40000;
    const Bitmap d = rotate(deep, {30, RotateInterpolation::Bicubic, Qt::black});
    ASSERT_EQ(d.format(), PixelFormat::Rgb48);
    // The picture is uniform, so its centre must stay exactly 40000 under bicubic rotation.
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(d.constRow(d.height() / 2))[3 * (d.width() / 2)], 40000);
    EXPECT_TRUE(rotate(Bitmap(), {30}).isNull());
    OperationHooks cancel;
    cancel.cancelled = [] { return true; };
    EXPECT_TRUE(rotate(deep, {30}, cancel).isNull());
}

TEST(Flip, MatchesOpenCVWithAlphaAndBits) {
    const Bitmap src = withAlphaRamp(smoothImage(13, 7));
    // cv::flip code 1 mirrors left–right and code 0 top–bottom, matching Horizontal and Vertical.
    for (auto [dir, code] : {std::pair{FlipDirection::Horizontal, 1}, std::pair{FlipDirection::Vertical, 0}}) {
        const Bitmap out = flip(src, {dir});
        cv::Mat e, ea;
        cv::flip(src.asMat(), e, code);
        cv::flip(src.alphaAsMat(), ea, code);
        EXPECT_EQ(maxDiff(out.asMat(), e), 0);
        EXPECT_EQ(maxDiff(out.alphaAsMat(), ea), 0);
        // Flipping twice the same way must give back the source.
        EXPECT_EQ(flip(out, {dir}), src);
    }
    Bitmap bw(10, 2, PixelFormat::Bw1);
    // In a 10-wide row, x 8 and 9 are the top two bits of byte 1. Mirroring sends x 0→9 and x 1→8,
    // so byte 1 becomes 0xC0.
    bw.row(0)[0] = 0xC0; // x 0 and 1
    const Bitmap m = flip(bw, {FlipDirection::Horizontal});
    EXPECT_EQ(m.constRow(0)[1], 0xC0); // x 8 and 9
    EXPECT_EQ(m.constRow(0)[0], 0x00);
}

TEST(Crop, ClipsAndKeepsAlphaAndBits) {
    const Bitmap src = withAlphaRamp(smoothImage(20, 10));
    // The 10×10 rectangle at (15,5) is clipped to the 20×10 picture, leaving 5×5.
    const Bitmap c = crop(src, {QRect(15, 5, 10, 10)});
    ASSERT_EQ(c.size(), QSize(5, 5));
    EXPECT_EQ(maxDiff(c.asMat(), src.asMat()(cv::Rect(15, 5, 5, 5))), 0);
    EXPECT_EQ(maxDiff(c.alphaAsMat(), src.alphaAsMat()(cv::Rect(15, 5, 5, 5))), 0);
    // A rectangle entirely outside the picture gives a null result.
    EXPECT_TRUE(crop(src, {QRect(30, 0, 5, 5)}).isNull());
    EXPECT_TRUE(crop(src, {QRect(0, 0, 20, 10)}).sharesWith(src));

    Bitmap bw(16, 1, PixelFormat::Bw1);
    bw.row(0)[0] = 0x01;
    bw.row(0)[1] = 0x80; // x 7 and 8
    // x 7 is bit 0 of byte 0 and x 8 is bit 7 of byte 1. The crop realigns them to the top two
    // bits, 0xC0.
    EXPECT_EQ(crop(bw, {QRect(7, 0, 2, 1)}).constRow(0)[0], 0xC0);
}

TEST(CanvasResize, AddsCutsAndFills) {
    Bitmap src(10, 8, PixelFormat::Rgb24);
    src.fill(QColor(1, 2, 3));
    // Add 5 on the left and 2 at the bottom, cut 3 on the right.
    const Bitmap out = resizeCanvas(src, {-5, 0, 3, -2, QColor(200, 100, 50)});
    ASSERT_EQ(out.size(), QSize(12, 10));
    EXPECT_FALSE(out.hasAlpha());
    // Column 0 is in the added left strip, column 5 is the first source pixel, and row 9 is the
    // added bottom row.
    EXPECT_EQ(out.constRow(0)[0], 200);
    EXPECT_EQ(out.constRow(0)[3 * 5], 1);
    EXPECT_EQ(out.constRow(9)[3 * 6], 200);
    EXPECT_EQ(resizedCanvasRect(src.size(), {-5, 0, 3, -2}), QRect(-5, 0, 12, 10));

    // The output is 14×12, and its (5,5) is source pixel (3,3), which is opaque.
    const Bitmap clear = resizeCanvas(src, {-2, -2, -2, -2, Qt::transparent});
    ASSERT_TRUE(clear.hasAlpha());
    EXPECT_EQ(clear.alphaView().row(0)[0], 0);
    EXPECT_EQ(clear.alphaView().row(5)[5], 255);

    const Bitmap cut = resizeCanvas(src, {2, 2, 2, 2});
    EXPECT_EQ(cut.size(), QSize(6, 4));
    // Cutting 5+5 from a width of 10 leaves nothing, so the result is null.
    EXPECT_TRUE(resizeCanvas(src, {5, 0, 5, 0}).isNull()); // nothing left
    EXPECT_TRUE(resizeCanvas(src, {-70000, 0, 0, 0}).isNull());

    Bitmap bw(8, 1, PixelFormat::Bw1);
    bw.row(0)[0] = 0xFF;
    // With MSB-first packing, four black pixels added on the left give byte 0 as 0000 1111, and
    // the last four white pixels fill the top half of byte 1.
    const Bitmap bwOut = resizeCanvas(bw, {-4, 0, 0, 0, Qt::black});
    EXPECT_EQ(bwOut.constRow(0)[0], 0x0F);
    EXPECT_EQ(bwOut.constRow(0)[1] & 0xF0, 0xF0);
}
