#include "engine/paint/stroke.h"

#include "engine/document/commands/stroke_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/document/selection.h"

#include "paint_fixtures.h"

#include <gtest/gtest.h>

#include <random>

using namespace kestrova;

namespace {

using test::noise;

BrushParams roundBrush(double size, double feather = 0) {
    BrushParams p;
    p.width = p.height = size;
    p.feather = feather;
    p.colour = QColor(200, 100, 50);
    return p;
}

const std::uint8_t* pixel(const Bitmap& b, int x, int y) {
    return b.constRow(y) + x * bitsPerPixel(b.format()) / 8;
}

} // namespace

// Dabs sit every spacing × size along the path, the first one at the first point.
TEST(Stroke, DabCountFollowsSpacing) {
    const struct {
        double size, spacing;
        int expected;
    } cases[] = {{20, 25, 21}, {20, 50, 11}, {40, 10, 26}, {2, 25, 101}}; // last: 1 px at least
    for (const auto& c : cases) {
        Bitmap layer(200, 40, PixelFormat::Rgb24);
        BrushParams p = roundBrush(c.size);
        p.spacing = c.spacing;
        Stroke s(layer, p);
        s.addPoint({QPointF(10, 20)});
        s.addPoint({QPointF(60, 20)});
        s.addPoint({QPointF(110, 20)}); // the remainder carries over the middle point
        EXPECT_EQ(s.dabCount(), c.expected) << c.size << " " << c.spacing;
    }
}

// A stroke given as 2 events or as 200 events along the same line paints the same pixels, and
// reports every changed pixel in its rectangles.
TEST(Stroke, InterpolationDoesNotDependOnEventCount) {
    const Bitmap original = noise(200, 120, PixelFormat::Rgb24, 7);
    BrushParams p = roundBrush(23, 4);
    p.opacity = 70;
    const QPointF a(5.3, 7.1), b(180.9, 95.4);
    Bitmap coarse = original;
    Stroke s2(coarse, p);
    s2.addPoint({a});
    s2.addPoint({b});
    Bitmap fine = original;
    Stroke s200(fine, p);
    QRect dirty;
    for (int i = 0; i < 200; ++i) {
        s200.addPoint({a + (b - a) * (i / 199.0)});
        dirty |= s200.takeDirtyRect();
    }
    EXPECT_EQ(s2.dabCount(), s200.dabCount());
    EXPECT_TRUE(coarse == fine);
    EXPECT_EQ(dirty, s200.changedRect());
    EXPECT_EQ(changedRect(original, fine), s200.changedRect());
}

// With opacity 100 over an opaque backdrop, a fully covered pixel becomes exactly the
// operation's formula B(backdrop, colour), for every brush operation.
TEST(Stroke, EveryRenderOperationUsesItsFormula) {
    for (int i = 0; i < kBrushBlendOpCount; ++i) {
        Bitmap layer(30, 30, PixelFormat::Rgb24);
        layer.fill(QColor(90, 160, 220));
        BrushParams p = roundBrush(16);
        p.operation = BlendOp(i);
        Stroke s(layer, p);
        s.addPoint({QPointF(15, 15)});
        const std::uint8_t b[3] = {90, 160, 220}, c[3] = {200, 100, 50};
        std::uint8_t expected[3];
        blendOpInfo(BlendOp(i)).formula(b, c, expected, 15);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pixel(layer, 15, 15)[k], expected[k], 1)
                << blendOpInfo(BlendOp(i)).brushName << " " << k;
        EXPECT_EQ(pixel(layer, 1, 1)[0], 90);
    }
}

// Overlapping dabs never build up past the stroke's opacity.
TEST(Stroke, OpacityCapsOverlappingDabs) {
    Bitmap layer(60, 20, PixelFormat::Rgb24);
    layer.fill(QColor(0, 0, 0));
    BrushParams p = roundBrush(14);
    p.opacity = 50;
    p.colour = QColor(250, 250, 250);
    Stroke s(layer, p);
    s.addPoint({QPointF(10, 10)});
    s.addPoint({QPointF(50, 10)});
    EXPECT_GT(s.dabCount(), 10);
    EXPECT_NEAR(pixel(layer, 30, 10)[0], 125.5, 1); // 250 × 128 / 255, once
}

