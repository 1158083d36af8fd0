// The painting tools on the real main window: cards, tool selection, strokes dragged over the
// view with the mouse, and their undo steps.
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "engine/document/polyline_layer.h"
#include "engine/document/raster_layer.h"
#include "engine/history/undo_store.h"
#include "support/window_test.h"
#include "tools/color/color_button.h"
#include "tools/painting/brush_settings.h"
#include "tools/painting/painting_tools.h"
#include "tools/tool_framework.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace kestrova;

namespace {

// Each test gets a new, shown MainWindow and the ToolFramework attached to it.
class PaintingToolsTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->show();
        tools = ToolFramework::of(*window);
    }

    // Opens a white w×h tab; processing events lets the tab finish setting up before the zoom is
    // set. Returns null if no tab was created, which every test guards with ASSERT_TRUE.
    VariantView* openBlank(int w = 400, int h = 300) {
        VariantView* v = window->CreateEditorTab("/photos/paint.png", 0, true, w, h, 1, Qt::white, 72);
        QApplication::processEvents();
        if (v)
            v->setZoom(1.0);
        return v;
    }

    // Looks a widget up by object name and returns null if there is none.
    template <typename T = QWidget> T* find(const char* name) { return window->findChild<T*>(name); }
    void click(const char* name) { QTest::mouseClick(find<QToolButton>(name), Qt::LeftButton); }
    // Sets the text directly, without key events; the card reacts to the text change alone.
    void type(const char* edit, const QString& text) { find<QLineEdit>(edit)->setText(text); }

    // Drags with the left button through canvas points (the view at 100 %).
    void drag(VariantView* view, const std::vector<QPointF>& canvas) {
        // Sends a press at the first point, a move for each later point, and a release at the
        // last. Moves report NoButton as the event's button with LeftButton held in buttons, and
        // the release carries no held buttons. A single point gives a plain click.
        QWidget* vp = view->viewport();
        auto send = [&](QEvent::Type t, const QPointF& c, Qt::MouseButtons buttons) {
            const QPointF pos = view->geometry().canvasToView(c);
            QMouseEvent e(t, pos, vp->mapToGlobal(pos), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
        };
        send(QEvent::MouseButtonPress, canvas.front(), Qt::LeftButton);
        for (size_t i = 1; i < canvas.size(); ++i)
            send(QEvent::MouseMove, canvas[i], Qt::LeftButton);
        send(QEvent::MouseButtonRelease, canvas.back(), Qt::NoButton);
    }

    // Reads one pixel of a layer, which must be a RasterLayer because of the static_cast; the
    // whole bitmap is converted to a QImage on every call.
    static QRgb pixel(VariantView* view, int x, int y, int layer = 0) {
        auto* l = static_cast<RasterLayer*>(&view->document().layers().at(layer));
        return l->bitmap().toQImage().pixel(x, y);
    }

    std::unique_ptr<MainWindow> window;
    ToolFramework* tools = nullptr;
};

} // namespace

