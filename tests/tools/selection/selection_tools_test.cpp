// The Select tool and the selection commands on the real main window: shapes dragged and
// clicked over the view, their modes, the magic wand against OpenCV's flood fill, the Edit
// commands, cropping to a selection, and painting and adjusting inside one.
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/document/text_layer.h"
#include "engine/history/undo_store.h"
#include "imageops/adjust_commands.h"
#include "imageops/preview_dialog.h"
#include "support/window_test.h"
#include "tools/color/color_button.h"
#include "tools/tool_framework.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

using namespace kestrova;

namespace {

// The values follow the item order of cmbSelectTool and are passed straight to setCurrentIndex.
enum Kind { Rectangle = 0, Polygon = 1, Ellipse = 2, Lasso = 3, MagicWand = 4 };

// Dialog driver: sets brightness to 40 if that spin box exists, waits up to 10 s for the preview
// to finish while pumping events, then accepts whether or not the preview is done.
void acceptBrightness(PreviewDialog& d) {
    auto* brightness = d.findChild<QDoubleSpinBox*>("brightnessContrastExposure_brightness");
    if (brightness)
        brightness->setValue(40);
    QElapsedTimer t;
    t.start();
    while (d.previewPending() && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    d.accept();
}

class SelectionToolsTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->show();
        tools = ToolFramework::of(*window);
    }
    // Clears the dialog driver so that it does not carry over into later tests.
    void TearDown() override {
        setPreviewDialogDriver(nullptr);
        WindowTest::TearDown();
    }

    VariantView* openBlank(int w = 400, int h = 300) {
        VariantView* v = window->CreateEditorTab("/photos/select.png", 0, true, w, h, 1, Qt::white, 72);
        QApplication::processEvents();
        if (v)
            v->setZoom(1.0);
        return v;
    }

    template <typename T = QWidget> T* find(const char* name) { return window->findChild<T*>(name); }

    // The tool button is clicked first, to show the Select card, and then the kind is chosen from
    // its combo.
    void selectKind(Kind kind) {
        QTest::mouseClick(find<QToolButton>("btnSelectTool"), Qt::LeftButton);
        find<QComboBox>("cmbSelectTool")->setCurrentIndex(kind);
    }

    // Builds one mouse event at a canvas point; moves report NoButton as the event's button, while
    // the held buttons and modifiers are passed through.
    void send(VariantView* view, QEvent::Type t, const QPointF& canvas, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* vp = view->viewport();
        const QPointF pos = view->geometry().canvasToView(canvas);
        QMouseEvent e(t, pos, vp->mapToGlobal(pos), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, mods);
        QApplication::sendEvent(vp, &e);
    }
    // Drags with the left button through canvas points.
    void drag(VariantView* view, const std::vector<QPointF>& canvas,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        send(view, QEvent::MouseButtonPress, canvas.front(), Qt::LeftButton, mods);
        for (size_t i = 1; i < canvas.size(); ++i)
            send(view, QEvent::MouseMove, canvas[i], Qt::LeftButton, mods);
        send(view, QEvent::MouseButtonRelease, canvas.back(), Qt::NoButton, mods);
    }
    // A press and release at one point, with no move between them.
    void clickAt(VariantView* view, const QPointF& canvas, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        send(view, QEvent::MouseButtonPress, canvas, Qt::LeftButton, mods);
        send(view, QEvent::MouseButtonRelease, canvas, Qt::NoButton, mods);
    }
    // Follows Qt's double-click order: press, release, double-click, release.
    void doubleClickAt(VariantView* view, const QPointF& canvas) {
        clickAt(view, canvas);
        send(view, QEvent::MouseButtonDblClick, canvas, Qt::LeftButton);
        send(view, QEvent::MouseButtonRelease, canvas, Qt::NoButton);
    }

    // Layer 0 must be a RasterLayer for this cast.
    static Bitmap& background(VariantView* view) {
        return static_cast<RasterLayer&>(view->document().layers().at(0)).bitmap();
    }
    bool enabled(const char* action) { return window->action(action)->isEnabled(); }

    std::unique_ptr<MainWindow> window;
    ToolFramework* tools = nullptr;
};

} // namespace

