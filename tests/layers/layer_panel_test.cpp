// The layer panel and the Position card driven through their widgets in the main window.
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "layers/layer_list_view.h"
#include "layers/layer_panel.h"
#include "layers/position_card.h"
#include "widgets/numeric_edit.h"
#include "support/window_test.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// A different, saturated colour for every layer.
QColor colourOf(int k) {
    return QColor::fromHsv((k * 37) % 360, 200, 220);
}

class LayerPanelTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->resize(1100, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        list = window->findChild<LayerListView*>("ImageEnLayerMView1");
        ASSERT_TRUE(list);
    }

    // A 300 × 300 canvas with `boxes` coloured layers of the given (x, y, w, h) above it.
    VariantView* open(const std::vector<QRect>& boxes = {}) {
        view = window->CreateEditorTab("/photos/p.jpg", 0, true, 300, 300, 2, QColor(30, 60, 200), 72);
        EXPECT_TRUE(view);
        Document& doc = view->document();
        int k = 0;
        for (const QRect& r : boxes) {
            Bitmap b(r.width(), r.height(), PixelFormat::Rgb24);
            b.fill(colourOf(k));
            doc.layers().append(std::make_unique<RasterLayer>(std::move(b), r.x(), r.y()));
            ++k;
        }
        view->documentChanged();
        settle();
        return view;
    }

    void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    template <class T = QWidget> T* widget(const char* name) {
        T* w = window->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }

    void clickRow(int layerIndex, Qt::KeyboardModifiers mods = {}) {
        const QModelIndex idx = list->model()->index(list->layerModel()->rowOfLayer(layerIndex), 0);
        list->scrollTo(idx);
        const QRect r = list->visualRect(idx);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, QPoint(r.right() - 30, r.center().y()));
        settle();
    }

    void typeOpacity(const char* text) {
        auto* ed = widget<QLineEdit>("edOpacity");
        ed->setFocus();
        ed->selectAll();
        QTest::keyClicks(ed, text);
        settle();
    }

    const LayerProperties& props(int i) { return view->document().layers().at(i).properties(); }
    UndoStore& undo() { return view->document().undoStore(); }

    std::unique_ptr<MainWindow> window;
    LayerListView* list = nullptr;
    VariantView* view = nullptr;
};

} // namespace

TEST_F(LayerPanelTest, ListFollowsTheStackTopLayerFirstAndTheNoLayersLabel) {
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_TRUE(widget<QLabel>("lblNoLayers")->isVisible());
    open({{10, 10, 30, 20}, {50, 60, 40, 40}});
    EXPECT_FALSE(widget<QLabel>("lblNoLayers")->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(list->model()->index(0, 0).data(LayerListModel::LayerIndexRole).toInt(), 2);
    EXPECT_EQ(list->model()->index(2, 0).data(LayerListModel::LayerIndexRole).toInt(), 0);
    EXPECT_TRUE(list->model()->index(2, 0).data(LayerListModel::LayerLockedRole).toBool()); // the background

    // Ctrl extends the selection; the list's selection is the view's.
    clickRow(1);
    clickRow(2, Qt::ControlModifier);
    EXPECT_EQ(view->document().layers().selectedIndexes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(view->document().layers().currentIndex(), 2);
    // And the other way: a layer selected in the view shows in the list.
    view->document().layers().deselectAll();
    view->document().layers().setSelected(0, true);
    view->document().layers().setCurrentIndex(0);
    emit view->layerNotify(0, LayerEvent::Selected);
    settle();
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().front().row(), 2);

    // The eye switches visibility without touching the selection.
    const QRect r = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, layerRowEyeRect(r).center());
    settle();
    EXPECT_FALSE(props(2).visible);
    EXPECT_TRUE(view->document().isModified());
    EXPECT_EQ(view->document().layers().selectedIndexes(), std::vector<int>{0});

    answer = mrNo; // do not save
    window->ActionCloseAllExecute();
    settle();
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_TRUE(widget<QLabel>("lblNoLayers")->isVisible());
}

