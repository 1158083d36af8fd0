// The Layer menu's operations on a document: what each does to layers and pixels, and that one
// undo step puts the stack back exactly.
#include "engine/document/document.h"
#include "engine/document/ops/layer_ops.h"
#include "engine/document/polyline_layer.h"
#include "engine/document/raster_layer.h"
#include "engine/document/shape_layer.h"
#include "engine/document/shape_library.h"
#include "engine/document/text_layer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kestrova;
using namespace kestrova::layerops;

namespace {

using Rgb = std::array<int, 3>;

// A w × h Rgb24 bitmap whose pixels differ (for sizes up to 6 × 8; beyond, they repeat rarely):
// r = 40x + 7, g = 30y + 11, b = 5(x + y) + 100, each modulo 256.
Rgb distinctColour(int x, int y) {
    // For (2, 3) this gives (87, 101, 125). Below x = 6 and y = 8 no channel wraps, since 40·5 + 7
    // = 207 and 30·7 + 11 = 221, so each pixel of a small bitmap names its own source coordinates.
    return {(40 * x + 7) % 256, (30 * y + 11) % 256, (5 * (x + y) + 100) % 256};
}

// Writes channel k of pixel x at byte 3x + k, the packed Rgb24 order that pixel reads back, so a
// moved pixel can be traced to its origin through distinctColour.
Bitmap distinctBitmap(int w, int h) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = distinctColour(x, y);
            for (int k = 0; k < 3; ++k)
                b.row(y)[3 * x + k] = std::uint8_t(c[size_t(k)]);
        }
    return b;
}

// Returns the three bytes in the order distinctBitmap writes them, so results compare directly
// with distinctColour.
Rgb pixel(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.constRow(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// Reads the alpha plane with no hasAlpha check, unlike a fallback to 255, so it is meant for
// bitmaps that carry alpha.
int alphaAt(const Bitmap& b, int x, int y) {
    return b.alphaView().row(y)[x];
}

// The background, layer 0, holds distinctBitmap(w, h), so later checks can name any canvas pixel
// by distinctColour.
std::unique_ptr<Document> documentWith(int w, int h) {
    return Document::fromBitmap(distinctBitmap(w, h));
}

// Appends at the top of the stack. With only the background below, the first added layer is index
// 1.
Layer& addRaster(Document& doc, Bitmap bitmap, double x, double y) {
    auto layer = std::make_unique<RasterLayer>(std::move(bitmap), x, y);
    return doc.layers().append(std::move(layer));
}

// A fill opacity of 1 makes the shape cover its rect when it is drawn or rasterised.
Layer& addShape(Document& doc, QRectF rect) {
    auto layer = std::make_unique<ShapeLayer>();
    layer->properties().setRect(rect);
    layer->style().fill.opacity = 1;
    return doc.layers().append(std::move(layer));
}

// The text "Ab" gives the layer visible content.
Layer& addText(Document& doc, QRectF rect) {
    auto layer = std::make_unique<TextLayer>();
    layer->properties().setRect(rect);
    layer->style().text = "Ab";
    return doc.layers().append(std::move(layer));
}

// Clearing first makes the listed indexes the whole selection. An empty list leaves nothing
// selected.
void selectOnly(Document& doc, std::initializer_list<int> indexes) {
    doc.layers().deselectAll();
    for (int i : indexes)
        doc.layers().setSelected(i, true);
}

// Same layers (identity, properties, content) in the same order, same current and selection.
void expectSameStack(const LayerStack& a, const LayerStack& b) {
    // Asserting the count first stops the loop from indexing past the shorter stack.
    ASSERT_EQ(a.count(), b.count());
    for (int i = 0; i < a.count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.at(i).id(), b.at(i).id());
        EXPECT_EQ(a.at(i).properties(), b.at(i).properties());
        EXPECT_TRUE(a.at(i).sameContent(b.at(i)));
    }
    EXPECT_EQ(a.currentIndex(), b.currentIndex());
    EXPECT_EQ(a.selectedIndexes(), b.selectedIndexes());
}

} // namespace

