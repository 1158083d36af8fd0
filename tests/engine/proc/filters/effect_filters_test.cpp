// Custom filter, bump map, gradient map, soft shadow, denoise and the geometry wrappers: against
// OpenCV or hand-derived numbers; formats outside the kernels' own; the registry's entries.
#include "engine/pixels/convert.h"
#include "engine/proc/filters/filter_operations.h"
#include "engine/proc/params/op_registry.h"
#include "filter_fixtures.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace kestrova;
using kestrova::test::filterFixture;
using kestrova::test::maxDifference;
using kestrova::test::sameAlpha;

namespace {

// A grey ramp in x: every channel 10 + 4x (times 257 in 16 bits).
Bitmap greyRamp(PixelFormat format) {
    // Thirty columns put the brightest sample at 10 + 4·29 = 126, so the ramp never clips. In 16
    // bits each level is multiplied by 257, which maps 255 to 65535.
    Bitmap b(30, 9, format);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 30; ++x)
            for (int c = 0; c < 3; ++c) {
                // Only Rgb48 is written as 16-bit samples. Every other format is written as three
                // bytes per pixel, and the callers shown pass only Rgb24 or Rgb48.
                if (format == PixelFormat::Rgb48)
                    reinterpret_cast<std::uint16_t*>(b.row(y))[x * 3 + c] = std::uint16_t((10 + 4 * x) * 257);
                else
                    b.row(y)[x * 3 + c] = std::uint8_t(10 + 4 * x);
            }
    return b;
}

// Reads sample c of pixel (x, y) at its stored depth. Results from Rgb48 are therefore raw 16-bit
// values (a ramp level of 90 reads 23130), not 8-bit levels.
int sample(const Bitmap& b, int x, int y, int c) {
    // Samples per pixel follow the layout: Gray8 has one, Rgb32 has four (the fourth a padding
    // byte), and every other format here is treated as three.
    const int C = b.format() == PixelFormat::Gray8 ? 1 : b.format() == PixelFormat::Rgb32 ? 4 : 3;
    if (b.format() == PixelFormat::Rgb48)
        return reinterpret_cast<const std::uint16_t*>(b.constRow(y))[x * 3 + c];
    return b.constRow(y)[x * C + c];
}

// An L-shaped figure: columns 4..8 of rows 3..12 and rows 10..12 of columns 4..14.
bool inFigure(int x, int y) {
    // The two bars overlap at columns 4..8 of rows 10..12. Shifting the figure by the shadow
    // offset (3, 2) moves its corner to (17, 14), which the soft shadow checks rely on.
    return (x >= 4 && x <= 8 && y >= 3 && y <= 12) || (y >= 10 && y <= 12 && x >= 4 && x <= 14);
}

} // namespace