// Checks how the brush card arms the view, how one drag becomes one undo step, and the exact
// blended colour.
TEST_F(PaintingToolsTest, BrushStrokePaintsTheCurrentLayerAsOneUndoStep) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    // Snapshot of the background, compared with the result after undo.
    const QImage before = static_cast<RasterLayer*>(&view->document().layers().at(0))->bitmap().toQImage();
    click("btnBrushTool");
    EXPECT_TRUE(find<QToolButton>("btnBrushTool")->isChecked());
    EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral(MouseInteractItem::BrushTool));
    EXPECT_EQ(view->popupMenus(), ViewMode::Editing | ViewMode::Selection);
    EXPECT_TRUE(view->autoCursors());
    EXPECT_EQ(find<QStackedWidget>("pcControls")->currentWidget()->objectName(), "TabCardBrushTool");

    find<QComboBox>("cmbBrushType")->setCurrentIndex(BrushTypeSolid);
    find<QComboBox>("_cmbBrushShape")->setCurrentIndex(0); // Circle
    find<ColorButton>("btnBrushSolidColor")->setSelectedColor(QColor(200, 40, 10));
    // The signal is emitted as well as the colour being set, so that the card takes up the new
    // colour.
    emit find<ColorButton>("btnBrushSolidColor")->colorChanged(QColor(200, 40, 10));
    type("edtBrushWidth", "30");
    type("edtBrushHeight", "30");
    type("edtBrushFeather", "0");
    type("edtBrushTransparency", "50"); // 127.5 → 128 of 255
    EXPECT_EQ(view->paintTools().brush.width, 30);
    EXPECT_EQ(view->paintTools().brush.opacity, 50);

    const int steps = view->document().undoStore().undoCount();
    // The stroke runs from x 100 to 220 along y 100 with a round tip 30 across, so it covers rows
    // 85 to 115.
    drag(view, {{100, 100}, {160, 100}, {220, 100}});
    EXPECT_EQ(view->document().undoStore().undoCount(), steps + 1);
    EXPECT_TRUE(view->document().isModified());
    // White under red at 128/255: each channel 255 + (c − 255) × 128 / 255.
    const QRgb mid = pixel(view, 160, 100);
    // Worked values: red 255 − 55 × 128/255 ≈ 227.4, green 255 − 215 × 128/255 ≈ 147.1, and blue
    // 255 − 245 × 128/255 ≈ 132.
    EXPECT_NEAR(qRed(mid), 228, 1);
    EXPECT_NEAR(qGreen(mid), 148, 1);
    EXPECT_NEAR(qBlue(mid), 132, 1);
    EXPECT_EQ(pixel(view, 160, 130), qRgb(255, 255, 255)); // beyond the radius of 15
    // x 60 is 40 left of where the stroke starts, well outside the 15 radius.
    EXPECT_EQ(pixel(view, 60, 100), qRgb(255, 255, 255));

    window->action("ActionUndo")->trigger();
    QApplication::processEvents();
    // Undo restores the bitmap byte for byte.
    EXPECT_EQ(static_cast<RasterLayer*>(&view->document().layers().at(0))->bitmap().toQImage(), before);
    // Undo keeps the tool: the next stroke follows at once.
    EXPECT_TRUE(find<QToolButton>("btnBrushTool")->isChecked());
}

// The pencil shares the brush tool's interaction but forces full opacity and the Normal operation.
TEST_F(PaintingToolsTest, PencilPaintsOpaqueWhateverTheBrushCardSays) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    click("btnBrushTool");
    // The brush card is set to 30 % and Mul first, so that the pencil is seen to ignore both.
    type("edtBrushTransparency", "30");
    find<QComboBox>("cmbBrushOperation")->setCurrentIndex(4); // Mul
    click("btnPencilTool");
    EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral(MouseInteractItem::BrushTool));
    type("edtPencilSize", "5");
    find<ColorButton>("btnPencilColor")->setSelectedColor(QColor(20, 90, 230));
    emit find<ColorButton>("btnPencilColor")->colorChanged(QColor(20, 90, 230));
    // The half-pixel points put the 5-pixel square on pixel centres, covering rows 48 to 52, so
    // row 54 stays white.
    drag(view, {{50.5, 50.5}, {90.5, 50.5}});
    EXPECT_EQ(pixel(view, 70, 50), qRgb(20, 90, 230));
    EXPECT_EQ(pixel(view, 70, 54), qRgb(255, 255, 255));
    EXPECT_EQ(view->paintTools().brush.opacity, 100);
    EXPECT_EQ(view->paintTools().brush.operation, BlendOp::Normal);
}