// Vector and text layers toggle their Flip property by the menu's rules.
TEST(LayerOps, FlipOfVectorLayersTogglesTheFlipProperty) {
    // FlipDir is the property state and FlipDirection the menu command. Flipping in the axis
    // already set clears it to None; any other state becomes the commanded axis.
    struct Case {
        bool text;
        FlipDir before;
        FlipDirection direction;
        FlipDir after;
    } cases[] = {
        {true, FlipDir::Horizontal, FlipDirection::Horizontal, FlipDir::None},
        {true, FlipDir::None, FlipDirection::Horizontal, FlipDir::Horizontal},
        {true, FlipDir::Vertical, FlipDirection::Horizontal, FlipDir::Horizontal},
        {false, FlipDir::Vertical, FlipDirection::Vertical, FlipDir::None},
        {false, FlipDir::Horizontal, FlipDirection::Vertical, FlipDir::Vertical},
        {false, FlipDir::None, FlipDirection::Vertical, FlipDir::Vertical},
    };
    for (const Case& c : cases) {
        // The pointer difference gives the case's position in the table for failure messages.
        SCOPED_TRACE(int(&c - cases));
        auto doc = documentWith(8, 6);
        // A fresh document per case keeps one case's flip from carrying into the next. The layer
        // lands at index 1, above the background.
        Layer& layer = c.text ? addText(*doc, {1, 1, 5, 4}) : addShape(*doc, {1, 1, 5, 4});
        layer.properties().flip = c.before;
        selectOnly(*doc, {1});
        ASSERT_TRUE(flipSelected(*doc, c.direction, "Flip"));
        EXPECT_EQ(doc->layers().at(1).properties().flip, c.after);
        // Index 0 is the newest step, which carries the caption passed to flipSelected.
        EXPECT_EQ(doc->undoStore().undoCaption(0), "Flip");
    }
}

// An image layer's pixels are mirrored; a turned one has its turn put into the pixels first.
TEST(LayerOps, FlipOfImageLayerMirrorsPixelsAfterFixingRotation) {
    // A 3 × 2 bitmap keeps every pixel distinct, so any misplaced pixel shows.
    const int w = 3, h = 2;
    auto doc = documentWith(10, 10);
    addRaster(*doc, distinctBitmap(w, h), 4, 4);
    selectOnly(*doc, {1});
    ASSERT_TRUE(flipSelected(*doc, FlipDirection::Horizontal, "Horizontal Flip"));
    const auto& flat = static_cast<const RasterLayer&>(doc->layers().at(1)).bitmap();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(pixel(flat, x, y), distinctColour(w - 1 - x, y)) << x << "," << y;
    // The mirror goes into the pixels, so the Flip property stays None.
    EXPECT_EQ(doc->layers().at(1).properties().flip, FlipDir::None);

    // Turned +90° (counter-clockwise): turned(x', y') = old(w−1−y', x'); then mirrored
    // horizontally: final(x, y) = old(w−1−y, h−1−x). The box turns around its centre.
    auto turned = documentWith(10, 10);
    Layer& layer = addRaster(*turned, distinctBitmap(w, h), 4, 4);
    // The +90° turn must go into the pixels before the mirror. Otherwise the result would be
    // old(w−1−x, y) in a 3 × 2 box.
    layer.properties().rotation = 90;
    selectOnly(*turned, {1});
    ASSERT_TRUE(flipSelected(*turned, FlipDirection::Horizontal, "Horizontal Flip"));
    const auto& result = static_cast<const RasterLayer&>(turned->layers().at(1));
    // The turn swaps the sides, giving a bitmap 2 wide and 3 tall.
    ASSERT_EQ(result.bitmap().size(), QSize(h, w));
    EXPECT_EQ(result.properties().rotation, 0);
    // The old box (4, 4, 3, 2) has its centre at (5.5, 5). A 2 × 3 box around that centre starts
    // at (4.5, 3.5).
    EXPECT_EQ(result.properties().rect(), QRectF(4.5, 3.5, 2, 3));
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x)
            EXPECT_EQ(pixel(result.bitmap(), x, y), distinctColour(w - 1 - y, h - 1 - x)) << x << "," << y;
}