TEST_F(LayerPanelTest, OpacityTypedSetsEverySelectedLayerAndShowsAgainOnReselect) {
    open({{10, 10, 30, 20}, {50, 60, 40, 40}});
    clickRow(1);
    clickRow(2, Qt::ControlModifier);
    typeOpacity("37");
    EXPECT_DOUBLE_EQ(props(1).opacity, 0.37);
    EXPECT_DOUBLE_EQ(props(2).opacity, 0.37);
    EXPECT_DOUBLE_EQ(props(0).opacity, 1.0);
    EXPECT_EQ(undo().undoCount(), 0); // opacity records no step

    clickRow(0);
    EXPECT_EQ(widget<QLineEdit>("edOpacity")->text(), "100");
    clickRow(1);
    EXPECT_EQ(widget<QLineEdit>("edOpacity")->text(), "37");

    // 250 stays on screen while typing and applies nothing; leaving the field applies 100.
    typeOpacity("250");
    EXPECT_DOUBLE_EQ(props(1).opacity, 0.25); // "25" was valid on the way
    widget<QComboBox>("cmbOperation")->setFocus();
    settle();
    EXPECT_EQ(widget<QLineEdit>("edOpacity")->text(), "100");
    EXPECT_DOUBLE_EQ(props(1).opacity, 1.0);
}

TEST_F(LayerPanelTest, BlendListHoldsTheOperationsAndTheCardsFollowTheCurrentLayer) {
    open({{10, 10, 30, 20}});
    auto* cmb = widget<QComboBox>("cmbOperation");
    ASSERT_EQ(cmb->count(), 44);
    EXPECT_EQ(cmb->itemText(0), "Normal");
    EXPECT_EQ(cmb->itemText(8), "Max (Lighten)");
    EXPECT_EQ(cmb->itemText(20), "Inverse Color Dodge");
    EXPECT_EQ(cmb->itemText(38), "Stereo B+W");
    EXPECT_EQ(cmb->itemText(43), "Luminosity 2");

    auto* cards = widget<QStackedWidget>("CardPanel1");
    clickRow(1);
    EXPECT_EQ(cards->currentWidget()->objectName(), "CardLayerOperationAndLock");
    EXPECT_TRUE(cmb->isEnabled());
    cmb->setCurrentIndex(14);
    EXPECT_EQ(props(1).operation, BlendOp::Overlay);
    EXPECT_EQ(props(0).operation, BlendOp::Normal);

    clickRow(0);
    EXPECT_EQ(cards->currentWidget()->objectName(), "CardConvertBackgroundToLayer");
    EXPECT_FALSE(cmb->isEnabled());
    EXPECT_TRUE(widget("edOpacity")->isEnabled());
    EXPECT_FALSE(widget("btnLock")->isEnabled());
    EXPECT_EQ(widget<QToolButton>("btnConvertBackgroundToLayer")->text(), "Unlock");

    const LayerId background = view->document().layers().at(0).id();
    widget<QToolButton>("btnConvertBackgroundToLayer")->click();
    settle();
    ASSERT_EQ(view->document().layers().count(), 3);
    EXPECT_EQ(view->document().layers().at(1).id(), background);
    EXPECT_FALSE(props(1).locked);
    EXPECT_EQ(undo().undoCaption(0), "Convert Background to Layer");
    EXPECT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(cards->currentWidget()->objectName(), "CardLayerOperationAndLock"); // layer 1 is current
}

