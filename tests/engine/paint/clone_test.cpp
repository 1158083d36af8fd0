#include "engine/paint/clone_stroke.h"

#include "engine/document/commands/stroke_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/document/selection.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kestrova;

namespace {

// A pattern no offset maps onto itself: each sample says where it is (x, y in different channels).
Bitmap pattern(int w, int h, PixelFormat format, bool alpha) {
    Bitmap b(w, h, format);
    const int bytes = bitsPerPixel(format) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < bytes; ++k)
                b.row(y)[x * bytes + k] = std::uint8_t(k % 3 == 0   ? x * 3 + k
                                                       : k % 3 == 1 ? y * 5 + 7
                                                                    : x * y + k);
    if (alpha) {
        b.ensureAlpha();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.alphaView().row(y)[x] = std::uint8_t(40 + (x * 7 + y * 3) % 200);
    }
    return b;
}

bool samePixel(const Bitmap& a, int ax, int ay, const Bitmap& b, int bx, int by) {
    const int bpp = bitsPerPixel(a.format()) / 8;
    const std::uint8_t* p = a.constRow(ay) + ax * bpp;
    const std::uint8_t* q = b.constRow(by) + bx * bpp;
    return std::equal(p, p + bpp, q) &&
           (!a.hasAlpha() || a.alphaView().row(ay)[ax] == b.alphaView().row(by)[bx]);
}

// A 10 × 10 hard square centred on (40, 20) fully covers pixels 35..44 × 15..24 and nothing else.
const TipGeometry kSquare{BrushShape::Rectangle, 10, 10, 0};

} // namespace

// At full coverage each pixel under the tip becomes exactly the pixel `offset` away, alpha
// included, in every byte-sized format; pixels outside the tip keep their value.
TEST(CloneStroke, CopiesByTheOffsetExactly) {
    for (const PixelFormat f :
         {PixelFormat::Rgb24, PixelFormat::Gray8, PixelFormat::Rgb48, PixelFormat::Cmyk32})
        for (const bool alpha : {false, true}) {
            const Bitmap original = pattern(60, 40, f, alpha);
            Bitmap layer = original;
            CloneStroke s(layer, kSquare, QPoint(-25, -7));
            ASSERT_TRUE(s.isValid());
            s.addPoint({QPointF(40, 20)});
            EXPECT_EQ(s.changedRect(), QRect(35, 15, 10, 10));
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 60; ++x) {
                    const bool inside = x >= 35 && x < 45 && y >= 15 && y < 25;
                    const int sx = inside ? x - 25 : x;
                    const int sy = inside ? y - 7 : y;
                    ASSERT_TRUE(samePixel(layer, x, y, original, sx, sy))
                        << int(f) << " " << alpha << " " << x << "," << y;
                }
        }
}

// A stroke that runs over its own source copies the original pixels: with the source 10 px to
// the left, pixel 45 gets the original pixel 35, never a copy of a copy (25, 15, ...).
TEST(CloneStroke, ReadsTheSourceAsItWasBeforeTheStroke) {
    const Bitmap original = pattern(80, 40, PixelFormat::Rgb24, false);
    Bitmap layer = original;
    CloneStroke s(layer, kSquare, QPoint(-10, 0));
    s.addPoint({QPointF(20, 20)});
    s.addPoint({QPointF(60, 20)});
    for (const int x : {20, 33, 45, 60})
        EXPECT_TRUE(samePixel(layer, x, 20, original, x - 10, 20)) << x;
}

// Where the source lies off the layer the pixel stays as it was; the rest is still copied.
TEST(CloneStroke, SourceOutsideTheLayerLeavesPixels) {
    const Bitmap original = pattern(60, 40, PixelFormat::Rgb24, true);
    Bitmap layer = original;
    CloneStroke s(layer, kSquare, QPoint(-40, 0)); // columns 35..39 would read −5..−1, 40..44 read 0..4
    s.addPoint({QPointF(40, 20)});
    for (int x = 35; x < 45; ++x) {
        const bool onLayer = x - 40 >= 0;
        EXPECT_TRUE(samePixel(layer, x, 20, original, onLayer ? x - 40 : x, 20)) << x;
    }
    EXPECT_EQ(s.changedRect(), QRect(40, 15, 5, 10));
}