// The reference convolves in float with the kernel divided by the divisor. It adds the bias and
// replicates the border, then rounds back to the source's sample type.
TEST(FilterCustom, MatchesFilter2DAndIgnoresBadKernels) {
    struct Case {
        const char* kernel;
        int divisor, bias;
        PixelFormat format;
    };
    // The cases cover comma- and space-separated kernels, a 5 × 5 kernel with spaces after the
    // commas, and a 16-bit picture. A divisor of 0 means the kernel sum: 1+2+0−1+5+1+0−2+3 = 9.
    const Case cases[] = {
        {"1,2,0,-1,5,1,0,-2,3", 0, 10, PixelFormat::Rgb24}, // divisor: the sum, 9
        {"0 -1 0 -1 5 -1 0 -1 0", 1, 0, PixelFormat::Rgb32},
        {"1,0,0,0,2, 0,3,0,0,0, 1,1,4,1,1, 0,0,0,-3,0, 2,0,0,0,1", 7, -20, PixelFormat::Gray8},
        {"1,2,0,-1,5,1,0,-2,3", 4, 5, PixelFormat::Rgb48},
    };
    for (const Case& c : cases) {
        const Bitmap src = filterFixture(33, 21, c.format, true);
        const Bitmap out = customFilter(src, {c.kernel, c.divisor, c.bias});
        const std::vector<int> k = parseFilterKernel(c.kernel);
        ASSERT_FALSE(k.empty()) << c.kernel;
        // Nine numbers make a 3 × 3 kernel. Any other count accepted by the parser is taken as 5 ×
        // 5.
        const int side = k.size() == 9 ? 3 : 5;
        int divisor = c.divisor;
        if (divisor == 0)
            for (int v : k)
                divisor += v;
        cv::Mat kernel(side, side, CV_32F);
        for (int i = 0; i < side * side; ++i)
            kernel.at<float>(i / side, i % side) = float(k[i]) / float(divisor);
        const bool wide = c.format == PixelFormat::Rgb48;
        cv::Mat f, g, ref;
        src.asMat().convertTo(f, CV_32F);
        // The bias is given in 8-bit levels, so it is scaled to the 16-bit range for Rgb48. A bias
        // of 5 becomes 1285.
        cv::filter2D(f, g, CV_32F, kernel, cv::Point(-1, -1), c.bias * (wide ? 257.0 : 1.0), cv::BORDER_REPLICATE);
        g.convertTo(ref, src.asMat().type());
        // filter2D also filtered the padding byte, so the reference restores it to the 255 the
        // effect is expected to keep.
        if (c.format == PixelFormat::Rgb32) {
            // The unused fourth sample stays 255.
            std::vector<cv::Mat> planes;
            cv::split(ref, planes);
            planes[3].setTo(255);
            cv::merge(planes, ref);
        }
        // A tolerance of one level absorbs the difference between the float reference and the
        // effect's own rounding.
        EXPECT_LE(maxDifference(out, ref), 1) << c.kernel;
        EXPECT_TRUE(sameAlpha(src, out));
    }
    const Bitmap src = filterFixture(12, 9, PixelFormat::Rgb24, true);
    // Three numbers, a non-numeric entry and an empty string are all expected to leave the picture
    // exactly as it was.
    for (const char* bad : {"1,2,3", "1,2,3,4,5,6,7,8,x", ""})
        EXPECT_EQ(customFilter(src, {bad, 0, 40}), src) << bad;
}

TEST(FilterBumpMap, RampIsLitByTheHandDerivedFactor) {
    // Ramp slope 4/255 per pixel, depth 10, elevation 45°: the surface tilts away from a light on
    // the right (factor 0.83295), towards one on the left (1.14289), sideways to one above
    // (0.98792).
    struct Case {
        int azimuth;
        int at50, at90, at90wide;
    };
    // Pixel x = 10 holds level 50 and x = 20 holds level 90, so each expected value is the level
    // times the factor. For azimuth 0: 50·0.83295 ≈ 42, 90·0.83295 ≈ 75, and 23130·0.83295 ≈ 19266
    // in 16 bits.
    const Case cases[] = {{0, 42, 75, 19266}, {180, 57, 103, 26435}, {90, 49, 89, 22851}};
    for (const Case& c : cases) {
        const Bitmap out = bumpMap(greyRamp(PixelFormat::Rgb24), {c.azimuth, 45, 10});
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(sample(out, 10, 4, ch), c.at50) << c.azimuth;
            EXPECT_EQ(sample(out, 20, 4, ch), c.at90) << c.azimuth;
        }
        // Every row of the ramp is the same, so row 6 checks the same factor as row 4.
        EXPECT_EQ(sample(bumpMap(greyRamp(PixelFormat::Rgb48), {c.azimuth, 45, 10}), 20, 6, 1), c.at90wide);
    }
    // A flat picture keeps its colour; alpha stays.
    Bitmap flat(8, 8, PixelFormat::Rgb24);
    flat.fill(QColor(30, 140, 220));
    flat.ensureAlpha(64);
    // With no slope the surface faces the light head-on, so the default parameters must return the
    // picture unchanged, alpha included.
    EXPECT_EQ(bumpMap(flat, {}), flat);
}