// Each kind arms its own interaction item, and the tolerance edit, SpeedButton35 and a three-line
// hint appear only for the magic wand.
TEST_F(SelectionToolsTest, CardArmsTheViewByKindAndEnablesToleranceOnlyForTheMagicWand) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    QTest::mouseClick(find<QToolButton>("btnSelectTool"), Qt::LeftButton);
    EXPECT_TRUE(find<QToolButton>("btnSelectTool")->isChecked());
    EXPECT_EQ(find<QStackedWidget>("pcControls")->currentWidget()->objectName(), "TabCardSelectTool");
    EXPECT_EQ(find<QComboBox>("cmbSelectTool")->count(), 5);
    EXPECT_EQ(find<QComboBox>("cmbSelectTool")->itemText(4), "Magic Wand");
    EXPECT_EQ(find<QLineEdit>("edtSelect_Tolerance")->text(), "15");
    EXPECT_EQ(view->magicWandTolerance(), 15);
    // Rectangle comes last because it is index 0, where the combo starts; setting an index that is
    // already current emits no change, so it is only tested after switching away.
    const struct {
        Kind kind;
        MouseInteractItem item;
    } rows[] = {{Polygon, MouseInteractItem::SelectPolygon},
                {Ellipse, MouseInteractItem::SelectEllipse},
                {Lasso, MouseInteractItem::SelectLasso},
                {MagicWand, MouseInteractItem::SelectMagicWand},
                {Rectangle, MouseInteractItem::Select}};
    for (const auto& row : rows) {
        find<QComboBox>("cmbSelectTool")->setCurrentIndex(row.kind);
        EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral(row.item)) << row.kind;
        EXPECT_EQ(view->mouseInteractLayers(), MouseInteractLayers());
        const bool wand = row.kind == MagicWand;
        EXPECT_EQ(find<QLineEdit>("edtSelect_Tolerance")->isEnabled(), wand) << row.kind;
        EXPECT_EQ(find<QToolButton>("SpeedButton35")->isEnabled(), wand) << row.kind;
        // The wand's hint has three lines, two newlines; every other kind has one line.
        EXPECT_EQ(view->toolHint().count('\n'), wand ? 2 : 0) << row.kind;
    }
    find<QComboBox>("cmbSelectTool")->setCurrentIndex(MagicWand);
    // Values outside the edit's range leave the tolerance as it was; 40 is accepted.
    find<QLineEdit>("edtSelect_Tolerance")->setText("101"); // out of range: ignored
    EXPECT_EQ(view->magicWandTolerance(), 15);
    find<QLineEdit>("edtSelect_Tolerance")->setText("40");
    EXPECT_EQ(view->magicWandTolerance(), 40);
}

TEST_F(SelectionToolsTest, EachShapeSelectsWhatTheMouseOutlined) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    struct Probe {
        QPoint at;
        int value;
    };
    // Rectangle and ellipse over the box x 100..300, y 50..200; a lasso and a polygon shaped as
    // triangles, probed inside, outside and in a corner of their bounds that a box would cover.
    const struct {
        Kind kind;
        std::vector<QPointF> points;
        std::vector<Probe> probes;
    } rows[] = {
        {Rectangle,
         {{100, 50}, {180, 120}, {300, 200}},
         {{{150, 100}, 255},
          {{100, 50}, 255},
          {{299, 199}, 255},
          {{99, 100}, 0},
          {{300, 100}, 0},
          {{150, 200}, 0}}},
        {Ellipse,
         {{300, 200}, {200, 100}, {100, 50}}, // dragged from the other corner
         {{{200, 125}, 255},
          {{200, 60}, 255},
          {{110, 125}, 255},
          {{103, 53}, 0},
          {{296, 196}, 0},
          {{310, 125}, 0}}},
        {Lasso,
         {{100, 250}, {200, 250}, {300, 250}, {250, 150}, {200, 50}},
         {{{200, 200}, 255}, {{200, 240}, 255}, {{110, 60}, 0}, {{290, 60}, 0}, {{200, 260}, 0}}},
    };
    // Each drag without a modifier replaces the previous selection.
    for (const auto& row : rows) {
        selectKind(row.kind);
        drag(view, row.points);
        for (const Probe& p : row.probes)
            EXPECT_EQ(view->selection().valueAt(p.at.x(), p.at.y()), p.value)
                << row.kind << " " << p.at.x() << "," << p.at.y();
        EXPECT_TRUE(view->antsAnimating());
    }

    // Polygon: corners clicked, closed by a click on the first corner or by a double click.
    selectKind(Polygon);
    clickAt(view, {50, 50});
    clickAt(view, {250, 50});
    clickAt(view, {50, 250});
    EXPECT_EQ(view->selection().valueAt(60, 60), 0) << "the polygon is still open";
    // (52, 51) is close enough to the first corner to close the polygon rather than add a fourth
    // corner.
    clickAt(view, {52, 51}); // within reach of the first corner
    EXPECT_EQ(view->selection().valueAt(60, 60), 255);
    EXPECT_EQ(view->selection().valueAt(200, 60), 255); // 200 + 60 < 300: inside the hypotenuse
    EXPECT_EQ(view->selection().valueAt(200, 200), 0);  // the bounds' far corner
    EXPECT_EQ(view->selection().valueAt(40, 60), 0);

    // Triangle (300,20), (380,20), (380,100): its diagonal is y = x − 280, so (370, 40) lies above
    // it and is inside, while (310, 90) lies below it and is outside.
    clickAt(view, {300, 20});
    clickAt(view, {380, 20});
    doubleClickAt(view, {380, 100});
    EXPECT_EQ(view->selection().valueAt(370, 40), 255);
    EXPECT_EQ(view->selection().valueAt(310, 90), 0);
    EXPECT_EQ(view->selection().valueAt(60, 60), 0) << "a plain polygon replaces the selection";
    // Selecting is not an undo step.
    EXPECT_EQ(view->document().undoStore().undoCount(), 0);
}