// A layer that is locked, or one that is hidden, takes no paint and adds no undo step, while the
// background still paints.
TEST_F(PaintingToolsTest, LockedOrHiddenLayersAreNotPaintedAndRecordNothing) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    click("btnBrushTool");
    type("edtBrushWidth", "40");
    type("edtBrushHeight", "40");
    // A second layer over the background, locked by the user, then hidden.
    auto top = std::make_unique<RasterLayer>(Bitmap(400, 300, PixelFormat::Rgb24));
    view->document().layers().insert(1, std::move(top));
    view->document().layers().setCurrentIndex(1);
    Layer* layer = &view->document().layers().at(1);
    const QImage before = static_cast<RasterLayer*>(layer)->bitmap().toQImage();
    const int steps = view->document().undoStore().undoCount();
    // Pass 0 has the layer locked and visible, pass 1 has it unlocked and hidden, so each
    // condition alone is shown to block the stroke.
    for (int state = 0; state < 2; ++state) {
        layer->properties().locked = state == 0;
        layer->properties().visible = state == 1 ? false : true;
        drag(view, {{100, 100}, {200, 150}});
        EXPECT_EQ(view->document().undoStore().undoCount(), steps) << state;
        EXPECT_EQ(static_cast<RasterLayer*>(layer)->bitmap().toQImage(), before) << state;
    }
    // The background is locked in place, not against paint.
    view->document().layers().setCurrentIndex(0);
    ASSERT_TRUE(view->document().layers().at(0).properties().locked);
    // The background reports locked, yet the stroke still adds one step.
    drag(view, {{100, 100}, {200, 150}});
    EXPECT_EQ(view->document().undoStore().undoCount(), steps + 1);
}

// Stored picture names that are not in the lists are replaced by the first entry of each list when
// the tool is armed, and written back into the tool state.
TEST_F(PaintingToolsTest, BrushSelectionFallsBackToTheFirstPictureOfEachList) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    window->toolState().fCurrentBrushShape_Name = "deleted since the last run";
    window->toolState().fCurrentBrushTexture_Name = "blue-abstract-1-gone";
    click("btnBrushTool");
    auto* shapes = find<QComboBox>("_cmbBrushShape");
    auto* textures = find<QComboBox>("cmbexBrushTexture");
    ASSERT_GT(shapes->count(), 3 + 11); // the built-ins and the generated pictures
    ASSERT_GT(textures->count(), 11);
    EXPECT_EQ(shapes->currentIndex(), 0);
    // After the fallback the shape name becomes "Circle", the first shape, and the texture name
    // becomes the first texture's item data.
    EXPECT_EQ(window->toolState().fCurrentBrushShape_Name, "Circle");
    EXPECT_EQ(window->toolState().fCurrentBrushTexture_Name, textures->itemData(0).toString());

    // Spray: density 30 → 1.5, round tip; the shape and angle controls are off.
    find<QComboBox>("cmbBrushType")->setCurrentIndex(BrushTypeSpray);
    type("edtBrushSprayDensity", "30");
    EXPECT_DOUBLE_EQ(view->paintTools().brush.sprayDensity, 1.5);
    EXPECT_EQ(view->paintTools().brush.fill, BrushFill::Spray);
    EXPECT_FALSE(shapes->isEnabled());
    EXPECT_FALSE(find<QLineEdit>("edtBrushAngle")->isEnabled());
    EXPECT_TRUE(find<QWidget>("CardBrush_Extra_Dencity")->isVisibleTo(find<QWidget>("TabCardBrushTool")));

    // Textured with a picture shape: both pictures reach the brush.
    find<QComboBox>("cmbBrushType")->setCurrentIndex(BrushTypeTextured);
    // The shape combo stores each picture's name as its item data, so findData picks the Star
    // picture.
    shapes->setCurrentIndex(shapes->findData("Star"));
    EXPECT_EQ(view->paintTools().brush.fill, BrushFill::Textured);
    EXPECT_EQ(view->paintTools().brush.shape, BrushShape::Picture);
    EXPECT_FALSE(view->paintTools().brush.picture.isNull());
    EXPECT_FALSE(view->paintTools().brush.texture.isNull());
    // With a textured fill, the fill card shows its texture page.
    EXPECT_EQ(find<QStackedWidget>("CardBrushFill")->currentWidget()->objectName(), "CardBrushTexture");
}