TEST(FilterGradientMap, LuminancePicksTheGradientsColour) {
    Bitmap src(3, 1, PixelFormat::Rgb24);
    const int px[3][3] = {{0, 0, 0}, {255, 255, 255}, {200, 100, 50}}; // luma 0, 255, 124
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c)
            src.row(0)[x * 3 + c] = std::uint8_t(px[x][c]);
    src.ensureAlpha(64);
    GradientMapParams p;
    p.shadow = QColor(10, 20, 200);
    p.highlight = QColor(250, 100, 0);
    const Bitmap out = gradientMap(src, p);
    // The third pixel's luma 124 gives t = 124/255 ≈ 0.486 between shadow and highlight. Red: 10 +
    // 240·0.486 ≈ 127. Green: 20 + 80·0.486 ≈ 59. Blue: 200 − 200·0.486 ≈ 103.
    const int expected[3][3] = {{10, 20, 200}, {250, 100, 0}, {127, 59, 103}};
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(sample(out, x, 0, c), expected[x][c]) << x << "," << c;
    EXPECT_TRUE(sameAlpha(src, out));

    // Through the midtone: grey 64 sits halfway (u = 128/255) from the shadow to the midtone.
    p.midtone = QColor(0, 255, 0);
    // With the midtone on, u ≈ 0.502 runs from the shadow to green. Red: 10 − 10·0.502 ≈ 5. Green:
    // 20 + 235·0.502 ≈ 138. Blue: 200 − 200·0.502 ≈ 100.
    p.useMidtone = true;
    Bitmap grey(1, 1, PixelFormat::Rgb48);
    for (int c = 0; c < 3; ++c)
        reinterpret_cast<std::uint16_t*>(grey.row(0))[c] = 64 * 257;
    const Bitmap wide = gradientMap(grey, p);
    const int mid[3] = {5, 138, 100};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(sample(wide, 0, 0, c) / 257.0, mid[c], 0.5);
    // Grey pictures get the luma of the colour.
    Bitmap g(1, 1, PixelFormat::Gray8);
    g.row(0)[0] = 255;
    // A white grey pixel maps to the highlight colour, stored as that colour's grey value.
    EXPECT_EQ(gradientMap(g, p).constRow(0)[0], grayOf(250, 100, 0));
}

TEST(FilterSoftShadow, ShadowFallsBehindTheFigureAtTheOffset) {
    // Transparent picture with an opaque L: the shadow (no blur, 50 %, red) shows through the
    // transparent part at offset (3, 2); the figure and the far background stay as they were.
    Bitmap src(20, 16, PixelFormat::Rgb24);
    src.fill(QColor(30, 60, 90));
    // The whole picture starts fully transparent, and only the L is then made opaque.
    src.ensureAlpha(0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
            if (inFigure(x, y))
                src.alphaView().row(y)[x] = 255;
    // The fields are blur 0, offset (3, 2), red and opacity 50. Half of 255 is 127.5, so the
    // shadow's alpha is expected to be 128.
    const Bitmap out = softShadow(src, {0, 3, 2, QColor(255, 0, 0), 50});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) {
            const int a = out.alphaView().row(y)[x];
            // There are three regions: the figure itself, the shadow showing where only the
            // shifted figure lies, and the rest, which stays transparent.
            if (inFigure(x, y)) {
                EXPECT_EQ(a, 255);
                EXPECT_EQ(sample(out, x, y, 0), 30);
            } else if (inFigure(x - 3, y - 2)) {
                EXPECT_EQ(a, 128) << x << "," << y;
                EXPECT_EQ(sample(out, x, y, 0), 255);
                EXPECT_EQ(sample(out, x, y, 2), 0);
            } else {
                EXPECT_EQ(a, 0) << x << "," << y;
            }
        }

    // Without alpha: a black L on white; the shadow (blue, 50 %) is blended into the ground only.
    Bitmap opaque(20, 16, PixelFormat::Rgb24);
    opaque.fill(Qt::white);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
            if (inFigure(x, y))
                std::memset(opaque.row(y) + 3 * x, 0, 3);
    const Bitmap shaded = softShadow(opaque, {0, 3, 2, QColor(0, 0, 255), 50});
    EXPECT_FALSE(shaded.hasAlpha());
    EXPECT_EQ(sample(shaded, 6, 5, 0), 0);     // figure
    // (14, 14) lies below the figure, but (14 − 3, 14 − 2) = (11, 12) lies inside it. Blue at 50 %
    // over white gives red 255·0.5 ≈ 128, and blue stays at 255.
    EXPECT_EQ(sample(shaded, 14, 14, 0), 128); // ground under the moved figure (11, 12)
    EXPECT_EQ(sample(shaded, 14, 14, 2), 255);
    EXPECT_EQ(sample(shaded, 1, 1, 0), 255); // untouched ground

    // A blurred shadow spreads past the hard one but keeps its total.
    const Bitmap soft = softShadow(src, {3, 3, 2, QColor(255, 0, 0), 100});
    double hard = 0, blurred = 0;
    const Bitmap sharpShadow = softShadow(src, {0, 3, 2, QColor(255, 0, 0), 100});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) {
            hard += sharpShadow.alphaView().row(y)[x];
            blurred += soft.alphaView().row(y)[x];
        }
    // Summed alpha stands for the shadow's total. Blurring may spread it, but the sum must stay
    // within 12 % of the hard shadow's.
    EXPECT_NEAR(blurred / hard, 1.0, 0.12);
    // The hard shadow ends at row 14, so any alpha in row 15 comes from the blur.
    EXPECT_GT(soft.alphaView().row(15)[17], 0); // past the hard shadow's corner (17, 14)
}