TEST_F(SelectionToolsTest, MarchingAntsRunAlongTheOutlineOnlyWhileThereIsASelection) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    selectKind(Rectangle);
    drag(view, {{100, 50}, {300, 200}});
    ASSERT_TRUE(view->antsAnimating());
    // Black dashes on the top edge of the outline (the picture is white), none inside.
    auto blackOnRow = [view](const QImage& shot, double canvasY) {
        const QPoint from = view->geometry().canvasToView(QPointF(120, canvasY)).toPoint();
        int black = 0;
        for (int dy = -1; dy <= 0; ++dy)
            for (int x = from.x(); x < from.x() + 40; ++x)
                black += shot.pixel(x, from.y() + dy) == qRgb(0, 0, 0);
        return black;
    };
    // The grab shows what the viewport has drawn, including the ants.
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(blackOnRow(shot, 50), 10);
    EXPECT_EQ(blackOnRow(shot, 120), 0);
    window->action("ActionDeselect")->trigger();
    EXPECT_FALSE(view->antsAnimating());
    const QImage after = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(blackOnRow(after, 50), 0);
}

// Trace: squares 50–150 and, added with Shift, 200–300; Alt removes x 100–250, y 40–100, so
// (120,70) goes while (75,70), (120,120) and (270,70) stay; Ctrl removes only the ellipse inside
// the box 200–300 by 100–200, so its box corner (210,110) stays.
TEST_F(SelectionToolsTest, ShiftAddsAltAndCtrlSubtract) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    selectKind(Rectangle);
    drag(view, {{50, 50}, {150, 150}});
    drag(view, {{200, 50}, {300, 150}}, Qt::ShiftModifier);
    EXPECT_EQ(view->selection().valueAt(100, 100), 255);
    EXPECT_EQ(view->selection().valueAt(250, 100), 255);
    EXPECT_EQ(view->selection().valueAt(175, 100), 0);
    drag(view, {{100, 40}, {250, 100}}, Qt::AltModifier);
    EXPECT_EQ(view->selection().valueAt(75, 70), 255);
    EXPECT_EQ(view->selection().valueAt(120, 70), 0);
    EXPECT_EQ(view->selection().valueAt(120, 120), 255);
    EXPECT_EQ(view->selection().valueAt(270, 70), 255);
    selectKind(Ellipse);
    drag(view, {{200, 100}, {300, 200}}, Qt::ControlModifier);
    EXPECT_EQ(view->selection().valueAt(250, 140), 0);
    EXPECT_EQ(view->selection().valueAt(210, 110), 255) << "outside the ellipse, inside its box";
    EXPECT_EQ(view->selection().valueAt(100, 120), 255);
}

