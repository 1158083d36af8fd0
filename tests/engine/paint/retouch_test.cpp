#include "engine/paint/retouch.h"

#include "engine/document/commands/stroke_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/document/selection.h"
#include "engine/history/compressed_region.h"
#include "engine/paint/retouch_filters.h"

#include "paint_fixtures.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

using namespace kestrova;

namespace {

using test::noise;

Bitmap copyOf(const Bitmap& b) {
    Bitmap c = b;
    c.view(); // a private copy
    return c;
}

// Sample k of pixel (x, y), whatever the sample size.
int sample(const Bitmap& b, int x, int y, int k) {
    const std::uint8_t* p = b.constRow(y) + std::size_t(x) * bitsPerPixel(b.format()) / 8;
    return b.format() == PixelFormat::Rgb48 ? reinterpret_cast<const std::uint16_t*>(p)[k] : p[k];
}

// The layer's colour samples as OpenCV sees them (Rgb32 without its padding byte).
cv::Mat colourMat(const Bitmap& b) {
    cv::Mat m = b.asMat().clone();
    if (b.format() == PixelFormat::Rgb32)
        cv::cvtColor(m, m, cv::COLOR_RGBA2RGB);
    return m;
}

RetouchParams params(RetouchMode mode, double size = 40, BrushShape shape = BrushShape::Circle) {
    RetouchParams p;
    p.mode = mode;
    p.width = p.height = size;
    p.shape = shape;
    return p;
}

void drag(RetouchStroke& s, QPointF a, QPointF b) {
    s.addPoint({a});
    s.addPoint({b});
    s.finish();
}

} // namespace

// Where a dab covers fully, the blur is cv::GaussianBlur of the layer, in the layer's own format
// (16-bit samples stay 16-bit, exactly); dabs dragged over the same pixels do not blur them twice;
// the alpha plane, Rgb32's padding byte and every pixel off the tip stay as they were.
TEST(Retouch, BlurMatchesGaussianOncePerPixelInEveryFormat) {
    const struct {
        PixelFormat format;
        bool alpha;
    } cases[] = {{PixelFormat::Gray8, false},
                 {PixelFormat::Rgb24, true},
                 {PixelFormat::Rgb32, false},
                 {PixelFormat::Rgb48, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        const Bitmap original = noise(120, 90, c.format, 3, c.alpha);
        Bitmap layer = copyOf(original);
        RetouchParams p = params(RetouchMode::Blur, 40);
        p.blurRadius = 1.5;
        RetouchStroke s(layer, p);
        ASSERT_TRUE(s.isValid());
        drag(s, QPointF(50, 45), QPointF(70, 45)); // dabs at x = 50, 60, 70
        EXPECT_EQ(s.dabCount(), 3);

        // OpenCV's own 8-bit result moves by ±1 with the region it filters (its SIMD and scalar
        // paths round differently), hence the tolerance of 1 for 8 bits.
        cv::Mat expected;
        cv::GaussianBlur(colourMat(original), expected, cv::Size(0, 0), 1.5);
        const int tolerance = c.format == PixelFormat::Rgb48 ? 0 : 1;
        const int channels = expected.channels();
        int checked = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) {
                const double inFirst = std::hypot(x + 0.5 - 50, y + 0.5 - 45);
                const double inLast = std::hypot(x + 0.5 - 70, y + 0.5 - 45);
                if (std::min(inFirst, inLast) <= 18) {
                    ++checked;
                    for (int k = 0; k < channels; ++k)
                        ASSERT_NEAR(sample(layer, x, y, k),
                                    c.format == PixelFormat::Rgb48
                                        ? expected.ptr<std::uint16_t>(y)[x * 3 + k]
                                        : expected.ptr<std::uint8_t>(y)[x * channels + k],
                                    tolerance)
                            << x << "," << y;
                } else if (x < 29 || x > 91 || y < 24 || y > 66) {
                    for (int k = 0; k < channels; ++k)
                        ASSERT_EQ(sample(layer, x, y, k), sample(original, x, y, k)) << x << "," << y;
                }
            }
        EXPECT_GT(checked, 1500);
        if (c.format == PixelFormat::Rgb32) {
            for (int x = 0; x < 120; ++x)
                ASSERT_EQ(layer.constRow(45)[x * 4 + 3], original.constRow(45)[x * 4 + 3]);
        }
        if (c.alpha) {
            EXPECT_EQ(cv::norm(layer.alphaAsMat(), original.alphaAsMat(), cv::NORM_INF), 0);
        }
        EXPECT_EQ(changedRect(original, layer), s.changedRect());
    }
}