// "Rotate Right" turns the selected background's pixels clockwise and the canvas with them;
// a selected shape's angle drops by 90; a locked layer stays as it is.
TEST(LayerOps, RotateRightTurnsBackgroundPixelsAndLayerAngles) {
    const int w = 3, h = 2;
    // The canvas is as large as the background, so turning the background must also turn the
    // canvas.
    auto doc = documentWith(w, h);
    addShape(*doc, {0, 0, 2, 1});
    addShape(*doc, {0, 0, 2, 1}).properties().locked = true;
    // The background and both shapes are selected. The locked shape at index 2 must be skipped.
    selectOnly(*doc, {0, 1, 2});
    ASSERT_TRUE(rotateSelected90(*doc, true, "Rotate Right"));
    // The 3 × 2 canvas becomes 2 × 3.
    ASSERT_EQ(doc->canvasSize(), QSize(h, w));
    // Clockwise: new(x', y') = old(y', h−1−x').
    const Bitmap& b = doc->background()->bitmap();
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x)
            EXPECT_EQ(pixel(b, x, y), distinctColour(y, h - 1 - x)) << x << "," << y;
    EXPECT_EQ(doc->layers().at(1).properties().rotation, -90);
    EXPECT_EQ(doc->layers().at(2).properties().rotation, 0);

    // Rotate Left on the same selection must undo both changes. Comparing with a freshly built
    // bitmap checks that the two quarter turns lose no pixel.
    ASSERT_TRUE(rotateSelected90(*doc, false, "Rotate Left"));
    EXPECT_EQ(doc->layers().at(1).properties().rotation, 0);
    EXPECT_EQ(doc->background()->bitmap(), distinctBitmap(w, h));
}

// Operations without a layer to work on record nothing.
TEST(LayerOps, NothingToDoRecordsNoStep) {
    auto doc = documentWith(6, 4);
    // Only these two layers get selected, and neither can be changed: one is locked, the other is
    // zero wide.
    Layer& locked = addShape(*doc, {0, 0, 3, 3});
    locked.properties().locked = true;
    addShape(*doc, {0, 0, 0, 3}); // no width
    selectOnly(*doc, {1, 2});
    EXPECT_FALSE(flipSelected(*doc, FlipDirection::Horizontal, "x"));
    EXPECT_FALSE(rotateSelected90(*doc, true, "x"));
    EXPECT_FALSE(addMasks(*doc, MaskKind::Empty, {}, "x"));
    EXPECT_FALSE(changePosition(*doc, 3, 3, "x"));
    EXPECT_FALSE(arrangeSelected(*doc, Arrange::SendToBack, "x"));
    // With nothing selected, Crop To Selected Layers has no box to crop to.
    selectOnly(*doc, {});
    EXPECT_FALSE(cropCanvasToLayers(*doc, true, "x"));
    // A false return must also leave no undo step and the document unmodified.
    EXPECT_EQ(doc->undoStore().undoCount(), 0);
    EXPECT_FALSE(doc->isModified());
}