TEST_F(SelectionToolsTest, MagicWandMatchesFloodFillAtTolerance15) {
    VariantView* view = openBlank(240, 160);
    ASSERT_TRUE(view);
    Bitmap& b = background(view);
    ASSERT_EQ(b.format(), PixelFormat::Rgb24);
    // A base colour, a blob 38 away (just inside 15 % = 38), a wall 39 away (just outside) that
    // cuts off the right part, and the base colour again beyond the wall.
    for (int y = 0; y < b.height(); ++y) {
        std::uint8_t* row = b.row(y);
        for (int x = 0; x < b.width(); ++x) {
            std::uint8_t c[3] = {200, 120, 40};
            // The blob's green is 120 + 38 = 158. The wall at x 150 to 155 runs the full height,
            // with blue 40 → 1 below y 10 and red 200 → 239 above it, so a 4-connected fill cannot
            // cross it.
            const bool blob = (x - 60) * (x - 60) + (y - 80) * (y - 80) < 900 || (x > 20 && x < 40 && y < 30);
            if (blob)
                c[1] = 158;
            if (x >= 150 && x < 156 && y > 10)
                c[2] = 1; // 39 below
            if (x >= 150 && x < 156 && y <= 10)
                c[0] = 239; // 39 above
            std::copy(c, c + 3, row + 3 * x);
        }
    }
    view->documentChanged();
    selectKind(MagicWand);
    // The half-pixel point clicks pixel (10, 150).
    clickAt(view, {10.5, 150.5});

    // Reference result: OpenCV's 4-connected flood fill, with a fixed range of ±38 from the seed
    // on every channel, writes 255 into a mask only. The mask has a one-pixel border, which is why
    // it is read at (y+1, x+1).
    cv::Mat image(b.height(), b.width(), CV_8UC3);
    for (int y = 0; y < b.height(); ++y)
        std::copy(b.constRow(y), b.constRow(y) + 3 * b.width(), image.ptr<std::uint8_t>(y));
    cv::Mat mask = cv::Mat::zeros(b.height() + 2, b.width() + 2, CV_8UC1);
    cv::floodFill(image, mask, cv::Point(10, 150), cv::Scalar(), nullptr, cv::Scalar::all(38),
                  cv::Scalar::all(38), 4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8));
    int differing = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            differing += view->selection().valueAt(x, y) != mask.at<std::uint8_t>(y + 1, x + 1);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(view->selection().valueAt(60, 80), 255); // the blob
    EXPECT_EQ(view->selection().valueAt(152, 80), 0);  // the wall
    EXPECT_EQ(view->selection().valueAt(200, 80), 0);  // beyond it
    // (149, 5) is just left of the wall and reached round the blob, so it is selected.
    EXPECT_EQ(view->selection().valueAt(149, 5), 255);

    // Shift-click beyond the wall adds that area.
    clickAt(view, {200.5, 80.5}, Qt::ShiftModifier);
    EXPECT_EQ(view->selection().valueAt(200, 80), 255);
    EXPECT_EQ(view->selection().valueAt(152, 80), 0);
}

TEST_F(SelectionToolsTest, SelectAllInvertAndDeselectFollowTheCommands) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    // With no selection, only Select All is enabled among these commands.
    EXPECT_TRUE(enabled("ActionSelectAll"));
    for (const char* a : {"ActionDeselect", "ActionInvertSelection", "ActionCropToSelection"})
        EXPECT_FALSE(enabled(a)) << a;
    window->action("ActionSelectAll")->trigger();
    // Select All also switches to the Select tool.
    EXPECT_TRUE(find<QToolButton>("btnSelectTool")->isChecked());
    EXPECT_EQ(view->selection().boundingRect(), QRect(0, 0, 400, 300));
    for (const char* a : {"ActionDeselect", "ActionInvertSelection", "ActionCropToSelection"})
        EXPECT_TRUE(enabled(a)) << a;

    selectKind(Rectangle);
    drag(view, {{100, 100}, {200, 150}});
    window->action("ActionInvertSelection")->trigger();
    EXPECT_EQ(view->selection().valueAt(150, 120), 0);
    EXPECT_EQ(view->selection().valueAt(10, 10), 255);
    EXPECT_EQ(view->selection().valueAt(399, 299), 255);

    window->action("ActionDeselect")->trigger();
    EXPECT_FALSE(view->hasSelection());
    EXPECT_FALSE(view->antsAnimating());
    for (const char* a : {"ActionDeselect", "ActionInvertSelection", "ActionCropToSelection"})
        EXPECT_FALSE(enabled(a)) << a;
    // None of the selection commands adds an undo step.
    EXPECT_EQ(view->document().undoStore().undoCount(), 0);
}