namespace {

// Fills the background with a pattern no two nearby pixels share.
void paintPattern(VariantView* view) {
    // Writes only the first three bytes of each pixel, so the format must have at least three
    // bytes per pixel. The channel values wrap to 8 bits: x·3+y, y·5 and x^y.
    auto* layer = static_cast<RasterLayer*>(&view->document().layers().at(0));
    Bitmap& b = layer->bitmap();
    for (int y = 0; y < b.height(); ++y) {
        std::uint8_t* row = b.row(y);
        for (int x = 0; x < b.width(); ++x) {
            const int bpp = bitsPerPixel(b.format()) / 8;
            row[x * bpp] = std::uint8_t(x * 3 + y);
            row[x * bpp + 1] = std::uint8_t(y * 5);
            row[x * bpp + 2] = std::uint8_t(x ^ y);
        }
    }
    // Tells the view that the bitmap was changed behind its back.
    view->documentChanged();
}

} // namespace

// A first click picks the clone source, and each later stroke copies from it at a fixed offset
// until Esc or the finish button ends the cloning.
TEST_F(PaintingToolsTest, CloneCopiesFromThePickedSourceUntilEscEndsIt) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    paintPattern(view);
    click("btnCloneTool");
    EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral(MouseInteractItem::CloneTool));
    EXPECT_EQ(view->toolHint(), "1. Click to select Cloning Source\n2. Click elsewhere to begin cloning\n"
                                "3. Press ESC to end current cloning");
    auto* finish = find<QPushButton>("btnFinish3");
    EXPECT_FALSE(finish->isEnabled());
    find<QComboBox>("cmbCloneShape")->setCurrentIndex(1); // rectangle: full coverage to its edge
    type("edtCloneWidth", "20");
    type("edtCloneHeight", "20");
    type("edtCloneFeathering", "0");

    const int steps = view->document().undoStore().undoCount();
    // A single-point drag is a click: it sets the source, enables finish, and records no undo
    // step.
    drag(view, {{60, 80}}); // picks the source
    EXPECT_TRUE(finish->isEnabled());
    EXPECT_EQ(view->document().undoStore().undoCount(), steps);
    // (62, 83) lies 2 right and 3 down from the source point; it is sampled before any cloning
    // changes the picture.
    const QRgb source = pixel(view, 62, 83);
    // The offset is (140, 70), so (202, 153) receives (62, 83).
    drag(view, {{200, 150}, {201, 150}}); // clones: (200, 150) takes (60, 80)
    EXPECT_EQ(view->document().undoStore().undoCount(), steps + 1);
    EXPECT_EQ(pixel(view, 202, 153), source);
    // A second stroke keeps the same offset.
    drag(view, {{260, 150}});
    // (262, 153) − (140, 70) = (122, 83), a pixel that neither stroke touched.
    EXPECT_EQ(pixel(view, 262, 153), pixel(view, 122, 83));

    // Esc is sent to the view after it takes focus; it ends the cloning and disables finish.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    view->setFocus();
    QApplication::sendEvent(view, &esc);
    EXPECT_FALSE(view->paintTools().cloning.active());
    EXPECT_FALSE(finish->isEnabled());
    // Now the next click picks a source again and paints nothing.
    const int after = view->document().undoStore().undoCount();
    // After Esc, a click picks a new source and paints nothing; finish then ends that cloning as
    // well.
    drag(view, {{300, 200}});
    EXPECT_EQ(view->document().undoStore().undoCount(), after);
    EXPECT_TRUE(finish->isEnabled());
    QTest::mouseClick(finish, Qt::LeftButton);
    EXPECT_FALSE(view->paintTools().cloning.active());
}