// Painting through a non-rectangular selection on an offset layer leaves every unselected pixel
// exactly as it was and paints the selected ones.
TEST(Stroke, SelectionMaskRestrictsPainting) {
    Selection sel(QSize(140, 100));
    sel.selectEllipse(QRectF(30, 20, 70, 50));
    const QPoint offset(10, 5);
    const Bitmap original = noise(120, 90, PixelFormat::Rgb24, 3, true);
    Bitmap layer = original;
    BrushParams p = roundBrush(30);
    Stroke s(layer, p, &sel, offset);
    s.addPoint({QPointF(0, 40)});
    s.addPoint({QPointF(119, 40)});
    int painted = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const int v = sel.valueAt(x + offset.x(), y + offset.y());
            const bool same = std::equal(pixel(layer, x, y), pixel(layer, x, y) + 3, pixel(original, x, y)) &&
                              layer.alphaView().row(y)[x] == original.alphaView().row(y)[x];
            if (v == 0)
                ASSERT_TRUE(same) << x << "," << y;
            else if (v == 255 && std::abs(y - 40) < 10) {
                EXPECT_EQ(pixel(layer, x, y)[0], 200);
                EXPECT_EQ(layer.alphaView().row(y)[x], 255);
                ++painted;
            }
        }
    EXPECT_GT(painted, 500);
}

// Grey and 48-bit layers are painted in their own format: 16-bit samples keep their low bits
// outside the dab and are mixed at 16-bit precision inside it.
TEST(Stroke, PaintsGreyAnd48BitLayersInTheirFormat) {
    Bitmap grey(40, 40, PixelFormat::Gray8);
    grey.fill(QColor(30, 30, 30));
    Stroke g(grey, roundBrush(20));
    g.addPoint({QPointF(20, 20)});
    EXPECT_EQ(grey.format(), PixelFormat::Gray8);
    EXPECT_EQ(pixel(grey, 20, 20)[0], 127); // (11·200 + 16·100 + 5·50) / 32
    EXPECT_EQ(pixel(grey, 2, 2)[0], 30);

    Bitmap deep(40, 40, PixelFormat::Rgb48);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            reinterpret_cast<std::uint16_t*>(deep.row(y))[x] = 0x1234;
    BrushParams p = roundBrush(20);
    Stroke d(deep, p);
    d.addPoint({QPointF(10, 20)});
    p.opacity = 50;
    Stroke half(deep, p);
    half.addPoint({QPointF(30, 20)});
    auto sample = [&](int x, int y, int k) {
        return reinterpret_cast<const std::uint16_t*>(deep.constRow(y))[3 * x + k];
    };
    EXPECT_EQ(sample(10, 20, 0), 200 * 257);
    EXPECT_EQ(sample(10, 20, 2), 50 * 257);
    EXPECT_EQ(sample(30, 20, 0), 28122); // 0x1234 + (51400 − 0x1234) × 128 / 255
    EXPECT_EQ(sample(20, 2, 1), 0x1234);
}

// A 100000-px brush on a 64 × 64 layer covers the layer, and neither the tip nor the stroke's
// saved pixels ever grow past the layer's area.
TEST(Stroke, HugeBrushOnSmallLayer) {
    resetTipPeakBufferBytes();
    Bitmap layer(64, 64, PixelFormat::Rgb24);
    BrushParams p = roundBrush(100000, 50);
    Stroke s(layer, p);
    s.addPoint({QPointF(32, 32)});
    s.addPoint({QPointF(5000, 32)});
    EXPECT_EQ(pixel(layer, 0, 0)[0], 200);
    EXPECT_EQ(pixel(layer, 63, 63)[2], 50);
    EXPECT_LE(tipPeakBufferBytes(), 64u * 64u);
    EXPECT_EQ(s.changedRect(), QRect(0, 0, 64, 64));
}