TEST_F(LayerPanelTest, AddRemoveDuplicateAreOneStepEachThroughButtonsAndMenu) {
    open({{10, 10, 30, 20}});
    clickRow(1);
    struct Step {
        const char* control; // a button, or an action when it starts with "Action"/"ImageEn"
        const char* caption;
        int countAfter;
    };
    const Step steps[] = {
        {"btnLayerAdd", "Add Layer", 3},
        {"ActionNewLayer", "Add Layer", 4},
        {"btnLayerDuplicate", "Duplicate Layer", 5},
        {"ActionLayerDuplicate", "Duplicate Layer", 6},
        {"btnLayerRemove", "Remove Layer", 5},
        {"ImageEnViewLayersRemoveCurrent1", "Remove Layer", 4},
    };
    int steps_done = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.control);
        const QString name = QString::fromLatin1(s.control);
        if (name.startsWith("btn")) {
            auto* b = widget<QToolButton>(s.control);
            ASSERT_TRUE(b->isEnabled());
            b->click();
        } else {
            QAction* a = window->action(name);
            ASSERT_TRUE(a && a->isEnabled());
            a->trigger();
        }
        settle();
        ++steps_done;
        EXPECT_EQ(view->document().layers().count(), s.countAfter);
        EXPECT_EQ(list->model()->rowCount(), s.countAfter);
        EXPECT_EQ(undo().undoCount(), steps_done);
        EXPECT_EQ(undo().undoCaption(0), s.caption);
    }
    // Undo all the way through the window's command: back to the two layers, the list with it.
    for (int i = 0; i < steps_done; ++i)
        window->action("ActionUndo")->trigger();
    settle();
    EXPECT_EQ(view->document().layers().count(), 2);
    EXPECT_EQ(list->model()->rowCount(), 2);
    // The background alone: nothing to remove.
    clickRow(0);
    EXPECT_FALSE(widget("btnLayerRemove")->isEnabled());
    EXPECT_FALSE(widget("btnLayerDuplicate")->isEnabled());
}

TEST_F(LayerPanelTest, LockGroupAndGroupFrames) {
    open({{10, 10, 30, 20}, {50, 60, 40, 40}, {100, 10, 20, 20}, {150, 10, 20, 20}});
    clickRow(1);
    auto* lock = widget<QToolButton>("btnLock");
    EXPECT_EQ(lock->text(), "Lock");
    lock->click();
    settle();
    EXPECT_TRUE(props(1).locked);
    EXPECT_EQ(lock->text(), "Unlock");
    EXPECT_TRUE(list->model()
                    ->index(list->layerModel()->rowOfLayer(1), 0)
                    .data(LayerListModel::LayerLockedRole)
                    .toBool());
    lock->click();
    settle();
    EXPECT_FALSE(props(1).locked);

    EXPECT_FALSE(widget("btnLayerGroup")->isEnabled()); // one layer
    clickRow(2, Qt::ControlModifier);
    ASSERT_TRUE(widget("btnLayerGroup")->isEnabled());
    widget<QToolButton>("btnLayerGroup")->click();
    settle();
    EXPECT_EQ(props(1).groupIndex, 1000);
    EXPECT_EQ(props(2).groupIndex, 1000);
    clickRow(3);
    clickRow(4, Qt::ControlModifier);
    window->action("ImageEnViewLayersGroup1")->trigger();
    settle();
    EXPECT_EQ(props(3).groupIndex, 1001);
    EXPECT_EQ(undo().undoCaption(0), "Group Layers");

    // The current layer's group mates wear the frame; others do not.
    clickRow(1);
    auto frame = [&](int layer) {
        return list->model()
            ->index(list->layerModel()->rowOfLayer(layer), 0)
            .data(LayerListModel::GroupFrameRole)
            .toBool();
    };
    EXPECT_TRUE(frame(2));
    EXPECT_FALSE(frame(1));
    EXPECT_FALSE(frame(3));
    clickRow(0); // the background is in no group: nothing to ungroup
    EXPECT_FALSE(widget<QToolButton>("btnLayerUngroup")->isEnabled());
    clickRow(1);
    ASSERT_TRUE(widget<QToolButton>("btnLayerUngroup")->isEnabled());
    widget<QToolButton>("btnLayerUngroup")->click();
    settle();
    EXPECT_EQ(props(2).groupIndex, 0);
    EXPECT_EQ(props(4).groupIndex, 1001);
}