// Two selected layers get an empty mask each, directly above them, each pair in its own group.
TEST(LayerOps, EmptyMasksGoAboveEachLayerWithTheirOwnGroup) {
    auto doc = documentWith(40, 40);
    const LayerId a = addRaster(*doc, distinctBitmap(7, 5), 3, 2).id();
    const LayerId b = addShape(*doc, {10, 12, 9, 4}).id();
    selectOnly(*doc, {1, 2});
    // Each mask goes directly above its layer, so the layers shift to 1 and 3 and the masks sit at
    // 2 and 4.
    ASSERT_TRUE(
        addMasks(*doc, MaskKind::Empty, {"Mask for underlying layer", "", "", false}, "Add empty mask"));
    const LayerStack& layers = doc->layers();
    ASSERT_EQ(layers.count(), 5);
    EXPECT_EQ(layers.indexOf(a), 1);
    EXPECT_EQ(layers.indexOf(b), 3);
    for (int under : {1, 3}) {
        SCOPED_TRACE(under);
        const auto& mask = static_cast<const RasterLayer&>(layers.at(under + 1));
        const LayerProperties& p = mask.properties();
        EXPECT_TRUE(p.isMask);
        EXPECT_FALSE(p.visible);
        // The expected name is the given text with one trailing space.
        EXPECT_EQ(p.name, "Mask for underlying layer ");
        EXPECT_EQ(p.rect(), layers.at(under).properties().rect());
        EXPECT_EQ(p.groupIndex, layers.at(under).properties().groupIndex);
        ASSERT_EQ(mask.bitmap().format(), PixelFormat::Gray8);
        // A value of 255 is white, which, as the compositor treats masks, hides nothing. The empty
        // mask leaves its layer fully shown.
        EXPECT_EQ(mask.bitmap().constRow(mask.bitmap().height() - 1)[mask.bitmap().width() - 1], 255);
    }
    // From the top down: the upper pair was made first.
    EXPECT_EQ(layers.at(3).properties().groupIndex, 1000);
    EXPECT_EQ(layers.at(1).properties().groupIndex, 1001);
    // The selection follows the original layers to their new indexes rather than moving to the
    // masks.
    EXPECT_EQ(layers.selectedIndexes(), (std::vector<int>{1, 3}));
    EXPECT_EQ(doc->undoStore().undoCaption(0), "Add empty mask");
}

// Merge All with a mask as layer 1 keeps the mask's effect: the mask value becomes the merged
// background's alpha, its colour stays.
TEST(LayerOps, MergeAllKeepsMaskOfBackground) {
    // A 3 × 1 background makes each mask value one checked pixel: 64 partial, 255 shown, 0 hidden.
    auto doc = documentWith(3, 1);
    Bitmap grey(3, 1, PixelFormat::Gray8);
    grey.row(0)[0] = 64;
    grey.row(0)[1] = 255;
    grey.row(0)[2] = 0;
    addRaster(*doc, grey, 0, 0);
    setLayerAsMask(*doc, 1, true, "Mask");
    // This layer is selected but hidden, so the merge must still run and must drop it.
    addShape(*doc, {0, 0, 1, 1}).properties().visible = false; // hidden: leaves no trace
    selectOnly(*doc, {2});
    ASSERT_TRUE(mergeAllLayers(*doc, "Merge All Layers"));
    ASSERT_EQ(doc->layers().count(), 1);
    const Bitmap& merged = doc->background()->bitmap();
    ASSERT_TRUE(merged.hasAlpha());
    // The tolerance of 1 allows rounding in the alpha path.
    EXPECT_NEAR(alphaAt(merged, 0, 0), 64, 1);
    EXPECT_EQ(alphaAt(merged, 1, 0), 255);
    EXPECT_EQ(alphaAt(merged, 2, 0), 0);
    for (int k = 0; k < 3; ++k) {
        // The colour under alpha 64 may round by up to 2 per channel. The fully shown pixel must
        // be exact.
        EXPECT_NEAR(pixel(merged, 0, 0)[size_t(k)], distinctColour(0, 0)[size_t(k)], 2);
        EXPECT_EQ(pixel(merged, 1, 0)[size_t(k)], distinctColour(1, 0)[size_t(k)]);
    }
    // The merged layer becomes the locked background, with current index 0 and no selection.
    EXPECT_TRUE(doc->background()->properties().locked);
    EXPECT_EQ(doc->layers().currentIndex(), 0);
    EXPECT_TRUE(doc->layers().selectedIndexes().empty());
}