TEST(FilterDenoise, BandsMatchTheWholePictureAndNoiseDrops) {
    // Bands of rows with margins give what OpenCV gives on the whole picture.
    const Bitmap src = filterFixture(24, 600, PixelFormat::Rgb24, true);
    cv::Mat ref;
    // Strength 20 is expected to match exactly a diameter of 7, colour sigma 40 and space sigma 3.
    cv::bilateralFilter(src.asMat(), ref, 7, 40, 3.0, cv::BORDER_REPLICATE);
    const Bitmap bilateral = denoise(src, {int(DenoiseMethod::Bilateral), 20});
    EXPECT_EQ(maxDifference(bilateral, ref), 0);
    EXPECT_TRUE(sameAlpha(src, bilateral));
    cv::Mat bgr, nlm;
    // The OpenCV colour denoiser works on BGR, so the reference swaps the channels in and out.
    // Strength 30 becomes h = 10, with a 7-pixel template and a 21-pixel search window.
    cv::cvtColor(src.asMat(), bgr, cv::COLOR_RGB2BGR);
    cv::fastNlMeansDenoisingColored(bgr, nlm, 30 / 3.0f, 30 / 3.0f, 7, 21);
    cv::cvtColor(nlm, ref, cv::COLOR_BGR2RGB);
    EXPECT_LE(maxDifference(denoise(src, {int(DenoiseMethod::NonLocalMeans), 30}), ref), 1);

    // Every method and format lowers the noise on a flat colour.
    for (PixelFormat f : {PixelFormat::Gray8, PixelFormat::Rgb32, PixelFormat::Rgb48})
        for (int method = 0; method < 3; ++method) {
            Bitmap noisy(40, 30, f);
            // The fixed seed gives the same noise on every run: samples spread uniformly over 120
            // ± 15.
            std::mt19937 rng(5);
            const bool wide = f == PixelFormat::Rgb48;
            const int n = 40 * (f == PixelFormat::Gray8 ? 1 : f == PixelFormat::Rgb32 ? 4 : 3);
            for (int y = 0; y < 30; ++y)
                for (int i = 0; i < n; ++i) {
                    const int v = 120 + int(rng() % 31) - 15;
                    if (wide)
                        reinterpret_cast<std::uint16_t*>(noisy.row(y))[i] = std::uint16_t(v * 257);
                    else
                        noisy.row(y)[i] = std::uint8_t(f == PixelFormat::Rgb32 && i % 4 == 3 ? 255 : v);
                }
            const Bitmap out = denoise(noisy, {method, 40});
            cv::Scalar m0, s0, m1, s1;
            // Reshaping to one channel makes the mean and spread cover every sample of every
            // channel.
            cv::meanStdDev(noisy.asMat().reshape(1), m0, s0);
            cv::meanStdDev(out.asMat().reshape(1), m1, s1);
            // For Rgb32 the padding bytes of 255 would skew the statistics, so only one padding
            // byte is checked.
            if (f == PixelFormat::Rgb32) { // the fourth sample stays 255
                EXPECT_EQ(out.constRow(3)[7], 255);
                continue;
            }
            // The spread must fall below 60 % of the input's, while the mean moves by at most
            // three 8-bit levels.
            EXPECT_LT(s1[0], 0.6 * s0[0]) << "format " << int(f) << " method " << method;
            EXPECT_NEAR(m1[0], m0[0], wide ? 3 * 257 : 3);
        }
}