TEST_F(LayerPanelTest, PositionCardEqualGapsAlignSnapAndTransformButtons) {
    // Heights 10, 20, 30 at tops 0, 50, 200 (the stack holds them in another order).
    open({{5, 200, 10, 30}, {40, 0, 10, 10}, {80, 50, 10, 20}});
    clickRow(1);
    clickRow(2, Qt::ControlModifier);
    clickRow(3, Qt::ControlModifier);
    auto* mode = widget<QComboBox>("cmbLayersAlign");
    EXPECT_EQ(mode->currentText(), "Canvas");
    mode->setCurrentIndex(0);
    widget<QToolButton>("SpeedButton49")->click();
    settle();
    EXPECT_EQ(props(2).posY, 0);
    EXPECT_EQ(props(3).posY, 95);
    EXPECT_EQ(props(1).posY, 200);
    EXPECT_EQ(undo().undoCaption(0), "Equal Gaps");
    // Against the 300-pixel canvas: gap (300 − 60) / 2 = 120, from 0.
    mode->setCurrentIndex(1);
    widget<QToolButton>("SpeedButton49")->click();
    settle();
    EXPECT_EQ(props(2).posY, 0);
    EXPECT_EQ(props(3).posY, 130);
    EXPECT_EQ(props(1).posY, 270);
    // Align right edges to the canvas.
    widget<QToolButton>("SpeedButton45")->click();
    settle();
    EXPECT_EQ(props(1).posX, 290);
    EXPECT_EQ(props(3).posX, 290);
    EXPECT_TRUE(view->document().isModified());

    auto* snap = widget<QCheckBox>("chSnapToGrid");
    auto* cell = widget<QLineEdit>("EdCellSize");
    EXPECT_FALSE(cell->isEnabled());
    snap->click();
    settle();
    EXPECT_TRUE(view->layersSnap());
    EXPECT_TRUE(cell->isEnabled());
    cell->setText("25");
    EXPECT_EQ(view->layersSnapDistance(), 25);
    cell->setText("3"); // below the range: ignored until the field is left, then 5
    EXPECT_EQ(view->layersSnapDistance(), 25);
    NumericEditExit(cell);
    EXPECT_EQ(cell->text(), "5");
    EXPECT_EQ(view->layersSnapDistance(), 5);
    cell->setText("25");
    widget<QCheckBox>("chLockAspectRatio")->setChecked(!view->layersResizeAspectRatio());
    const bool keep = view->layersResizeAspectRatio();
    widget<QCheckBox>("chTransformGrips")->setChecked(false);
    EXPECT_FALSE(props(2).visibleBox);
    EXPECT_TRUE(props(0).visibleBox); // the background keeps its own
    widget<QToolButton>("btnLayerAdd")->click(); // a new layer follows the box
    settle();
    EXPECT_FALSE(props(4).visibleBox);
    window->action("ActionUndo")->trigger();
    settle();

    // Loading the card (the cursor tool) reads the view back.
    snap->setChecked(false);
    view->setLayersSnap(true, 40);
    view->setLayersResizeAspectRatio(!keep);
    loadPositionCard(*window);
    EXPECT_TRUE(snap->isChecked());
    EXPECT_EQ(cell->text(), "40");
    EXPECT_EQ(widget<QCheckBox>("chLockAspectRatio")->isChecked(), !keep);
    EXPECT_FALSE(widget<QCheckBox>("chTransformGrips")->isChecked()); // as layer 1's grips

    // Transform buttons carry their action's caption and wait for its handler.
    auto* rotate = widget<QToolButton>("btnRotateRight");
    EXPECT_TRUE(rotate->toolTip().startsWith("Rotate Right"));
    EXPECT_EQ(rotate->isEnabled(), window->action("ActionLayerTransform_Rotate90")->isEnabled());
}