TEST_F(PaintingToolsTest, RetouchTypesSetTheirParametersAsTheTableSays) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    // A stored blur radius of 0 is raised to 1 when the tool is armed; the parameters hold a tenth
    // of the edit's value, so 1 gives 0.1 and 25 gives 2.5.
    window->toolState().fCurrentRetouch_BlurRadius = 0; // from older settings
    window->toolState().fCurrentRetouchType = 1;        // Blur
    click("btnRetouchTool");
    EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral(MouseInteractItem::RetouchTool));
    const RetouchParams& r = view->paintTools().retouch;
    EXPECT_EQ(r.mode, RetouchMode::Blur);
    EXPECT_EQ(window->toolState().fCurrentRetouch_BlurRadius, 1);
    EXPECT_DOUBLE_EQ(r.blurRadius, 0.1);
    EXPECT_EQ(find<QStackedWidget>("CardPanelRetouchSettings")->currentWidget()->objectName(), "CardRetouch_Blur");
    type("edtRetouch_BlurRadius", "0"); // refused by the range 1..10000
    EXPECT_DOUBLE_EQ(r.blurRadius, 0.1);
    type("edtRetouch_BlurRadius", "25");
    EXPECT_DOUBLE_EQ(r.blurRadius, 2.5);

    auto* list = find<QComboBox>("cmbRetouchTool");
    // Lightening (8) and Darkening (9) both use Brightness mode, each with its own edit; the
    // darkening amount is negated.
    list->setCurrentIndex(9); // Darkening
    type("edtRetouch_BrightnessDown", "40");
    EXPECT_EQ(r.mode, RetouchMode::Brightness);
    EXPECT_EQ(r.brightnessAdjustment, -40);
    list->setCurrentIndex(8); // Lightening, with its own value
    type("edtRetouch_BrightnessUp", "30");
    EXPECT_EQ(r.brightnessAdjustment, 30);
    // Decolorizing uses Saturation mode with the amount negated.
    list->setCurrentIndex(11); // Decolorizing
    type("edtRetouch_SaturationDown", "25");
    EXPECT_EQ(r.mode, RetouchMode::Saturation);
    EXPECT_EQ(r.saturationAmount, -25);
    list->setCurrentIndex(12); // Wave
    type("edtRetouch_WavePhase", "90");
    EXPECT_EQ(r.mode, RetouchMode::Wave);
    EXPECT_EQ(r.wavePhase, 90);
    EXPECT_EQ(find<QStackedWidget>("CardPanelRetouchSettings")->currentWidget()->objectName(), "CardRetouch_Wave");

    // Darkening a stroke on the white page: 255 − 40 where the tip covered fully.
    list->setCurrentIndex(9);
    // A rectangle tip with no feathering covers its whole area at full strength, so pixels under
    // it get exactly 255 − 40 = 215, while y 130 is beyond the tip's half-height of 15.
    find<QComboBox>("cmbRetouch_Shape")->setCurrentIndex(1);
    type("edtRetouch_Width", "30");
    type("edtRetouch_Height", "30");
    type("edtRetouch_Feathering", "0");
    const int steps = view->document().undoStore().undoCount();
    drag(view, {{100, 100}, {140, 100}});
    EXPECT_EQ(view->document().undoStore().undoCount(), steps + 1);
    EXPECT_EQ(pixel(view, 120, 100), qRgb(215, 215, 215));
    EXPECT_EQ(pixel(view, 120, 130), qRgb(255, 255, 255));
}