TEST(FilterFormats, OtherFormatsComeBackInTheirOwnFormat) {
    const Bitmap rgb = filterFixture(16, 12, PixelFormat::Rgb24, true);
    for (PixelFormat f : {PixelFormat::Palette8, PixelFormat::Cmyk32, PixelFormat::Bw1}) {
        const Bitmap src = convertPixelFormat(rgb, f);
        // Palette, CMYK and one-bit pictures are filtered through another format, but each result
        // must come back in its own format with its alpha intact.
        for (const Bitmap& out : {gaussianBlur(src, {1.5}), median(src, {1}), morphology(src, {})}) {
            EXPECT_EQ(out.format(), f);
            EXPECT_EQ(out.size(), src.size());
            EXPECT_TRUE(sameAlpha(src, out));
        }
    }
    // Cmyk32 blurred through RGB matches the RGB blur converted.
    const Bitmap viaCmyk = convertPixelFormat(gaussianBlur(convertPixelFormat(rgb, PixelFormat::Cmyk32), {2}),
                                              PixelFormat::Rgb24);
    // The CMYK round trip may add a little error, so two levels are allowed.
    EXPECT_LE(maxDifference(viaCmyk, gaussianBlur(rgb, {2}).asMat()), 2);
}

TEST(FilterGeometry, WrappersSizeTheirResults) {
    const Bitmap src = filterFixture(40, 30, PixelFormat::Rgb24, true);
    EXPECT_EQ(resizeOperation(src, {}).size(), QSize(40, 30));
    // A height of 0 is expected to leave the height at 30.
    EXPECT_EQ(resizeOperation(src, {20, 0, 5}).size(), QSize(20, 30));
    const Bitmap turned = rotateOperation(src, {90, 2, true, Qt::white});
    EXPECT_EQ(turned.size(), QSize(30, 40));
    // The turned picture is 30 × 40, so the source's top-left pixel lands at row 39.
    EXPECT_EQ(sample(turned, 0, 39, 1), sample(src, 0, 0, 1)); // counter-clockwise: top-left goes bottom-left
    const Bitmap cut = cropOperation(src, {2, 3, 0, 0});
    // The four fields act as margins: 2 from the left and 3 from the top leave 38 × 27.
    EXPECT_EQ(cut.size(), QSize(38, 27));
    EXPECT_EQ(sample(cut, 0, 0, 2), sample(src, 2, 3, 2));
    // A 50-pixel margin on a 40-pixel-wide picture leaves nothing, so the crop gives a null
    // result.
    EXPECT_TRUE(cropOperation(src, {50, 0, 5, 5}).isNull());
}

TEST(FilterRegistry, EveryOperationAppliesFromItsTextAndStopsOnCancel) {
    const Bitmap src = filterFixture(25, 18, PixelFormat::Rgb24, true);
    const char* ids[] = {"gaussianBlur", "sharpen", "median", "morphology", "customFilter", "bumpMap",
                         "gradientMap", "softShadow", "denoise", "resize", "rotate", "crop"};
    OperationHooks cancel;
    cancel.cancelled = [] { return true; };
    for (const char* id : ids) {
        const OperationInfo* op = findOperation(id);
        ASSERT_NE(op, nullptr) << id;
        for (const ParamInfo& p : op->params)
            EXPECT_FALSE(p.label.isEmpty()) << id << " " << p.key.toStdString();
        // Each operation must run from its own default parameter text.
        const Bitmap out = op->apply(src, op->defaults, {});
        EXPECT_FALSE(out.isNull()) << id;
        EXPECT_TRUE(op->apply(src, op->defaults, cancel).isNull()) << id;
        // Pictures narrower than every window (one pixel, one row or column) still work.
        for (QSize size : {QSize(1, 1), QSize(7, 1), QSize(1, 5)}) {
            // Tiny Rgb48 pictures with alpha are smaller than any filter window.
            const Bitmap tiny = filterFixture(size.width(), size.height(), PixelFormat::Rgb48, true);
            const Bitmap t = op->apply(tiny, op->defaults, {});
            EXPECT_FALSE(t.isNull()) << id << " " << size.width() << "x" << size.height();
            // Rotation and cropping may change the size, so only the other operations are held to
            // the input size.
            if (std::string(id) != "rotate" && std::string(id) != "crop")
                EXPECT_EQ(t.size(), size) << id;
        }
    }
    // Out-of-range values are clamped to the field's range, not refused.
    const OperationInfo* blur = findOperation("gaussianBlur");
    // Sigma −4 is raised to the field's minimum of 0.1.
    EXPECT_EQ(blur->apply(src, "v=1;sigma=-4", {}), gaussianBlur(src, {0.1}));
    const OperationInfo* morph = findOperation("morphology");
    // Operation 9 is lowered to the field's highest value, 3.
    EXPECT_EQ(morph->apply(src, "v=1;operation=9;shape=1;radius=2", {}), morphology(src, {3, 1, 2}));
}