// The motion blur is the layer filtered with a line kernel along the angle: at 0° only the
// middle row of taps weighs, at 90° only the middle column; where covered, the dab is exactly
// cv::filter2D with that kernel.
TEST(Retouch, MotionBlurFollowsItsLine) {
    for (int angle : {0, 90}) {
        const cv::Mat k = retouch::motionBlurKernel(6, 3, angle);
        EXPECT_NEAR(cv::sum(k)[0], 1.0, 1e-5);
        double offLine = 0;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x)
                if ((angle == 0 ? y : x) != 6)
                    offLine += k.at<float>(y, x);
        EXPECT_LT(offLine, 1e-6) << angle;
        EXPECT_GT(k.at<float>(6, 6), k.at<float>(angle == 0 ? 6 : 0, angle == 0 ? 0 : 6));
    }
    const Bitmap original = noise(100, 80, PixelFormat::Rgb24, 5);
    Bitmap layer = copyOf(original);
    RetouchParams p = params(RetouchMode::MotionBlur, 30, BrushShape::Rectangle);
    p.motionBlurAngle = 30;
    p.motionBlurRadius = 5;
    p.motionBlurSigma = 4;
    RetouchStroke s(layer, p);
    s.addPoint({QPointF(50, 40)});
    cv::Mat expected;
    cv::filter2D(colourMat(original), expected, -1, retouch::motionBlurKernel(5, 4, 30));
    for (int y = 26; y < 54; ++y)
        for (int x = 36; x < 64; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(sample(layer, x, y, k), expected.ptr<std::uint8_t>(y)[x * 3 + k]) << x << "," << y;
}