// Marks a dark scratch with the healing tip and expects the ramp around it to be rebuilt on
// release.
TEST_F(PaintingToolsTest, HealRepairsTheMarkedAreaOnRelease) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    // A smooth ramp with a dark scratch across it.
    auto* layer = static_cast<RasterLayer*>(&view->document().layers().at(0));
    Bitmap& b = layer->bitmap();
    const int bpp = bitsPerPixel(b.format()) / 8;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            // The test treats byte 0 as red: red rises with x (100 + x/4), green stays 150, blue
            // rises with y (60 + y/4), and rows 148 to 151 over x 100 to 200 are black.
            std::uint8_t* p = b.row(y) + x * bpp;
            const bool scratch = y >= 148 && y <= 151 && x >= 100 && x <= 200;
            p[0] = scratch ? 0 : std::uint8_t(100 + x / 4);
            p[1] = scratch ? 0 : 150;
            p[2] = scratch ? 0 : std::uint8_t(60 + y / 4);
        }
    click("btnHealingTool");
    EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral(MouseInteractItem::RetouchTool));
    EXPECT_EQ(view->paintTools().retouch.mode, RetouchMode::Inpaint);
    type("edHealingWidth", "12");
    type("edHealingHeight", "12");
    type("edHealingRange", "5");
    // The method combo's index goes straight into inpaintMethod.
    find<QComboBox>("cmbHealingMethod")->setCurrentIndex(1);
    EXPECT_EQ(view->paintTools().retouch.inpaintMethod, 1);
    const int steps = view->document().undoStore().undoCount();
    // The 12-pixel tip, run from 96 to 204, covers the whole scratch, including its ends; one
    // release gives one undo step.
    drag(view, {{96, 150}, {150, 150}, {204, 150}});
    EXPECT_EQ(view->document().undoStore().undoCount(), steps + 1);
    const QRgb healed = pixel(view, 150, 150);
    // At (150, 150) the ramp has red 137, green 150 and blue 97; a tolerance of 6 allows for the
    // repair.
    EXPECT_NEAR(qRed(healed), 100 + 150 / 4, 6);
    EXPECT_NEAR(qGreen(healed), 150, 6);
    EXPECT_NEAR(qBlue(healed), 60 + 150 / 4, 6);
    EXPECT_EQ(pixel(view, 150, 120), qRgb(100 + 150 / 4, 150, 60 + 120 / 4)); // outside the marks
}

// Runs the brush along every selected path layer, each as its own undo step, then puts the
// selection back on the background.
TEST_F(PaintingToolsTest, BrushAlongThePathPaintsEachSelectedPathWithTheBrush) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    click("btnBrushTool");
    find<ColorButton>("btnBrushSolidColor")->setSelectedColor(QColor(30, 160, 90));
    emit find<ColorButton>("btnBrushSolidColor")->colorChanged(QColor(30, 160, 90));
    type("edtBrushWidth", "6");
    type("edtBrushHeight", "6");
    type("edtBrushTransparency", "100");
    // The cursor tool is chosen before the command, which then switches back to the brush tool
    // itself.
    click("btnCursorTool");

    Document& doc = view->document();
    // Appends a polyline marked as a path, with its points in canvas coordinates, and adds it to
    // the selected layers.
    auto addPath = [&](const QVector<QPointF>& points, bool closed) {
        auto path = std::make_unique<PolylineLayer>();
        path->style().isPath = true;
        path->style().closed = closed;
        path->setCanvasPoints(points);
        Layer& layer = doc.layers().append(std::move(path));
        doc.layers().setSelected(doc.layers().indexOf(layer.id()), true);
    };
    addPath({{20, 20}, {120, 20}}, false);
    addPath({{200, 100}, {300, 100}, {200, 200}}, true);
    const int steps = doc.undoStore().undoCount();
    // Two selected paths give two undo steps; afterwards layer 0 is the current layer and the only
    // selected one.
    btnBrushAlongThePathClick(*window);
    EXPECT_TRUE(find<QToolButton>("btnBrushTool")->isChecked());
    EXPECT_EQ(doc.undoStore().undoCount(), steps + 2);
    EXPECT_EQ(doc.layers().currentIndex(), 0);
    EXPECT_EQ(doc.layers().selectedIndexes(), std::vector<int>{0});
    EXPECT_EQ(pixel(view, 70, 20), qRgb(30, 160, 90));
    EXPECT_EQ(pixel(view, 250, 100), qRgb(30, 160, 90));
    // The closed triangle's last edge runs from (200, 200) back to (200, 100), through (200, 150).
    EXPECT_EQ(pixel(view, 200, 150), qRgb(30, 160, 90)); // the closing segment, back to the start
    EXPECT_EQ(pixel(view, 70, 60), qRgb(255, 255, 255));
}