// The transparent border goes; what is left stays at its place on the canvas.
TEST(LayerOps, CropTransparentBorderKeepsContentInPlace) {
    auto doc = documentWith(40, 40);
    Bitmap b = distinctBitmap(6, 5);
    // All transparent except the 2 × 2 block at x 3–4, y 1–2, with alpha 200.
    b.ensureAlpha(0);
    for (int y = 1; y <= 2; ++y)
        for (int x = 3; x <= 4; ++x)
            b.alphaView().row(y)[x] = 200;
    addRaster(*doc, b, 10, 20);
    selectOnly(*doc, {1});
    ASSERT_TRUE(cropTransparentBorders(*doc, "Crop Transparent Border"));
    const auto& layer = static_cast<const RasterLayer&>(doc->layers().at(1));
    // The block's offset (3, 1) plus the layer position (10, 20) gives (13, 21), so the content
    // keeps its canvas place.
    EXPECT_EQ(layer.properties().rect(), QRectF(13, 21, 2, 2));
    ASSERT_EQ(layer.bitmap().size(), QSize(2, 2));
    // Cropped pixel (0, 0) is source pixel (3, 1).
    EXPECT_EQ(pixel(layer.bitmap(), 0, 0), distinctColour(3, 1));
    EXPECT_EQ(pixel(layer.bitmap(), 1, 1), distinctColour(4, 2));
    // Nothing more to cut: no second step.
    EXPECT_FALSE(cropTransparentBorders(*doc, "Crop Transparent Border"));
}

// Rounded corners clear the corner pixels and leave the middle of each side alone.
TEST(LayerOps, RoundCornersClearCornersOnly) {
    auto doc = documentWith(40, 40);
    addRaster(*doc, distinctBitmap(20, 10), 0, 0);
    selectOnly(*doc, {1});
    // A value of 100 turns the corners into an ellipse spanning the whole 20 × 10 layer.
    ASSERT_TRUE(roundCorners(*doc, 100, "Round Corners")); // an ellipse of the full size
    const Bitmap& b = static_cast<const RasterLayer&>(doc->layers().at(1)).bitmap();
    EXPECT_EQ(alphaAt(b, 0, 0), 0);
    EXPECT_EQ(alphaAt(b, 19, 9), 0);
    EXPECT_EQ(alphaAt(b, 10, 5), 255);
    // (10, 1) is just inside the ellipse's top edge, where antialiasing may lower alpha a little
    // but not below 200.
    EXPECT_GT(alphaAt(b, 10, 1), 200);
    EXPECT_EQ(pixel(b, 10, 5), distinctColour(10, 5));
    // The rejected strings show that parseRoundingValue refuses 101, negatives, words, empty text
    // and decimals. The accepted " 10 " shows it trims spaces.
    for (const char* bad : {"101", "-1", "ten", "", "5.5"})
        EXPECT_FALSE(parseRoundingValue(bad)) << bad;
    EXPECT_EQ(parseRoundingValue(" 10 "), 10);
}