// A stroke is one undo step holding about its rectangle; undo and redo give back the exact pixels.
TEST(Stroke, UndoRestoresExactlyAndKeepsOnlyTheRectangle) {
    auto doc = Document::fromBitmap(noise(400, 300, PixelFormat::Rgb24, 11, true));
    const LayerId id = doc->layers().at(0).id();
    Bitmap& pixels = static_cast<RasterLayer&>(doc->layers().at(0)).bitmap();
    Bitmap before = pixels;
    before.view(); // a private copy
    BrushParams p = roundBrush(12, 2);
    p.opacity = 80;
    p.operation = BlendOp::Overlay;
    Stroke s(pixels, p);
    s.addPoint({QPointF(50, 60), 0.4});
    s.addPoint({QPointF(90, 75), 1.0});
    s.addPoint({QPointF(120, 62), 0.7});
    Bitmap after = pixels;
    after.view();
    ASSERT_TRUE(StrokeCommand::push(*doc, id, s, QStringLiteral("Brush")));
    ASSERT_EQ(doc->undoStore().undoCount(), 1);
    const QRect r = s.changedRect();
    EXPECT_EQ(changedRect(before, after), r);
    EXPECT_LE(doc->undoStore().bytesHeld(), std::size_t(r.width()) * r.height() * 4 + 4096);
    ASSERT_TRUE(doc->undoStore().undo());
    EXPECT_TRUE(static_cast<RasterLayer&>(doc->layers().at(0)).bitmap() == before);
    ASSERT_TRUE(doc->undoStore().redo());
    EXPECT_TRUE(static_cast<RasterLayer&>(doc->layers().at(0)).bitmap() == after);
}

// A null layer makes the stroke invalid: points are ignored and nothing is recorded.
TEST(Stroke, NullLayerPaintsNothing) {
    Bitmap layer;
    Stroke s(layer, roundBrush(10));
    s.addPoint({QPointF(10, 10)});
    EXPECT_FALSE(s.isValid());
    EXPECT_TRUE(s.changedRect().isEmpty());
    EXPECT_TRUE(s.beforePixels().isNull());
}

// Pressure scales the tip: a 40-px brush at pressure 0.5 paints a 20-px disc.
TEST(Stroke, PressureScalesTheTip) {
    Bitmap layer(60, 60, PixelFormat::Rgb24);
    Stroke s(layer, roundBrush(40));
    s.addPoint({QPointF(30, 30), 0.5});
    EXPECT_EQ(pixel(layer, 30, 38)[0], 200); // 8.5 px from the centre: inside
    EXPECT_EQ(pixel(layer, 30, 42)[0], 0);   // 12.5 px: outside
    EXPECT_EQ(s.changedRect(), QRect(20, 20, 20, 20));
}

// Gradient, textured and spray fills colour the tip from their own source.
TEST(Stroke, FillsColourTheTip) {
    BrushParams p = roundBrush(0);
    p.shape = BrushShape::Rectangle;
    p.width = 100;
    p.height = 10;

    Bitmap gradient(120, 20, PixelFormat::Rgb24);
    p.fill = BrushFill::Gradient;
    p.colour = QColor(255, 0, 0);
    p.colour2 = QColor(0, 0, 255);
    Stroke g(gradient, p);
    g.addPoint({QPointF(60, 10)});
    EXPECT_NEAR(pixel(gradient, 10, 10)[0], 255, 3); // the tip's left end
    EXPECT_NEAR(pixel(gradient, 109, 10)[2], 255, 3);
    EXPECT_NEAR(pixel(gradient, 60, 10)[0], 127, 3);
    EXPECT_NEAR(pixel(gradient, 60, 10)[2], 128, 3);
    // Another direction of the list: top to bottom over a tall tip.
    Bitmap vertical(20, 120, PixelFormat::Rgb24);
    BrushParams pv = p;
    pv.width = 10;
    pv.height = 100;
    pv.gradient = GradientDirection::Vertical;
    Stroke gv(vertical, pv);
    gv.addPoint({QPointF(10, 60)});
    EXPECT_NEAR(pixel(vertical, 10, 10)[0], 255, 3);
    EXPECT_NEAR(pixel(vertical, 10, 109)[2], 255, 3);
    EXPECT_NEAR(pixel(vertical, 10, 60)[0], pixel(vertical, 10, 60)[2], 4);

    QImage texture(2, 1, QImage::Format_RGB32);
    texture.setPixel(0, 0, qRgb(10, 220, 30));
    texture.setPixel(1, 0, qRgb(240, 20, 120));
    Bitmap textured(120, 20, PixelFormat::Rgb24);
    p.fill = BrushFill::Textured;
    p.texture = texture;
    Stroke t(textured, p);
    t.addPoint({QPointF(60, 10)});
    EXPECT_EQ(pixel(textured, 30, 10)[1], 220);
    EXPECT_EQ(pixel(textured, 90, 10)[0], 240);

    Bitmap spray(100, 100, PixelFormat::Rgb24);
    p.fill = BrushFill::Spray;
    p.colour = QColor(255, 255, 255);
    p.width = p.height = 80;
    p.sprayDensity = 2.5; // 5 % of the tip's pixels per dab
    Stroke s(spray, p);
    s.addPoint({QPointF(50, 50)});
    int hits = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            hits += pixel(spray, x, y)[0] != 0;
    const double disc = 3.14159 * 40 * 40;
    EXPECT_GT(hits, disc * 0.035);
    EXPECT_LT(hits, disc * 0.065);
}