// Partial coverage × selection mixes towards the source; with alpha the colours are weighted by
// their alpha. A selection of 102 (0.4) over an opaque layer gives 0.6 × pixel + 0.4 × source.
TEST(CloneStroke, MixesBySelection) {
    Bitmap layer(60, 40, PixelFormat::Rgb24);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            std::uint8_t* p = layer.row(y) + 3 * x;
            p[0] = x < 30 ? 200 : 10;
            p[1] = x < 30 ? 20 : 110;
            p[2] = x < 30 ? 90 : 250;
        }
    Selection sel(QSize(70, 50));
    std::vector<std::uint8_t> plane(70 * 50, 102);
    sel.selectMask(ConstPlaneView{plane.data(), 70, 50, 70});
    CloneStroke s(layer, kSquare, QPoint(-20, 0), &sel, QPoint(5, 5));
    s.addPoint({QPointF(40, 20)});
    const std::uint8_t* p = layer.constRow(20) + 3 * 40;
    EXPECT_EQ(p[0], 86);  // 10 × 0.6 + 200 × 0.4
    EXPECT_EQ(p[1], 74);  // 110 × 0.6 + 20 × 0.4
    EXPECT_EQ(p[2], 186); // 250 × 0.6 + 90 × 0.4
}

// One undo step restores every pixel of a clone stroke (soft edge, so pixels are mixed), in the
// formats painted through a conversion too; redo gives the cloned pixels back.
TEST(CloneStroke, UndoRestoresExactly) {
    QVector<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(qRgb(i, (i * 37) & 255, 255 - i));
    for (const PixelFormat f :
         {PixelFormat::Palette8, PixelFormat::Bw1, PixelFormat::Cmyk32, PixelFormat::Rgb48})
        for (const bool alpha : {false, true}) {
            Bitmap original = f == PixelFormat::Bw1 ? pattern(12, 70, PixelFormat::Gray8, alpha)
                                                    : pattern(96, 70, f, alpha);
            if (f == PixelFormat::Bw1) { // 96 px of packed bits from the grey pattern's bytes
                Bitmap bits(96, 70, PixelFormat::Bw1);
                for (int y = 0; y < 70; ++y)
                    std::copy(original.constRow(y), original.constRow(y) + 12, bits.row(y));
                if (alpha)
                    bits.ensureAlpha(90);
                original = bits;
            }
            if (f == PixelFormat::Palette8)
                original.setPalette(palette);
            auto doc = Document::fromBitmap(original);
            const LayerId id = doc->layers().at(0).id();
            Bitmap& pixels = static_cast<RasterLayer&>(doc->layers().at(0)).bitmap();
            CloneStroke s(pixels, {BrushShape::Circle, 16, 16, 5}, QPoint(13, -9));
            s.addPoint({QPointF(10, 30)});
            s.addPoint({QPointF(80, 50)});
            const Bitmap after = pixels;
            ASSERT_FALSE(after == original) << int(f) << " " << alpha;
            ASSERT_TRUE(StrokeCommand::push(*doc, id, s, QStringLiteral("Clone")));
            ASSERT_TRUE(doc->undoStore().undo());
            EXPECT_TRUE(static_cast<RasterLayer&>(doc->layers().at(0)).bitmap() == original)
                << int(f) << " " << alpha;
            ASSERT_TRUE(doc->undoStore().redo());
            EXPECT_TRUE(static_cast<RasterLayer&>(doc->layers().at(0)).bitmap() == after)
                << int(f) << " " << alpha;
        }
}