TEST_F(SelectionToolsTest, DeselectLeavesFullScreenFirstAndEscDropsAnOpenPolygon) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    window->action("ActionSelectAll")->trigger();
    window->action("ActionFullScreen")->trigger();
    ASSERT_TRUE(window->isFullScreenMode());
    window->action("ActionDeselect")->trigger();
    EXPECT_FALSE(window->isFullScreenMode());
    EXPECT_FALSE(view->hasSelection());

    // Esc goes to the open polygon rather than to the window's Deselect shortcut.
    view = window->ActiveImageEnView();
    selectKind(Polygon);
    clickAt(view, {300, 250});
    clickAt(view, {380, 250});
    // Accepting ShortcutOverride claims Escape for the view, so the key arrives as a KeyPress
    // rather than firing the window's shortcut.
    QKeyEvent esc(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view, &esc);
    EXPECT_TRUE(esc.isAccepted());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    clickAt(view, {50, 50});
    clickAt(view, {150, 50});
    doubleClickAt(view, {50, 150});
    EXPECT_EQ(view->selection().valueAt(60, 60), 255);
    EXPECT_EQ(view->selection().valueAt(340, 240), 0) << "the dropped corners are not part of it";
    // Only the new triangle (50,50), (150,50), (50,150) is selected, which gives a 100 × 100
    // bounding box.
    EXPECT_EQ(view->selection().boundingRect(), QRect(50, 50, 100, 100));
}

// With a text layer current, Select All switches to the cursor tool and selects every layer
// instead of pixels.
TEST_F(SelectionToolsTest, SelectAllOnATextLayerSelectsTheLayersInstead) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    auto text = std::make_unique<TextLayer>();
    text->properties().setRect(QRectF(20, 20, 120, 40));
    text->style().text = "Kx";
    LayerStack& layers = view->document().layers();
    layers.append(std::move(text));
    layers.deselectAll();
    layers.setCurrentIndex(1);
    // Updates the command states for the text layer before Select All is triggered.
    window->UpdateButtonStatus();
    window->action("ActionSelectAll")->trigger();
    EXPECT_TRUE(find<QToolButton>("btnCursorTool")->isChecked());
    EXPECT_FALSE(view->hasSelection());
    EXPECT_EQ(int(layers.selectedIndexes().size()), layers.count());
}

TEST_F(SelectionToolsTest, ZeroAreaShapesChangeNothing) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    selectKind(Rectangle);
    drag(view, {{50, 50}, {120, 90}});
    const Selection before = view->selection();
    // None of these gestures may emit selectionChanged or change the selection.
    QSignalSpy changes(view, &VariantView::selectionChanged);
    drag(view, {{100, 100}, {100, 200}}); // a line
    clickAt(view, {150, 150});            // a click
    selectKind(Ellipse);
    drag(view, {{10, 10}, {80, 10}});
    selectKind(Lasso);
    drag(view, {{10, 10}, {50, 50}, {90, 90}}); // collinear
    selectKind(Polygon);
    clickAt(view, {200, 200});
    // A double click after only two corners cannot make an area.
    doubleClickAt(view, {260, 200}); // two corners
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(view->selection() == before);
}