// Arrangement moves the selected layers above the background and keeps their own order.
TEST(LayerOps, ArrangeKeepsBackgroundAndOrder) {
    struct Case {
        Arrange how;
        const char* expected;
    } cases[] = {{Arrange::BringToFront, "ACBD"},
                 {Arrange::SendToBack, "BDAC"},
                 {Arrange::BringForward, "ACBD"},
                 {Arrange::SendBackward, "BADC"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto doc = documentWith(10, 10);
        // Shapes A–D land at indexes 1–4.
        for (const char* name : {"A", "B", "C", "D"})
            addShape(*doc, {0, 0, 2, 2}).properties().name = name;
        // The selection is the background, B and D. The background must stay at index 0 while B
        // and D move.
        selectOnly(*doc, {0, 2, 4});
        ASSERT_TRUE(arrangeSelected(*doc, c.how, "Arrange"));
        QString order;
        // Starting at 1 skips the background, leaving only the four names in stack order.
        for (int i = 1; i < doc->layers().count(); ++i)
            order += doc->layers().at(i).properties().name;
        // Worked orders from ABCD: to front gives ACBD. To back gives BDAC, just above the
        // background. Forward moves B over C while D is already on top, giving ACBD. Backward
        // moves B under A and D under C, giving BADC.
        EXPECT_EQ(order, c.expected);
        EXPECT_EQ(doc->layers().at(0).kind(), LayerKind::Image);
    }
}

// Reveal All grows the canvas to a layer sticking out; added area is opaque white and every
// layer keeps its place in the picture.
TEST(LayerOps, RevealAllGrowsCanvasAroundLayers) {
    auto doc = documentWith(20, 10);
    // This shape sticks out by 5 on the left and 3 at the top.
    addShape(*doc, {-5, -3, 10, 10});
    addShape(*doc, {4, 4, 2, 2});
    ASSERT_TRUE(cropCanvasToLayers(*doc, false, "Reveal All"));
    // Width 20 + 5 = 25 and height 10 + 3 = 13. Every layer shifts by (5, 3).
    EXPECT_EQ(doc->canvasSize(), QSize(25, 13));
    EXPECT_EQ(doc->layers().at(1).properties().rect(), QRectF(0, 0, 10, 10));
    EXPECT_EQ(doc->layers().at(2).properties().rect(), QRectF(9, 7, 2, 2));
    const Bitmap& b = doc->background()->bitmap();
    // Old background (0, 0) now sits at (5, 3), and old (19, 9) at (24, 12).
    EXPECT_EQ(pixel(b, 5, 3), distinctColour(0, 0));
    EXPECT_EQ(pixel(b, 24, 12), distinctColour(19, 9));
    EXPECT_EQ(pixel(b, 0, 0), (Rgb{255, 255, 255}));

    selectOnly(*doc, {2});
    // The selected shape at (9, 7) in the grown canvas covers original pixel (4, 4), which becomes
    // the new (0, 0).
    ASSERT_TRUE(cropCanvasToLayers(*doc, true, "Crop To Selected Layers"));
    EXPECT_EQ(doc->canvasSize(), QSize(2, 2));
    EXPECT_EQ(pixel(doc->background()->bitmap(), 0, 0), distinctColour(4, 4));
}

// Merging two selected layers: one layer over their bounding box, at the lower one's place,
// with the upper blended over it (a blue of alpha 64 over red gives 191, 0, 64).
TEST(LayerOps, MergeSelectedLayersBlendsIntoOneLayer) {
    auto doc = documentWith(10, 10);
    Bitmap red(2, 1, PixelFormat::Rgb24);
    red.fill(QColor(255, 0, 0));
    Bitmap blue(2, 1, PixelFormat::Rgb24);
    blue.fill(QColor(0, 0, 255));
    blue.ensureAlpha(64);
    // Red spans x 1–2 and blue spans x 2–3 on row 1, so the bounding box is (1, 1, 3, 1).
    addRaster(*doc, red, 1, 1);
    // This unselected shape sits between the two. It must end up directly above the merged layer,
    // at index 2.
    addShape(*doc, {0, 5, 2, 2}).properties().name = "top";
    addRaster(*doc, blue, 2, 1);
    selectOnly(*doc, {1, 3});
    ASSERT_TRUE(mergeSelectedLayers(*doc, "Merge Layers"));
    ASSERT_EQ(doc->layers().count(), 3);
    EXPECT_EQ(doc->layers().at(2).properties().name, "top");
    const auto& merged = static_cast<const RasterLayer&>(doc->layers().at(1));
    EXPECT_EQ(merged.properties().rect(), QRectF(1, 1, 3, 1));
    EXPECT_EQ(doc->layers().selectedIndexes(), std::vector<int>{1});
    const Bitmap& b = merged.bitmap();
    // A per-channel tolerance of 2 allows rounding in the blend.
    auto near = [](Rgb a, Rgb e) {
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(a[k] - e[k]) > 2)
                return false;
        return true;
    };
    EXPECT_TRUE(near(pixel(b, 0, 0), {255, 0, 0}));
    EXPECT_EQ(alphaAt(b, 0, 0), 255);
    // Blue at alpha 64 over opaque red: 255·(255−64)/255 = 191 red and 64 blue, fully opaque.
    EXPECT_TRUE(near(pixel(b, 1, 0), {191, 0, 64}));
    EXPECT_EQ(alphaAt(b, 1, 0), 255);
    EXPECT_TRUE(near(pixel(b, 2, 0), {0, 0, 255}));
    // Only blue lies at x = 3, so the merged pixel keeps blue's alpha of 64.
    EXPECT_NEAR(alphaAt(b, 2, 0), 64, 1);
}