// Point modes on an asymmetric colour, full coverage: brightness adds its value to every
// channel (clamped), saturation moves each channel from the Rec. 601 grey by 1 + amount / 100.
// Half coverage (selection 128) moves half-way; the alpha plane (64) is untouched.
TEST(Retouch, BrightnessAndSaturationMatchHandValues) {
    const struct {
        RetouchMode mode;
        int value;
        QColor colour;
        PixelFormat format;
        int expected[3];
    } cases[] = {
        {RetouchMode::Brightness, 40, QColor(200, 60, 230), PixelFormat::Rgb24, {240, 100, 255}},
        {RetouchMode::Brightness, -40, QColor(200, 60, 230), PixelFormat::Rgb24, {160, 20, 190}},
        {RetouchMode::Brightness,
         -40,
         QColor(200, 60, 230),
         PixelFormat::Rgb48,
         {160 * 257, 20 * 257, 190 * 257}},
        // grey = 0.299 × 200 + 0.587 × 60 + 0.114 × 30 = 98.44; 98.44 + (200 − 98.44) × 0.75 = 174.61
        {RetouchMode::Saturation, -25, QColor(200, 60, 30), PixelFormat::Rgb24, {175, 70, 47}},
        {RetouchMode::Saturation, 50, QColor(200, 60, 30), PixelFormat::Rgb32, {251, 41, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Bitmap layer(40, 30, c.format);
        layer.fill(c.colour);
        layer.ensureAlpha(64);
        RetouchParams p = params(c.mode, 20, BrushShape::Rectangle);
        (c.mode == RetouchMode::Brightness ? p.brightnessAdjustment : p.saturationAmount) = c.value;
        Selection sel(QSize(40, 30));
        sel.selectRect(QRect(0, 0, 20, 30));
        sel.mask().row(15)[25] = 128; // one half-selected pixel
        RetouchStroke s(layer, p, &sel);
        s.addPoint({QPointF(20, 15)});
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(sample(layer, 15, 15, k), c.expected[k]) << k;
            const int b = sample(layer, 35, 15, k); // unselected: as filled
            const int half = sample(layer, 25, 15, k);
            EXPECT_NEAR(half, (b + c.expected[k]) / 2.0, c.format == PixelFormat::Rgb48 ? 130 : 1) << k;
        }
        EXPECT_EQ(sample(layer, 22, 15, 0), sample(layer, 35, 15, 0));
        EXPECT_EQ(layer.alphaView().row(15)[15], 64);
    }
}

// Pixelize replaces each pixel with the mean of its grid block over the whole block (the grid
// starts at the layer's corner; blocks cut by the layer's edge average what is left), also where
// the tip covers only part of the block.
TEST(Retouch, PixelizeAveragesWholeGridBlocks) {
    const int w = 16, h = 10, block = 3;
    Bitmap original(w, h, PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = original.row(y) + x * 3;
            p[0] = std::uint8_t(10 * x + y);
            p[1] = std::uint8_t(3 * x);
            p[2] = std::uint8_t(200 - 5 * y);
        }
    for (QPointF centre : {QPointF(8, 5), QPointF(14, 8)}) {
        Bitmap layer = copyOf(original);
        RetouchParams p = params(RetouchMode::Pixelize, 8, BrushShape::Rectangle);
        p.pixelizeBlockSize = block;
        RetouchStroke s(layer, p);
        s.addPoint({centre});
        const QRect tip = QRect(int(centre.x()) - 4, int(centre.y()) - 4, 8, 8) & QRect(0, 0, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!tip.contains(x, y)) {
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(sample(layer, x, y, k), sample(original, x, y, k));
                    continue;
                }
                // Block ranges hold an odd count of pixels here (3 or 1), so their means are whole.
                const int x0 = x / block * block, x1 = std::min(x0 + block - 1, w - 1);
                const int y0 = y / block * block, y1 = std::min(y0 + block - 1, h - 1);
                const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
                EXPECT_EQ(sample(layer, x, y, 0), 10 * mx + my) << x << "," << y;
                EXPECT_EQ(sample(layer, x, y, 1), 3 * mx) << x << "," << y;
                EXPECT_EQ(sample(layer, x, y, 2), 200 - 5 * my) << x << "," << y;
            }
    }
}

