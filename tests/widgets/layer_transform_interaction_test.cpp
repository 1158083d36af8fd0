// The layer interaction of the variant view: the resize arithmetic against hand-worked boxes, and
// real mouse drags on a view that move, resize and rotate a layer as one undo step each.
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "widgets/interactions/layer_transform_interaction.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace kestrova;

TEST(LayerTransform, ResizeBoxKeepsTheOppositeSideAndTheAspect) {
    const QRectF box(100, 50, 200, 100); // aspect 2
    const struct {
        BoxHit hit;
        QPointF delta;
        double aspect;
        QRectF expected;
    } cases[] = {
        {BoxHit::Right, {40, 99}, 0, {100, 50, 240, 100}},          // an edge grip ignores the other axis
        {BoxHit::Left, {-30, 0}, 0, {70, 50, 230, 100}},
        {BoxHit::Top, {0, 20}, 0, {100, 70, 200, 80}},
        {BoxHit::BottomRight, {20, 10}, 0, {100, 50, 220, 110}},
        {BoxHit::TopLeft, {500, 500}, 0, {299, 149, 1, 1}},         // never below one pixel
        {BoxHit::BottomRight, {100, 0}, 2, {100, 50, 300, 150}},    // width leads: 300 wide, 150 high
        {BoxHit::BottomRight, {0, 100}, 2, {100, 50, 400, 200}},    // height leads: 200 high, 400 wide
        {BoxHit::TopLeft, {-100, 0}, 2, {0, 0, 300, 150}},          // keeps the bottom-right corner
        {BoxHit::Right, {100, 0}, 2, {100, 25, 300, 150}},          // an edge keeps the centre line
        {BoxHit::Bottom, {0, 50}, 2, {50, 50, 300, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.hit));
        const QRectF r = resizeBox(box, c.hit, c.delta, c.aspect);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
    }
    EXPECT_EQ(snapToGrid(14, 10), 10);
    EXPECT_EQ(snapToGrid(15, 10), 20);
    EXPECT_EQ(snapToGrid(-6, 10), -10);
    EXPECT_EQ(snapToGrid(7.5, 0), 7.5);
}

namespace {

struct Fixture {
    VariantView view;
    LayerId id;
    explicit Fixture(std::unique_ptr<Document> doc) : view(std::move(doc)) {
        view.resize(620, 420);
        view.show();
        QApplication::processEvents();
        view.setZoom(1.0);
        view.scrollTo(QPointF(0, 0));
        view.setMouseInteractGeneral({});
        view.setMouseInteractLayers(MouseInteractLayerItem::MoveLayers | MouseInteractLayerItem::ResizeLayers |
                                    MouseInteractLayerItem::RotateLayers);
        id = view.document().layers().at(1).id();
    }
    LayerProperties& props() { return view.document().layers().byId(id)->properties(); }
    QPointF at(QPointF canvas) const { return view.geometry().canvasToView(canvas); }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = {}) {
        QWidget* vp = view.viewport();
        QMouseEvent press(QEvent::MouseButtonPress, from, vp->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &press);
        for (int i = 1; i <= 4; ++i) {
            const QPointF p = from + (to - from) * i / 4.0;
            QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, mods);
            QApplication::sendEvent(vp, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, to, vp->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, mods);
        QApplication::sendEvent(vp, &release);
    }
};

std::unique_ptr<Document> photoWithLayer() {
    Bitmap bg(400, 300, PixelFormat::Rgb24);
    bg.fill(QColor(30, 90, 160));
    auto doc = Document::fromBitmap(std::move(bg));
    Bitmap top(120, 60, PixelFormat::Rgb24);
    top.fill(QColor(220, 40, 10));
    doc->layers().append(std::make_unique<RasterLayer>(std::move(top), 50, 40));
    return doc;
}

} // namespace

TEST(LayerTransform, DragsMoveResizeAndRotateAsOneUndoStepEach) {
    Fixture f(photoWithLayer());
    const LayerProperties start = f.props();
    UndoStore& undo = f.view.document().undoStore();

    // Move: click inside the layer and drag 33 × 17 pixels; the layer is selected and current.
    f.drag(f.at({80, 60}), f.at({113, 77}));
    EXPECT_EQ(f.props().posX, 83);
    EXPECT_EQ(f.props().posY, 57);
    EXPECT_TRUE(f.view.document().layers().isSelected(1));
    ASSERT_EQ(undo.undoCount(), 1);
    EXPECT_EQ(undo.undoCaption(0), "Move Layer");
    EXPECT_TRUE(f.view.document().isModified());

    // Resize from the bottom-right grip with the view's aspect lock: 120 × 60 keeps 2 : 1.
    f.view.setLayersResizeAspectRatio(true);
    f.drag(f.at({83 + 120, 57 + 60}), f.at({83 + 180, 57 + 60}));
    EXPECT_EQ(f.props().width, 180);
    EXPECT_EQ(f.props().height, 90);
    EXPECT_EQ(f.props().posX, 83);

    // Snapping: a move lands the layer's corner on the 25-pixel grid.
    f.view.setLayersResizeAspectRatio(false);
    f.view.setLayersSnap(true, 25);
    f.drag(f.at({120, 90}), f.at({131, 96}));
    EXPECT_EQ(f.props().posX, 100);
    EXPECT_EQ(f.props().posY, 75);
    f.view.setLayersSnap(false, 25);

    // Rotate with the round grip above the box: a quarter turn to the right of the centre.
    const QPointF c = f.props().rect().center();
    const QPointF grip = f.at({c.x(), f.props().posY}) + QPointF(0, -24);
    const double reach = c.y() - f.props().posY + 24;
    f.drag(grip, f.at(c) + QPointF(reach, 0));
    EXPECT_NEAR(f.props().rotation, -90, 0.5);
    ASSERT_EQ(undo.undoCount(), 4);
    EXPECT_EQ(undo.undoCaption(0), "Rotate Layer");

    // Undo walks back through every step to the start, redo forward again.
    while (undo.canUndo())
        undo.undo();
    EXPECT_EQ(f.props(), start);
    undo.redo();
    EXPECT_EQ(f.props().posX, 83);
}

TEST(LayerTransform, LockedLayersAndTheBackgroundStayPutAndAClickElsewhereDeselects) {
    Fixture f(photoWithLayer());
    f.props().locked = true;
    f.drag(f.at({80, 60}), f.at({150, 120}));
    EXPECT_EQ(f.props().posX, 50);
    EXPECT_EQ(f.view.document().undoStore().undoCount(), 0);
    // The background is selected by a click but never moved.
    f.drag(f.at({300, 250}), f.at({320, 260}));
    EXPECT_EQ(f.view.document().layers().currentIndex(), 0);
    EXPECT_EQ(f.view.document().layers().at(0).properties().posX, 0);
    EXPECT_EQ(f.view.document().undoStore().undoCount(), 0);
    // Without move in the view's items a drag only selects.
    f.props().locked = false;
    f.view.setMouseInteractLayers(MouseInteractLayerItem::ResizeLayers);
    f.drag(f.at({80, 60}), f.at({150, 120}));
    EXPECT_EQ(f.view.document().layers().currentIndex(), 1);
    EXPECT_EQ(f.props().posX, 50);
}