// The plain eraser lowers alpha on a layer that has it, and leaves white on the background, which
// has none; the background eraser removes only colours near the one under the tip's centre.
TEST_F(PaintingToolsTest, EraserTakesAlphaAwayOrLeavesWhiteOnTheBackground) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    Document& doc = view->document();
    // The background red; above it a layer of blue at alpha 200.
    static_cast<RasterLayer&>(doc.layers().at(0)).bitmap().fill(QColor(200, 0, 0));
    Bitmap top(400, 300, PixelFormat::Rgb24);
    top.fill(QColor(0, 0, 255));
    top.ensureAlpha(200);
    doc.layers().append(std::make_unique<RasterLayer>(top));
    doc.layers().setCurrentIndex(1);

    click("btnEraserTool");
    EXPECT_EQ(find<QStackedWidget>("pcControls")->currentWidget()->objectName(), "tabCardEraserTool");
    // Plain eraser, with a rectangle tip 20 by 20, no feathering and 60 % strength.
    find<QComboBox>("cmbEraserType")->setCurrentIndex(0);
    find<QComboBox>("cmbEraserShape")->setCurrentIndex(1);
    type("edtEraserWidth", "20");
    type("edtEraserHeight", "20");
    type("edtEraserFeathering", "0");
    type("edtEraserTransparency", "60");
    EXPECT_EQ(view->paintTools().brush.fill, BrushFill::Eraser);
    drag(view, {{100, 100}, {140, 100}});
    auto& layer = static_cast<RasterLayer&>(doc.layers().at(1));
    EXPECT_EQ(layer.bitmap().alphaView().row(100)[120], 80); // 200 × (1 − 0.6)
    // Row 130 is 30 below the stroke, outside the tip's half-height of 10, so alpha stays 200.
    EXPECT_EQ(layer.bitmap().alphaView().row(130)[120], 200);

    // The background has no alpha: erasing leaves white.
    doc.layers().setCurrentIndex(0);
    type("edtEraserTransparency", "100");
    drag(view, {{100, 200}, {140, 200}});
    EXPECT_EQ(pixel(view, 120, 200), qRgb(255, 255, 255));

    // The background eraser takes only colours near the one under the tip's centre.
    Bitmap& bg = static_cast<RasterLayer&>(doc.layers().at(0)).bitmap();
    // The patch's bytes are symmetric, 10-200-10 and 10-40-10, so the check below holds whatever
    // the channel order.
    for (int y = 240; y < 300; ++y)
        for (int x = 200; x < 260; ++x) {
            std::uint8_t* p = bg.row(y) + 3 * x;
            p[0] = 10;
            p[1] = x < 230 ? 200 : 40; // green left, dark right
            p[2] = 10;
        }
    // Type 1 is the background eraser; its 40-pixel tip centred at x 220 spans 200 to 240 and
    // covers both halves, but the centre lies on green, so only the green half is erased.
    find<QComboBox>("cmbEraserType")->setCurrentIndex(1);
    EXPECT_EQ(find<QStackedWidget>("CardEraserType")->currentWidget()->objectName(), "CardEraser_Background");
    type("edtEraserTolerance", "20");
    EXPECT_EQ(view->paintTools().brush.fill, BrushFill::SmartEraser);
    type("edtEraserWidth", "40");
    type("edtEraserHeight", "40");
    drag(view, {{220, 270}});
    EXPECT_EQ(pixel(view, 215, 270), qRgb(255, 255, 255)); // green, near the centre's colour: erased
    EXPECT_EQ(pixel(view, 235, 270), qRgb(10, 40, 10));    // the dark half stays
}