// A heart shape becomes a closed polyline covering the same pixels; a path becomes a plain
// polyline with the given look.
TEST(LayerOps, ConvertToPolylineFollowsShapeOutline) {
    auto doc = documentWith(100, 100);
    Layer& heart = addShape(*doc, {10, 10, 60, 50});
    static_cast<ShapeLayer&>(heart).style().shape = shapeIndexByName("Heart");
    // Width 0 removes the border, so the coverage count measures the fill alone.
    static_cast<ShapeLayer&>(heart).style().border.width = 0;
    auto path = std::make_unique<PolylineLayer>();
    path->setCanvasPoints({{5, 5}, {30, 40}, {50, 10}});
    path->style().isPath = true;
    path->properties().name = "Path 1";
    doc->layers().append(std::move(path));
    selectOnly(*doc, {1, 2});
    // Counts the pixels that rasterize covers with alpha above 127.
    const auto coverage = [](const Layer& layer) {
        const auto raster = RasterLayer::rasterize(layer);
        int covered = 0;
        for (int y = 0; y < raster->bitmap().height(); ++y)
            for (int x = 0; x < raster->bitmap().width(); ++x)
                covered += alphaAt(raster->bitmap(), x, y) > 127;
        return covered;
    };
    const int heartPixels = coverage(heart);
    PolylineLook look;
    look.borderColour = QColor(10, 200, 30);
    look.borderWidth = 3;
    look.closed = true;
    ASSERT_TRUE(convertSelectedToPolyline(*doc, look, "Convert to Polyline"));
    ASSERT_EQ(doc->layers().at(1).kind(), LayerKind::Polyline);
    const auto& outline = static_cast<const PolylineLayer&>(doc->layers().at(1));
    EXPECT_TRUE(outline.style().closed);
    EXPECT_EQ(outline.properties().rect(), QRectF(10, 10, 60, 50));
    // The polyline must cover the heart's pixel count to within 3%.
    EXPECT_NEAR(coverage(outline), heartPixels, heartPixels * 0.03);
    const auto& plain = static_cast<const PolylineLayer&>(doc->layers().at(2));
    EXPECT_FALSE(plain.isPath());
    EXPECT_EQ(plain.style().border.colour, QColor(10, 200, 30));
    EXPECT_TRUE(plain.style().closed);
    // The conversion drops the path's name "Path 1".
    EXPECT_TRUE(plain.properties().name.isEmpty());
    EXPECT_EQ(doc->layers().selectedIndexes(), (std::vector<int>{1, 2}));
}