namespace {

std::uint8_t alphaAt(const Bitmap& b, int x, int y) {
    return b.alphaView().row(y)[x];
}

bool samePixel(const Bitmap& a, const Bitmap& b, int x, int y) {
    const int bpp = bitsPerPixel(a.format()) / 8;
    return std::equal(pixel(a, x, y), pixel(a, x, y) + bpp, pixel(b, x, y));
}

} // namespace

// The standard eraser lowers alpha to alpha × (1 − coverage × opacity) and leaves colour alone.
// A 20-px square tip with a 3-px feather gives its edge pixel a coverage of (0.5 + 0.5) / 4 →
// 64; overlapping dabs along the stroke never lower a pixel more than its highest coverage does.
TEST(Stroke, EraserLowersAlphaByCoverageTimesOpacity) {
    Bitmap layer(80, 40, PixelFormat::Rgb24);
    layer.fill(QColor(30, 140, 220));
    layer.ensureAlpha(200);
    const Bitmap original = layer;
    BrushParams p = roundBrush(20, 3);
    p.shape = BrushShape::Rectangle;
    p.fill = BrushFill::Eraser;
    p.eraserOpacity = 0.6; // 153 / 255
    Stroke s(layer, p);
    s.addPoint({QPointF(20, 20)});
    s.addPoint({QPointF(60, 20)});
    EXPECT_GT(s.dabCount(), 5);
    EXPECT_EQ(alphaAt(layer, 40, 20), 80);  // 200 × (1 − 0.6)
    EXPECT_EQ(alphaAt(layer, 40, 29), 170); // 200 × (1 − 64 / 255 × 0.6) = 169.9
    EXPECT_EQ(alphaAt(layer, 40, 10), 170);
    EXPECT_EQ(alphaAt(layer, 40, 30), 200); // outside the tip
    EXPECT_EQ(alphaAt(layer, 5, 20), 200);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_TRUE(samePixel(layer, original, x, y)) << x << "," << y;
}

// A layer without alpha (the background) gets the eraser colour, in its own format.
TEST(Stroke, EraserPaintsWhiteWithoutAlpha) {
    for (const PixelFormat f : {PixelFormat::Rgb24, PixelFormat::Gray8, PixelFormat::Rgb48}) {
        Bitmap layer(40, 40, f);
        layer.fill(QColor(30, 140, 220));
        const Bitmap original = layer;
        BrushParams p = roundBrush(16);
        p.fill = BrushFill::Eraser;
        p.colour = QColor(10, 20, 30); // not used by the eraser
        Stroke s(layer, p);
        s.addPoint({QPointF(20, 20)});
        EXPECT_EQ(layer.format(), f);
        EXPECT_FALSE(layer.hasAlpha());
        const std::uint8_t* c = pixel(layer, 20, 20);
        for (int k = 0; k < bitsPerPixel(f) / 8; ++k)
            EXPECT_EQ(c[k], 255) << int(f) << " " << k;
        EXPECT_TRUE(samePixel(layer, original, 2, 2));
    }
}