TEST_F(SelectionToolsTest, CropToSelectionCutsTheCanvasToItsBoundsAsOneStep) {
    // A large canvas; the crop is done through the window's action and undone and redone through
    // the undo store.
    VariantView* view = openBlank(4000, 3000);
    ASSERT_TRUE(view);
    Bitmap& b = background(view);
    ASSERT_EQ(b.format(), PixelFormat::Rgb24);
    b.row(707)[3 * 1005] = 17; // a marked pixel, 5 and 7 inside the crop's corner
    // The ellipse is set directly and the view is told about it; the crop uses its bounding box,
    // not its shape.
    view->selection().selectEllipse(QRectF(1000, 700, 1600, 900));
    view->notifySelectionChanged();
    ASSERT_EQ(view->selection().boundingRect(), QRect(1000, 700, 1600, 900));
    // Refreshes the action states so that Crop to Selection sees the new selection.
    window->UpdateButtonStatus();
    ASSERT_TRUE(enabled("ActionCropToSelection"));
    const int steps = view->document().undoStore().undoCount();
    window->action("ActionCropToSelection")->trigger();
    EXPECT_EQ(view->document().canvasSize(), QSize(1600, 900));
    EXPECT_EQ(background(view).width(), 1600);
    EXPECT_EQ(background(view).height(), 900);
    EXPECT_EQ(background(view).constRow(7)[3 * 5], 17);
    EXPECT_EQ(view->document().undoStore().undoCount(), steps + 1);
    EXPECT_FALSE(view->hasSelection());
    // After the crop nothing is selected, but the selection mask is resized to the new canvas.
    EXPECT_EQ(view->selection().size(), QSize(1600, 900));
    window->action("ActionUndo")->trigger();
    QApplication::processEvents();
    // Undo brings back the full canvas with the marked pixel at its old place; redo crops it
    // again.
    EXPECT_EQ(view->document().canvasSize(), QSize(4000, 3000));
    EXPECT_EQ(background(view).constRow(707)[3 * 1005], 17);
    window->action("ActionRedo")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(view->document().canvasSize(), QSize(1600, 900));
    EXPECT_EQ(background(view).constRow(7)[3 * 5], 17);
}

// Pixels with selection value 0 must keep their bytes through both a brush stroke and a brightness
// adjustment.
TEST_F(SelectionToolsTest, BrushAndAdjustmentStayInsideAnEllipticSelection) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    // A coloured ramp, so that a brightening shows everywhere it reaches.
    Bitmap& b = background(view);
    ASSERT_EQ(b.format(), PixelFormat::Rgb24);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            std::uint8_t* p = b.row(y) + 3 * x;
            // Channels stay at or below 139, 159 and 90, so no pixel starts at 255.
            p[0] = std::uint8_t(40 + x / 4);
            p[1] = std::uint8_t(60 + y / 3);
            p[2] = 90;
        }
    view->documentChanged();
    selectKind(Ellipse);
    drag(view, {{100, 50}, {300, 200}});
    const Selection sel = view->selection();
    // white holds the background as it was before the stroke, and outsideUnchanged compares the
    // current background against such a copy.
    const Bitmap white = background(view);
    // Counts pixels outside the selection whose three bytes differ from the given copy.
    auto outsideUnchanged = [&](const Bitmap& before) {
        const Bitmap& now = background(view);
        int changedOutside = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x)
                if (sel.valueAt(x, y) == 0)
                    changedOutside += !std::equal(now.constRow(y) + 3 * x, now.constRow(y) + 3 * x + 3,
                                                  before.constRow(y) + 3 * x);
        return changedOutside;
    };

    QTest::mouseClick(find<QToolButton>("btnBrushTool"), Qt::LeftButton);
    find<QComboBox>("cmbBrushType")->setCurrentIndex(0);
    find<ColorButton>("btnBrushSolidColor")->setSelectedColor(QColor(30, 160, 90));
    emit find<ColorButton>("btnBrushSolidColor")->colorChanged(QColor(30, 160, 90));
    find<QLineEdit>("edtBrushWidth")->setText("80");
    find<QLineEdit>("edtBrushHeight")->setText("80");
    find<QLineEdit>("edtBrushTransparency")->setText("100");
    // The 80-tall tip along y 60 spans rows 20 to 100 and runs past both sides of the ellipse, so
    // much of it falls outside the selection.
    drag(view, {{40, 60}, {200, 60}, {360, 60}});
    EXPECT_EQ(outsideUnchanged(white), 0);
    // (200, 70) lies inside the ellipse (centre 200,125, radius 75 vertically) and under the tip.
    const std::uint8_t* inside = background(view).constRow(70) + 3 * 200;
    EXPECT_FALSE(std::equal(inside, inside + 3, white.constRow(70) + 3 * 200))
        << "painted inside the selection";

    const Bitmap painted = background(view);
    // The driver answers the adjustment's preview dialog without user input.
    setPreviewDialogDriver(&acceptBrightness);
    window->action("ActionAdjustBrightnessContrastExposure")->trigger();
    EXPECT_EQ(outsideUnchanged(painted), 0);
    const std::uint8_t* adjusted = background(view).constRow(70) + 3 * 200;
    EXPECT_FALSE(std::equal(adjusted, adjusted + 3, painted.constRow(70) + 3 * 200)) << "adjusted inside";
}