// Change Position fields: filled only when every selected layer shares its position; the text
// rule of the fields.
TEST(LayerOps, CommonPositionAndPositionText) {
    auto doc = documentWith(10, 10);
    addShape(*doc, {3, 4, 2, 2});
    addShape(*doc, {3, 4, 5, 5});
    addShape(*doc, {1, 4, 2, 2});
    selectOnly(*doc, {0, 1, 2});
    // Layers 1 and 2 share the top-left (3, 4) though their sizes differ. The selected background
    // does not stop a common position here.
    EXPECT_EQ(commonPosition(*doc), QPoint(3, 4));
    selectOnly(*doc, {1, 3});
    // x = 3 and x = 1 differ, so no common position exists.
    EXPECT_FALSE(commonPosition(*doc));
    for (const char* good : {"12", " -3 ", "+7", "0"})
        EXPECT_TRUE(isPositionText(good)) << good;
    // A non-ASCII digit is refused, as are decimals, exponents and blank text.
    for (const char* bad : {"", "  ", "1.5", "1e3", "x1", "٣"})
        EXPECT_FALSE(isPositionText(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(positionValue("+12"), 12);
    EXPECT_FALSE(positionValue("--3"));
    // The move applies to layers 1 and 3, and each keeps its size.
    ASSERT_TRUE(changePosition(*doc, -2, 9, "Change Position"));
    EXPECT_EQ(doc->layers().at(3).properties().rect(), QRectF(-2, 9, 2, 2));
}

// Every operation is one undo step that puts the stack back exactly (properties, content,
// pixels, selection), and redo gives the same result again.
TEST(LayerOps, UndoRestoresTheStackExactly) {
    using Op = std::function<bool(Document&)>;
    const MaskTexts texts{"Mask for underlying layer", "This is Mask", "Sans", true};
    Bitmap maskPicture(4, 4, PixelFormat::Gray8);
    maskPicture.fill(QColor(90, 90, 90));
    // Each operation runs once on its own fresh document, built the same way in the loop below.
    const std::pair<const char*, Op> ops[] = {
        {"flip h", [](Document& d) { return flipSelected(d, FlipDirection::Horizontal, "c"); }},
        {"flip v", [](Document& d) { return flipSelected(d, FlipDirection::Vertical, "c"); }},
        {"rotate right", [](Document& d) { return rotateSelected90(d, true, "c"); }},
        {"crop border", [](Document& d) { return cropTransparentBorders(d, "c"); }},
        {"round corners", [](Document& d) { return roundCorners(d, 40, "c"); }},
        {"empty mask", [&](Document& d) { return addMasks(d, MaskKind::Empty, texts, "c"); }},
        {"gradient mask", [&](Document& d) { return addMasks(d, MaskKind::Gradient, texts, "c"); }},
        {"shape mask", [&](Document& d) { return addMasks(d, MaskKind::Shape, texts, "c"); }},
        {"text mask", [&](Document& d) { return addMasks(d, MaskKind::Text, texts, "c"); }},
        {"image mask", [&](Document& d) { return addMasks(d, MaskKind::Image, texts, "c", maskPicture); }},
        {"set as mask", [](Document& d) { return setSelectedAsMasks(d, "Mask", "c"); }},
        {"merge all", [](Document& d) { return mergeAllLayers(d, "c"); }},
        {"reveal all", [](Document& d) { return cropCanvasToLayers(d, false, "c"); }},
        {"crop to selected", [](Document& d) { return cropCanvasToLayers(d, true, "c"); }},
        {"to image", [](Document& d) { return convertSelectedToImage(d, "c"); }},
        {"rasterize all", [](Document& d) { return rasterizeLayers(d, false, "c"); }},
        {"arrange", [](Document& d) { return arrangeSelected(d, Arrange::BringToFront, "c"); }},
        {"position", [](Document& d) { return changePosition(d, 7, -1, "c"); }},
        {"to polyline", [](Document& d) { return convertSelectedToPolyline(d, {}, "c"); }},
        {"merge selected", [](Document& d) { return mergeSelectedLayers(d, "c"); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        auto doc = documentWith(12, 9);
        Bitmap picture = distinctBitmap(5, 4);
        // The picture is almost fully transparent. Its two non-zero alpha pixels give the border
        // crop something to keep.
        picture.ensureAlpha(0);
        picture.alphaView().row(1)[2] = 64;
        picture.alphaView().row(2)[3] = 255;
        Layer& image = addRaster(*doc, picture, 2, 1);
        // The 30° turn makes flips and rotations bake a rotation into the pixels first.
        image.properties().rotation = 30;
        // The text reaches x = −3, so Reveal All must grow the canvas. Its Flip property gives
        // flips a state to toggle.
        addText(*doc, {-3, 2, 8, 5}).properties().flip = FlipDir::Horizontal;
        addShape(*doc, {4, 4, 3, 6});
        addShape(*doc, {1, 1, 2, 2});
        // The background and all three added layers are selected, and current is set apart from
        // the top. Undo must restore both exactly.
        selectOnly(*doc, {0, 1, 2, 3});
        doc->layers().setCurrentIndex(2);
        // clone gives an independent snapshot, so the later operation cannot alter the stack it is
        // compared against.
        const LayerStack before = doc->layers().clone();

        ASSERT_TRUE(op(*doc));
        // Each operation must record exactly one step, so a single undo is enough to go back.
        ASSERT_EQ(doc->undoStore().undoCount(), 1);
        const LayerStack after = doc->layers().clone();
        ASSERT_TRUE(doc->undoStore().undo());
        expectSameStack(doc->layers(), before);
        ASSERT_TRUE(doc->undoStore().redo());
        // Redo must rebuild the same stack the operation made, compared with the clone taken after
        // it.
        expectSameStack(doc->layers(), after);
    }
}