// The background eraser erases only colours within tolerance (10 % of 255·√3 ≈ 44.2) of the
// colour under each dab's centre, with a hard edge whatever the feather says.
TEST(Stroke, BackgroundEraserErasesOnlyMatchingColours) {
    const QColor a(200, 40, 60), near(220, 60, 75) /* 32.0 from a */, far(230, 70, 90) /* 52.0 */,
        b(60, 180, 90);
    Bitmap layer(60, 40, PixelFormat::Rgb24);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const QColor c = x >= 30 ? b : (x >= 10 && x <= 12) ? near : (x >= 20 && x <= 22) ? far : a;
            std::uint8_t* o = layer.row(y) + 3 * x;
            o[0] = std::uint8_t(c.red());
            o[1] = std::uint8_t(c.green());
            o[2] = std::uint8_t(c.blue());
        }
    layer.ensureAlpha(255);
    BrushParams p = roundBrush(50, 10);
    p.fill = BrushFill::SmartEraser;
    p.tolerance = 0.1;
    Stroke s(layer, p);
    s.addPoint({QPointF(15, 20)}); // centred on a
    EXPECT_EQ(alphaAt(layer, 15, 20), 0);
    EXPECT_EQ(alphaAt(layer, 15, 39), 0);   // 19.5 px out: a 10-px feather would leave it partly
    EXPECT_EQ(alphaAt(layer, 11, 20), 0);   // near
    EXPECT_EQ(alphaAt(layer, 21, 20), 255); // far
    EXPECT_EQ(alphaAt(layer, 35, 20), 255); // b, under the tip
    s.addPoint({QPointF(45, 20)});          // dabs at 27.5 (on a) and 40 (on b)
    EXPECT_EQ(alphaAt(layer, 35, 20), 0);
    EXPECT_EQ(alphaAt(layer, 21, 20), 255);
    EXPECT_EQ(pixel(layer, 21, 20)[0], 230);
}

// A pen's tilt stretches a round tip along the direction it leans to: × (1 + 30 / 60) = 30 px
// long. Other shapes, and samples without tilt, paint as before.
TEST(Stroke, TiltStretchesOnlyARoundTip) {
    const struct {
        BrushShape shape;
        double tiltX, tiltY;
        bool longX, longY;
    } cases[] = {{BrushShape::Circle, 0, 0, false, false},
                 {BrushShape::Circle, 30, 0, true, false},
                 {BrushShape::Circle, 0, -30, false, true},
                 {BrushShape::Rectangle, 30, 0, false, false}};
    for (const auto& c : cases) {
        Bitmap layer(60, 60, PixelFormat::Rgb24);
        BrushParams p = roundBrush(20);
        p.shape = c.shape;
        Stroke s(layer, p);
        s.addPoint({QPointF(30, 30), 1.0, c.tiltX, c.tiltY});
        const bool x = pixel(layer, 43, 30)[0] == 200; // 13.5 px right of the centre
        const bool y = pixel(layer, 30, 43)[0] == 200;
        EXPECT_EQ(x, c.longX) << int(c.shape) << " " << c.tiltX << " " << c.tiltY;
        EXPECT_EQ(y, c.longY) << int(c.shape) << " " << c.tiltX << " " << c.tiltY;
        EXPECT_EQ(pixel(layer, 38, 30)[0], 200); // inside every tip
        EXPECT_EQ(pixel(layer, 30, 38)[0], 200);
    }
}