// Across a soft step (60 → 190), the sharpening modes overshoot on both sides and the smoothing
// flattens noise but keeps the step; auto sharpening holds back where the contrast is already
// high (rate 1), and an unsharp threshold above every difference changes nothing.
TEST(Retouch, SharpeningAndSmoothingShapeAnEdge) {
    auto stepLayer = [](int noiseAmplitude) {
        Bitmap b(80, 40, PixelFormat::Rgb24);
        std::mt19937 rng(17);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x) {
                const int v = x < 39 ? 60 : x > 40 ? 190 : 60 + (x - 38) * 43;
                const int n = noiseAmplitude ? int(rng() % (2 * noiseAmplitude + 1)) - noiseAmplitude : 0;
                std::uint8_t* p = b.row(y) + x * 3;
                p[0] = std::uint8_t(v + n);
                p[1] = std::uint8_t(v / 2);
                p[2] = std::uint8_t(255 - v);
            }
        return b;
    };
    // Lowest value left of the step and highest right of it, on row 20 (red).
    auto extremes = [](const Bitmap& b) {
        int lo = 255, hi = 0;
        for (int x = 30; x < 39; ++x)
            lo = std::min(lo, int(b.constRow(20)[x * 3]));
        for (int x = 41; x < 50; ++x)
            hi = std::max(hi, int(b.constRow(20)[x * 3]));
        return std::pair(lo, hi);
    };
    auto run = [](Bitmap& b, RetouchParams p) {
        p.shape = BrushShape::Rectangle;
        p.width = p.height = 200; // the whole layer at full coverage
        RetouchStroke s(b, p);
        s.addPoint({QPointF(40, 20)});
    };
    int overshoot[2] = {};
    for (RetouchMode mode : {RetouchMode::Sharpen, RetouchMode::Unsharpen, RetouchMode::AutoSharpen}) {
        SCOPED_TRACE(int(mode));
        Bitmap b = stepLayer(0);
        RetouchParams p;
        p.mode = mode;
        p.autoSharpenIntensity = 100;
        p.autoSharpenRate = 0;
        run(b, p);
        const auto [lo, hi] = extremes(b);
        EXPECT_LT(lo, 50);
        EXPECT_GT(hi, 200);
        if (mode == RetouchMode::AutoSharpen) {
            overshoot[0] = hi - lo;
            Bitmap held = stepLayer(0);
            p.autoSharpenRate = 1;
            run(held, p);
            overshoot[1] = extremes(held).second - extremes(held).first;
        }
    }
    EXPECT_GT(overshoot[0], 180);
    EXPECT_LE(overshoot[1], 135); // the step itself is 130

    Bitmap untouched = stepLayer(0);
    const Bitmap original = copyOf(untouched);
    RetouchParams threshold;
    threshold.mode = RetouchMode::Unsharpen;
    threshold.unsharpenThreshold = 1;
    run(untouched, threshold);
    EXPECT_TRUE(untouched == original);

    Bitmap noisy = stepLayer(12);
    const Bitmap before = copyOf(noisy);
    RetouchParams smooth;
    smooth.mode = RetouchMode::Smooth;
    smooth.smoothRadius = 3;
    run(noisy, smooth);
    auto spread = [](const Bitmap& b) { // mean absolute deviation from 60 on the flat left part
        double sum = 0;
        for (int y = 5; y < 35; ++y)
            for (int x = 5; x < 30; ++x)
                sum += std::abs(b.constRow(y)[x * 3] - 60);
        return sum / (30 * 25);
    };
    EXPECT_LT(spread(noisy), spread(before) / 2);
    EXPECT_LT(noisy.constRow(20)[36 * 3], 80); // the step stays a step
    EXPECT_GT(noisy.constRow(20)[43 * 3], 170);
}

// The wave moves pixels by amplitude × sin(2π × position / length + phase): horizontally by the
// row, vertically by the column.
TEST(Retouch, WaveDisplacesSinusoidally) {
    Bitmap layer(80, 50, PixelFormat::Rgb24);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 80; ++x) {
            std::uint8_t* p = layer.row(y) + x * 3;
            p[0] = std::uint8_t(2 * x); // varies along x only
            p[1] = 100;
            p[2] = std::uint8_t(3 * y); // along y only
        }
    RetouchParams p = params(RetouchMode::Wave, 40, BrushShape::Rectangle);
    p.waveAmplitude = 3;
    p.wavePhase = 90;
    p.waveLength = 40;
    RetouchStroke s(layer, p);
    s.addPoint({QPointF(30, 15)}); // covers x 10..49, y 0..34
    // Row 0: sin(90°) = 1; row 10: sin(180°) = 0; row 20: sin(270°) = −1.
    EXPECT_EQ(sample(layer, 30, 0, 0), 2 * 33);
    EXPECT_EQ(sample(layer, 30, 10, 0), 2 * 30);
    EXPECT_EQ(sample(layer, 30, 20, 0), 2 * 27);
    // Column 20: sin(180° + 90°) = −1; column 30: sin(270° + 90°) = 0.
    EXPECT_EQ(sample(layer, 20, 12, 2), 3 * 9);
    EXPECT_EQ(sample(layer, 30, 12, 2), 3 * 12);
    EXPECT_EQ(sample(layer, 30, 12, 1), 100);
}

