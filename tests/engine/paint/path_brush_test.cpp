#include "engine/paint/path_brush.h"

#include "engine/document/document.h"
#include "engine/document/polyline_layer.h"
#include "engine/document/raster_layer.h"

#include <gtest/gtest.h>

using namespace kestrova;

namespace {

Layer& addPath(Document& doc, int index, const QVector<QPointF>& points, bool closed, bool selected) {
    auto path = std::make_unique<PolylineLayer>();
    path->style().isPath = true;
    path->style().closed = closed;
    path->setCanvasPoints(points);
    Layer& layer = doc.layers().insert(index, std::move(path));
    doc.layers().setSelected(doc.layers().indexOf(layer.id()), selected);
    return layer;
}

Bitmap white(int w, int h) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    b.fill(Qt::white);
    return b;
}

// A 1-px square brush: a dab centred on a pixel paints exactly that pixel.
BrushParams pencil() {
    BrushParams p;
    p.shape = BrushShape::Rectangle;
    p.width = p.height = 1;
    p.colour = QColor(220, 30, 60);
    return p;
}

bool painted(const Bitmap& b, int x, int y) {
    return b.constRow(y)[3 * x + 1] < 150; // green falls from 255 towards 30
}

} // namespace

// Two selected paths above an image layer: both are painted onto it, one undo step each, the
// closed one returning to its first point. The layer's 240 × 160 pixels fill a 120 × 80 box at
// (20, 10), so canvas points map to (x − 20) × 2, (y − 10) × 2, rounded half to even.
// Unselected paths and the layers below are left alone.
TEST(BrushAlongPaths, PaintsEverySelectedPathOntoTheImageLayerBelow) {
    auto doc = Document::fromBitmap(white(200, 150));
    const Bitmap background = static_cast<RasterLayer&>(doc->layers().at(0)).bitmap();
    auto image = std::make_unique<RasterLayer>(white(240, 160), 20, 10);
    image->properties().width = 120;
    image->properties().height = 80;
    const LayerId imageId = doc->layers().append(std::move(image)).id();
    // Open: from x 26.25 → 12.5 → 12 (half to even), to 60 → 80, at y 30 → 40.
    addPath(*doc, 2, {{26.25, 30}, {60, 30}}, false, true);
    // Closed: (30, 50) (70, 50) (30, 70) → (20, 80) (100, 80) (20, 120), back up to (20, 80).
    addPath(*doc, 3, {{30, 50}, {70, 50}, {30, 70}}, true, true);
    addPath(*doc, 4, {{100, 40}, {120, 40}}, false, false); // not selected
    doc->layers().setSelected(0, true);
    doc->layers().setCurrentIndex(4);

    EXPECT_EQ(brushAlongPaths(*doc, pencil(), nullptr, QStringLiteral("Brush")), imageId);
    EXPECT_EQ(doc->layers().currentIndex(), 1);
    EXPECT_EQ(doc->layers().selectedIndexes(), std::vector<int>{1});
    EXPECT_EQ(doc->undoStore().undoCount(), 2);
    const Bitmap& b = static_cast<RasterLayer&>(doc->layers().at(1)).bitmap();
    EXPECT_FALSE(painted(b, 11, 40));
    EXPECT_TRUE(painted(b, 12, 40));
    EXPECT_TRUE(painted(b, 80, 40));
    EXPECT_FALSE(painted(b, 81, 40));
    EXPECT_FALSE(painted(b, 50, 39));
    EXPECT_TRUE(painted(b, 60, 80));  // first segment
    EXPECT_TRUE(painted(b, 60, 100)); // the diagonal
    EXPECT_TRUE(painted(b, 20, 100)); // only the closing segment passes here
    EXPECT_FALSE(painted(b, 21, 100));
    EXPECT_FALSE(painted(b, 180, 60)); // the unselected path: (100 − 20) × 2, (40 − 10) × 2
    EXPECT_TRUE(static_cast<RasterLayer&>(doc->layers().at(0)).bitmap() == background);
    ASSERT_TRUE(doc->undoStore().undo());
    ASSERT_TRUE(doc->undoStore().undo());
    EXPECT_TRUE(static_cast<RasterLayer&>(doc->layers().at(1)).bitmap() == white(240, 160));
}

// A selected path below every image layer paints nothing and leaves the current layer alone;
// so do no selected paths at all.
TEST(BrushAlongPaths, NothingWithoutAnImageLayerBelowAPath) {
    auto doc = Document::fromBitmap(white(100, 80));
    addPath(*doc, 0, {{10, 10}, {90, 70}}, false, true);
    addPath(*doc, 2, {{10, 70}, {90, 10}}, true, false);
    doc->layers().setCurrentIndex(2);
    const Bitmap before = static_cast<RasterLayer&>(doc->layers().at(1)).bitmap();
    EXPECT_EQ(brushAlongPaths(*doc, pencil(), nullptr, QStringLiteral("Brush")), 0u);
    EXPECT_EQ(doc->layers().currentIndex(), 2);
    EXPECT_EQ(doc->undoStore().undoCount(), 0);
    EXPECT_FALSE(doc->isModified());
    EXPECT_TRUE(static_cast<RasterLayer&>(doc->layers().at(1)).bitmap().sharesWith(before));
}