TEST_F(LayerPanelTest, ArrowKeysNudgeSelectedUnlockedLayersAndEventsMarkModified) {
    open({{10, 10, 30, 20}, {50, 60, 40, 40}});
    Document& doc = view->document();
    doc.layers().at(2).properties().locked = true;
    doc.layers().selectAll();
    doc.layers().setCurrentIndex(1);
    view->setFocus();
    QTest::keyClick(view->viewport(), Qt::Key_Right);
    QTest::keyClick(view->viewport(), Qt::Key_Down);
    QTest::keyClick(view->viewport(), Qt::Key_Down);
    settle();
    EXPECT_EQ(props(1).rect().topLeft(), QPointF(11, 12));
    EXPECT_EQ(props(2).rect().topLeft(), QPointF(50, 60));
    EXPECT_EQ(props(0).rect().topLeft(), QPointF(0, 0));
    EXPECT_EQ(doc.undoStore().undoCount(), 1);

    doc.setModified(false);
    emit view->layerNotify(0, LayerEvent::Moved); // the background moving is no change
    EXPECT_FALSE(doc.isModified());
    emit view->layerNotify(1, LayerEvent::Resized);
    EXPECT_TRUE(doc.isModified());

    // Clicking a layer on the canvas selects it in the list, presses the cursor tool and shows
    // the Position card; the view's layer interactions become move, resize and rotate (after the
    // click, not while the interaction that reported it still runs).
    auto* cards = widget<QStackedWidget>("pcControls");
    view->setMouseInteractGeneral(MouseInteractItem::None);
    view->setMouseInteractLayers(MouseInteractLayerItem::MoveLayers);
    doc.layers().deselectAll();
    settle();
    const QPointF onLayer2 = view->geometry().canvasToView(QPointF(70, 80));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLayer2.toPoint());
    settle();
    EXPECT_EQ(doc.layers().currentIndex(), 2);
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->layerModel()->layerIndexOfRow(list->selectionModel()->selectedRows().front().row()), 2);
    EXPECT_TRUE(widget<QToolButton>("btnCursorTool")->isChecked());
    EXPECT_EQ(cards->currentWidget()->objectName(), "tabCardPosition");
    EXPECT_TRUE(view->mouseInteractLayers().testFlag(MouseInteractLayerItem::RotateLayers));
}

// A hundred layers: the list opens at once and renders thumbnails only for what it shows.
TEST_F(LayerPanelTest, HundredLayersOpenWithoutRenderingEveryThumbnail) {
    std::vector<QRect> boxes;
    for (int i = 0; i < 100; ++i)
        boxes.push_back(QRect(i, i, 600 + i, 400));
    open(boxes);
    ASSERT_EQ(list->model()->rowCount(), 101);
    QApplication::processEvents();
    EXPECT_GT(list->layerModel()->thumbnailRequests(), 0);
    EXPECT_LT(list->layerModel()->thumbnailRequests(), 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->layerModel()->thumbnailsPending(); }, 10000));
    QApplication::processEvents();
    // The list shows the current layer (the background, at the bottom); the row above it holds
    // layer 1 (k = 0), whose colour fills the middle of its thumbnail. Rows far above are not
    // rendered.
    EXPECT_TRUE(list->layerModel()->thumbnail(0).isNull());
    const QImage top = list->layerModel()->thumbnail(99);
    ASSERT_FALSE(top.isNull());
    const QColor mid = top.pixelColor(top.width() / 2, top.height() / 2);
    const QColor want = colourOf(0);
    EXPECT_LE(std::abs(mid.red() - want.red()) + std::abs(mid.green() - want.green()) +
                  std::abs(mid.blue() - want.blue()),
              3)
        << mid.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_EQ(top.pixelColor(top.width() / 2, 1).alpha(), 0); // a wide layer leaves the band above empty
}