// Smudge drags the colour it picked up: from a red half into a blue half, more of the red
// arrives the higher the pressure, fading along the drag below 20 and kept whole at 20; at 0
// nothing changes.
TEST(Retouch, SmudgeCarriesColourByPressure) {
    int previous = -1;
    for (int pressure : {0, 10, 20}) {
        SCOPED_TRACE(pressure);
        Bitmap layer(120, 40, PixelFormat::Rgb24);
        layer.fill(QColor(20, 40, 220));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                layer.row(y)[x * 3] = 230;
                layer.row(y)[x * 3 + 2] = 30;
            }
        RetouchParams p = params(RetouchMode::Smudge, 16);
        p.smudgePressure = pressure;
        p.smudgeBlur = 0.5;
        RetouchStroke s(layer, p);
        drag(s, QPointF(20, 20), QPointF(70, 20));
        const int nearRed = sample(layer, 50, 20, 0);
        const int farther = sample(layer, 60, 20, 0);
        if (pressure == 0) {
            EXPECT_EQ(nearRed, 20);
            EXPECT_TRUE(s.changedRect().isEmpty());
        } else {
            EXPECT_GT(nearRed, previous + 50);
        }
        if (pressure == 10) {
            EXPECT_LT(farther, nearRed - 30);
        }
        if (pressure == 20) {
            EXPECT_EQ(farther, 230);
        }
        EXPECT_EQ(sample(layer, 60, 35, 0), 20); // off the tip's path
        previous = nearRed;
    }
}

// Values below their ranges are raised as the cards raise stored values: a blur radius of 0 is
// 0.1 (the card's 1 / 10) and still a working stroke.
TEST(Retouch, ParametersAreClampedToTheirRanges) {
    RetouchParams p;
    p.blurRadius = 0;
    p.motionBlurRadius = 0;
    p.sharpenIntensity = 0;
    p.smoothRadius = -3;
    p.pixelizeBlockSize = 0;
    p.waveAmplitude = 0;
    p.waveLength = 0;
    p.wavePhase = -90;
    p.inpaintRange = 0;
    p.brightnessAdjustment = 300;
    p.saturationAmount = -120;
    p.smudgePressure = 25;
    const RetouchParams c = p.clamped();
    EXPECT_DOUBLE_EQ(c.blurRadius, 0.1);
    EXPECT_EQ(c.motionBlurRadius, 1);
    EXPECT_EQ(c.sharpenIntensity, 1);
    EXPECT_EQ(c.smoothRadius, 1);
    EXPECT_EQ(c.pixelizeBlockSize, 1);
    EXPECT_EQ(c.waveAmplitude, 1);
    EXPECT_EQ(c.waveLength, 1);
    EXPECT_EQ(c.wavePhase, 270);
    EXPECT_EQ(c.inpaintRange, 1);
    EXPECT_EQ(c.brightnessAdjustment, 255);
    EXPECT_EQ(c.saturationAmount, -100);
    EXPECT_EQ(c.smudgePressure, 20);

    const Bitmap original = noise(40, 40, PixelFormat::Rgb48, 9);
    Bitmap zero = copyOf(original), tenth = copyOf(original);
    RetouchParams b = params(RetouchMode::Blur, 20);
    b.blurRadius = 0;
    RetouchStroke s0(zero, b);
    s0.addPoint({QPointF(20, 20)});
    EXPECT_TRUE(s0.isValid());
    EXPECT_DOUBLE_EQ(s0.params().blurRadius, 0.1);
    b.blurRadius = 0.1;
    RetouchStroke s1(tenth, b);
    s1.addPoint({QPointF(20, 20)});
    EXPECT_TRUE(zero == tenth);
}