// Palette, CMYK and 1-bit layers keep their format: each painted pixel becomes the nearest
// palette entry, the CMYK of the RGB result, or black or white at a 50 % grey threshold.
TEST(Stroke, PaintsPaletteCmykAndOneBitLayersInTheirFormat) {
    Bitmap indexed(40, 40, PixelFormat::Palette8);
    const QVector<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 0, 255)};
    indexed.setPalette(palette);
    const QVector<QRgb> stored = indexed.palette();
    for (int y = 0; y < 40; ++y)
        std::fill(indexed.row(y), indexed.row(y) + 40, std::uint8_t(3));
    Stroke pi(indexed, roundBrush(16)); // (200, 100, 50): nearest is red
    pi.addPoint({QPointF(20, 20)});
    EXPECT_EQ(indexed.format(), PixelFormat::Palette8);
    EXPECT_EQ(indexed.palette(), stored);
    EXPECT_EQ(pixel(indexed, 20, 20)[0], 2);
    EXPECT_EQ(pixel(indexed, 2, 2)[0], 3);

    Bitmap cmyk(40, 40, PixelFormat::Cmyk32);
    Stroke pc(cmyk, roundBrush(16));
    pc.addPoint({QPointF(20, 20)});
    const std::uint8_t expected[4] = {0, 128, 191, 55}; // max 200: (200 − v) × 255 / 200, k = 255 − 200
    EXPECT_TRUE(std::equal(expected, expected + 4, pixel(cmyk, 20, 20)));
    EXPECT_EQ(pixel(cmyk, 2, 2)[3], 0);

    for (const int grey : {140, 100}) {
        Bitmap bw(40, 40, PixelFormat::Bw1); // all black
        BrushParams p = roundBrush(16);
        p.colour = QColor(grey, grey, grey);
        Stroke pb(bw, p);
        pb.addPoint({QPointF(20, 20)});
        EXPECT_EQ(bw.format(), PixelFormat::Bw1);
        EXPECT_EQ(bool(pixel(bw, 20, 20)[0] & (0x80 >> 4)), grey >= 128) << grey;
        EXPECT_EQ(pixel(bw, 16, 30)[0], 0) << grey; // bits 16..23 of row 30: outside the disc
    }
}

// Every format, with and without alpha, under every kind of stroke: one undo step gives back
// every pixel exactly, and redo the painted ones.
TEST(Stroke, UndoRestoresEveryFormatExactly) {
    const PixelFormat formats[] = {PixelFormat::Bw1,   PixelFormat::Gray8, PixelFormat::Palette8,
                                   PixelFormat::Rgb24, PixelFormat::Rgb32, PixelFormat::Cmyk32,
                                   PixelFormat::Rgb48};
    std::mt19937 rng(5);
    QVector<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(qRgb(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
    for (const PixelFormat f : formats)
        for (const bool alpha : {false, true})
            for (const BrushFill fill : {BrushFill::Solid, BrushFill::Eraser, BrushFill::SmartEraser}) {
                Bitmap original = noise(96, 80, f, 9, alpha);
                if (f == PixelFormat::Palette8)
                    original.setPalette(palette);
                auto doc = Document::fromBitmap(original);
                const LayerId id = doc->layers().at(0).id();
                Bitmap& pixels = static_cast<RasterLayer&>(doc->layers().at(0)).bitmap();
                BrushParams p = roundBrush(18, 4);
                p.fill = fill;
                p.eraserOpacity = 0.7;
                p.tolerance = 0.6;
                p.opacity = 80;
                p.colour = QColor(30, 90, 200); // turns white 1-bit pixels black
                Stroke s(pixels, p);
                s.addPoint({QPointF(10, 12)});
                s.addPoint({QPointF(70, 66), 0.6});
                s.addPoint({QPointF(90, 20)});
                const Bitmap after = pixels;
                const std::string what =
                    std::to_string(int(f)) + " " + std::to_string(alpha) + " " + std::to_string(int(fill));
                ASSERT_TRUE(StrokeCommand::push(*doc, id, s, QStringLiteral("Eraser"))) << what;
                EXPECT_FALSE(after == original) << what;
                ASSERT_TRUE(doc->undoStore().undo());
                EXPECT_TRUE(static_cast<RasterLayer&>(doc->layers().at(0)).bitmap() == original) << what;
                ASSERT_TRUE(doc->undoStore().redo());
                EXPECT_TRUE(static_cast<RasterLayer&>(doc->layers().at(0)).bitmap() == after) << what;
            }
}