// Through a non-rectangular selection on an offset layer, every mode leaves each unselected
// pixel exactly as it was and changes selected ones.
TEST(Retouch, SelectionLeavesOutsidePixelsExactlyUnchanged) {
    const QPoint offset(7, 5);
    Selection sel(QSize(140, 100));
    sel.selectEllipse(QRectF(20, 15, 70, 50));
    sel.selectPolygon(QPolygonF({QPointF(60, 10), QPointF(120, 40), QPointF(70, 70)}), SelectionMode::Add);
    for (RetouchMode mode :
         {RetouchMode::Smudge, RetouchMode::Blur, RetouchMode::MotionBlur, RetouchMode::AutoSharpen,
          RetouchMode::Sharpen, RetouchMode::Unsharpen, RetouchMode::Smooth, RetouchMode::Pixelize,
          RetouchMode::Brightness, RetouchMode::Saturation, RetouchMode::Wave, RetouchMode::Inpaint}) {
        SCOPED_TRACE(int(mode));
        const Bitmap original = noise(130, 90, PixelFormat::Rgb24, 21, true);
        Bitmap layer = copyOf(original);
        RetouchParams p = params(mode, 30);
        p.feather = 3;
        p.brightnessAdjustment = 60;
        p.saturationAmount = -70;
        p.blurRadius = 2;
        p.smudgePressure = 15;
        RetouchStroke s(layer, p, &sel, offset);
        s.addPoint({QPointF(10, 40)});
        s.addPoint({QPointF(110, 40)});
        s.addPoint({QPointF(90, 70)});
        s.finish();
        int changed = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 130; ++x) {
                const bool differs =
                    std::memcmp(layer.constRow(y) + x * 3, original.constRow(y) + x * 3, 3) != 0;
                if (sel.valueAt(x + offset.x(), y + offset.y()) == 0) {
                    ASSERT_FALSE(differs) << x << "," << y;
                }
                changed += differs;
            }
        EXPECT_GT(changed, 500);
        EXPECT_EQ(cv::norm(layer.alphaAsMat(), original.alphaAsMat(), cv::NORM_INF), 0);
        EXPECT_EQ(changedRect(original, layer) & s.changedRect(), changedRect(original, layer));
    }
}

// Every mode's stroke is one undo step that gives back the exact pixels, and redo the result.
TEST(Retouch, UndoRestoresEveryPixel) {
    for (RetouchMode mode :
         {RetouchMode::Smudge, RetouchMode::Unsharpen, RetouchMode::Wave, RetouchMode::Inpaint}) {
        SCOPED_TRACE(int(mode));
        for (PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Rgb48}) {
            auto doc = Document::fromBitmap(noise(200, 150, format, 13, true));
            const LayerId id = doc->layers().at(0).id();
            Bitmap& pixels = static_cast<RasterLayer&>(doc->layers().at(0)).bitmap();
            const Bitmap before = copyOf(pixels);
            RetouchParams p = params(mode, 24, BrushShape::RoundRectangle);
            p.feather = 2;
            p.smudgePressure = 12;
            p.unsharpenAmount = 2.5;
            RetouchStroke s(pixels, p);
            s.addPoint({QPointF(30, 40), 0.5});
            s.addPoint({QPointF(150, 90), 1.0});
            s.addPoint({QPointF(170, 20), 0.8});
            s.finish();
            const Bitmap after = copyOf(pixels);
            ASSERT_FALSE(before == after);
            ASSERT_TRUE(StrokeCommand::push(*doc, id, s, QStringLiteral("Retouch")));
            ASSERT_TRUE(doc->undoStore().undo());
            EXPECT_TRUE(static_cast<RasterLayer&>(doc->layers().at(0)).bitmap() == before);
            ASSERT_TRUE(doc->undoStore().redo());
            EXPECT_TRUE(static_cast<RasterLayer&>(doc->layers().at(0)).bitmap() == after);
        }
    }
}

// Formats the stroke cannot work in leave the layer untouched.
TEST(Retouch, UnsupportedFormatChangesNothing) {
    Bitmap layer(20, 20, PixelFormat::Cmyk32);
    const Bitmap original = layer;
    RetouchStroke s(layer, params(RetouchMode::Blur, 10));
    drag(s, QPointF(5, 5), QPointF(15, 15));
    EXPECT_FALSE(s.isValid());
    EXPECT_TRUE(layer.sharesWith(original));
}
