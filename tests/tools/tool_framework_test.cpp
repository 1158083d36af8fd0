// The tool framework on the real main window: tool buttons and cards, the view configuration of
// the navigation and cursor tools, the numeric card fields and the pop-up adjusters.
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "engine/history/undo_command.h"
#include "project/variant_list.h"
#include "support/window_test.h"
#include "widgets/numeric_edit.h"
#include "tools/popups/tool_angle_form.h"
#include "tools/popups/tool_popups.h"
#include "tools/popups/tool_size_form.h"
#include "tools/popups/track_bar_form.h"
#include "tools/tool_framework.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kestrova;

// Each case sets the text, then checks the validity result and the correction left behind. Only
// whole numbers inside lo..hi are valid. A number past a bound is invalid and leaves that bound as
// the correction, for example "250" in 0..100 leaves "100" and "-9" in -50..-10 leaves "-10". Text
// that is not a whole number leaves no correction.
TEST(NumericEdit, ValueIsValidKeepsTheViolatedBoundAsCorrection) {
    struct Case {
        const char* text;
        int lo, hi;
        bool valid;
        const char* pending;
    };
    // The last case has no correction even though its text is above hi, because the text cannot be
    // read as an int at all.
    const Case cases[] = {
        {"250", 0, 100, false, "100"},
        {"-5", 0, 100, false, "0"},
        {"-", 0, 100, false, ""},
        {"", 0, 100, false, ""},
        {"12a", 0, 100, false, ""},
        {"3.5", 0, 100, false, ""},
        {"0", 0, 100, true, ""},
        {"100", 0, 100, true, ""},
        {"-40", -50, -10, true, ""},
        {"-9", -50, -10, false, "-10"},
        {"99999999999", 5, 100000000, false, ""}, // past int: no number
    };
    // One edit is reused for every case, so the stale property set before each call shows whether
    // the call really resets the correction.
    QLineEdit edit;
    for (const Case& c : cases) {
        edit.setProperty("pendingCorrection", "stale"); // every call starts by clearing it
        edit.setText(c.text);
        EXPECT_EQ(ValueIsValid(&edit, c.lo, c.hi), c.valid) << c.text;
        EXPECT_EQ(pendingCorrection(&edit), QString(c.pending)) << c.text;
    }
    // A null edit is rejected rather than read.
    EXPECT_FALSE(ValueIsValid(nullptr, 0, 1));
    NumericEditExit(nullptr); // no edit, nothing happens
}

namespace {

// Each test builds and shows a real main window, then looks up the tool framework, the stacked
// card pages and the header label. The card pages and the header are found by object name, and the
// first test asserts that all three were found.
class ToolFrameworkTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->show();
        tools = ToolFramework::of(*window);
        pcControls = window->findChild<QStackedWidget*>("pcControls");
        header = window->findChild<QLabel*>("Panel13");
    }

    // Opens a new editor tab and runs the queued events, so the page change, and the cursor-tool
    // reset it causes, reach the view before the test inspects it.
    VariantView* openBlank() {
        VariantView* v = window->CreateEditorTab("/photos/tools.png", 0, true, 1700, 1300, 1, Qt::white, 72);
        QApplication::processEvents();
        return v;
    }

    QToolButton* button(const char* name) { return window->findChild<QToolButton*>(name); }

    // Uses a real mouse click, so the button's own click handling runs just as it would for a
    // user.
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    // A card of a test tool with one numeric parameter, range 0..100, whose change handler follows
    // the rules of every card: muted by SkipChangeEvent and the cursor tool, validated, then
    // applied to `applied`.
    QLineEdit* addTestCard() {
        auto* card = new QWidget;
        auto* layout = new QVBoxLayout(card);
        label = new QLabel("Opacity:", card);
        edit = new QLineEdit(card);
        edit->setObjectName("edtTestValue");
        dropdown = new QToolButton(card);
        // A second edit with no role except to take the focus, so tests can leave the numeric
        // field and trigger its exit handling.
        other = new QLineEdit(card);
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addWidget(dropdown);
        layout->addWidget(other);
        // The spec ties the existing button and card names to this card, so pressing "btnFillTool"
        // shows it with the caption "Fill".
        ToolSpec spec;
        spec.button = "btnFillTool";
        spec.card = "TabCardFillTool";
        spec.caption = "Fill";
        spec.cardWidget = card;
        // The loader copies the tool's stored value into the field each time the tool is selected,
        // which is why the field reads "40" after the first press.
        spec.load = [this] { edit->setText(QString::number(stored)); };
        tools->registerTool(std::move(spec));
        // The drop-down button opens the shared track-bar pop-up under the label, driving this
        // edit within 0..100.
        attachTrackBar(*window, dropdown, label, edit, 0, 100);
        QObject::connect(edit, &QLineEdit::textChanged, edit, [this] {
            // Text that is muted or invalid is dropped before it reaches the stored value. Typing
            // "250" therefore applies 2 and 25 but not 250, and the out-of-range value only
            // arrives through the correction when the field is left.
            if (tools->changeHandlersMuted() || !ValueIsValid(edit, 0, 100))
                return;
            stored = edit->text().toInt();
            applied.push_back(stored);
        });
        return edit;
    }

    std::unique_ptr<MainWindow> window;
    ToolFramework* tools = nullptr;
    QStackedWidget* pcControls = nullptr;
    QLabel* header = nullptr;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QToolButton* dropdown = nullptr;
    QLineEdit* other = nullptr;
    // Starting value of the test tool, shown by the loader and expected unchanged whenever the
    // handler is muted.
    int stored = 40;
    // Every value the handler accepts, in order.
    std::vector<int> applied;
};

} // namespace

TEST_F(ToolFrameworkTest, ZoomAndHandArmTheViewAndShowTheirCards) {
    ASSERT_TRUE(tools && pcControls && header);
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    // A freshly opened page starts with the cursor tool pressed.
    EXPECT_TRUE(button("btnCursorTool")->isChecked());

    click("btnZoomTool");
    EXPECT_TRUE(button("btnZoomTool")->isChecked());
    EXPECT_FALSE(button("btnCursorTool")->isChecked());
    // The zoom tool arms zoom interaction with its own cursor, automatic cursors off and no view
    // menus.
    EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral(MouseInteractItem::Zoom));
    EXPECT_EQ(view->toolCursorKind(), ToolCursor::Zoom);
    EXPECT_FALSE(view->autoCursors());
    EXPECT_EQ(view->popupMenus(), PopupMenus());
    // The header caption carries two leading spaces before the tool name.
    EXPECT_EQ(pcControls->currentWidget()->objectName(), "TabCardZoomTool");
    EXPECT_EQ(header->text(), "  Zoom");

    // The card's mode list re-arms the view at once.
    auto* cmbZoom = window->findChild<QComboBox*>("cmbZoom");
    ASSERT_TRUE(cmbZoom);
    EXPECT_EQ(cmbZoom->itemText(0), "Zoom In/Out");
    // Index 1 switches the view to selection zoom, with a cross cursor and the viewing menu. The
    // change applies at once, without pressing the tool again.
    cmbZoom->setCurrentIndex(1);
    EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral(MouseInteractItem::SelectZoom));
    EXPECT_EQ(view->toolCursorKind(), ToolCursor::Cross);
    EXPECT_EQ(view->popupMenus(), PopupMenus(ViewMode::Viewing));

    // 100% Zoom and Fit the Area act on the view and the status field follows.
    view->setZoom(0.37);
    QTest::mouseClick(window->findChild<QWidget*>("btnZoom100"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->zoom(), 1.0);
    EXPECT_EQ(window->findChild<QLineEdit*>("EdZoom")->text(), "100%");
    QTest::mouseClick(window->findChild<QWidget*>("btnZoomFit"), Qt::LeftButton);
    // Only asserts that fitting moved the zoom off 100%; the exact value depends on the view size.
    EXPECT_NE(view->zoom(), 1.0);
    // The full-screen button toggles: the first click enters full-screen mode and the second
    // leaves it.
    QTest::mouseClick(window->findChild<QWidget*>("btnZoomFullScreen"), Qt::LeftButton);
    EXPECT_TRUE(window->isFullScreenMode());
    QTest::mouseClick(window->findChild<QWidget*>("btnZoomFullScreen"), Qt::LeftButton);
    EXPECT_FALSE(window->isFullScreenMode());

    // Clicking the down button again keeps the tool; the hand releases the zoom button.
    click("btnZoomTool");
    EXPECT_TRUE(button("btnZoomTool")->isChecked());
    click("btnHandTool");
    EXPECT_FALSE(button("btnZoomTool")->isChecked());
    EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral(MouseInteractItem::Scroll));
    // The hand clears every layer interaction and only scrolls.
    EXPECT_EQ(view->mouseInteractLayers(), MouseInteractLayers());
    EXPECT_EQ(view->toolCursorKind(), ToolCursor::Hand);
    EXPECT_EQ(header->text(), "  Hand");

    // Making a card the active page selects its tool.
    pcControls->setCurrentWidget(pcControls->findChild<QWidget*>("TabCardZoomTool"));
    EXPECT_TRUE(button("btnZoomTool")->isChecked());
    // The zoom card's earlier choice of selection zoom is still in force when its page is selected
    // again.
    EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral(MouseInteractItem::SelectZoom));

    // The cursor tool clears general interaction and arms moving, resizing and rotating layers,
    // with automatic cursors, layer menus and the Position card.
    click("btnCursorTool");
    EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral());
    EXPECT_EQ(view->mouseInteractLayers(), MouseInteractLayerItem::MoveLayers |
                                               MouseInteractLayerItem::ResizeLayers |
                                               MouseInteractLayerItem::RotateLayers);
    EXPECT_TRUE(view->autoCursors());
    EXPECT_EQ(view->popupMenus(), ViewMode::LayerEditing | ViewMode::LayerSelection);
    EXPECT_EQ(pcControls->currentWidget()->objectName(), "tabCardPosition");
    EXPECT_EQ(header->text(), "  Position");
}

TEST_F(ToolFrameworkTest, PageAndVariantChangesPressTheCursorToolAndRunItsLoader) {
    int loads = 0;
    // The loader counts how often the cursor tool loads its state.
    tools->setCursorToolLoader([&loads] { ++loads; });
    VariantView* first = openBlank();
    click("btnZoomTool");
    ASSERT_EQ(first->mouseInteractGeneral(), MouseInteractGeneral(MouseInteractItem::Zoom));
    // Opening the first page already ran the loader, so the count is reset to measure only the
    // next page change.
    loads = 0;

    VariantView* second = openBlank(); // a new page becomes active
    ASSERT_NE(first, second);
    EXPECT_TRUE(button("btnCursorTool")->isChecked());
    EXPECT_FALSE(button("btnZoomTool")->isChecked());
    // At least once rather than exactly once, since one page change may press the cursor tool more
    // than once.
    EXPECT_GE(loads, 1);
    EXPECT_EQ(second->mouseInteractLayers(), MouseInteractLayerItem::MoveLayers |
                                                 MouseInteractLayerItem::ResizeLayers |
                                                 MouseInteractLayerItem::RotateLayers);

    click("btnHandTool");
    // The editor page is the view's parent widget, so its tab index is looked up through it.
    window->pgcEditor()->setCurrentIndex(window->pgcEditor()->indexOf(first->parentWidget()));
    ASSERT_EQ(window->ActiveImageEnView(), first);
    EXPECT_TRUE(button("btnCursorTool")->isChecked());
    // The first view had been armed for zoom, but switching back to it re-armed the cursor tool.
    EXPECT_EQ(first->mouseInteractGeneral(), MouseInteractGeneral()) << "the zoom no longer armed";

    // A refresh of the variant list that leaves the same variant shown (an undo, a rename) keeps
    // the user's tool.
    click("btnHandTool");
    // The signal is raised without changing the shown variant.
    emit window->variantsChanged();
    EXPECT_TRUE(button("btnHandTool")->isChecked());

    // Showing another variant through the variant list arms the cursor tool on it.
    auto* list = window->findChild<VariantList*>();
    auto* lbVersions = window->findChild<QListWidget*>("lbVersions");
    ASSERT_TRUE(list && lbVersions);
    // Adds a second version so the list has another row to show.
    list->btAddVersionClick();
    QApplication::processEvents();
    ASSERT_EQ(lbVersions->count(), 2);
    click("btnZoomTool");
    lbVersions->setCurrentRow(1);
    // Selecting the row alone is not enough; the list's click handler is what switches the shown
    // variant.
    list->lbVersionsClick(false);
    QApplication::processEvents();
    VariantView* copy = window->ActiveImageEnView();
    ASSERT_NE(copy, first);
    EXPECT_TRUE(button("btnCursorTool")->isChecked());
    EXPECT_EQ(copy->mouseInteractLayers(), MouseInteractLayerItem::MoveLayers |
                                               MouseInteractLayerItem::ResizeLayers |
                                               MouseInteractLayerItem::RotateLayers);
    // ... and the copy reports its zoom to the status bar like every variant.
    copy->setZoom(0.5);
    EXPECT_EQ(window->findChild<QLineEdit*>("EdZoom")->text(), "50%");
}

TEST_F(ToolFrameworkTest, ImageAndZoomChangesOfEveryVariantRefreshTheWindow) {
    // An undo entry named "Brush" that changes nothing and holds no bytes. It exists only to give
    // a document an undoable history.
    struct NoOp : UndoCommand {
        NoOp() : UndoCommand("Brush") {}
        void swap(Document&) override {}
        std::size_t bytesHeld(const Document&) const override { return 0; }
    };
    VariantView* view = openBlank();
    // A variant added without the window's knowledge (as a duplicate is) gets the handlers at the
    // next variant change.
    auto* copy = new VariantView(view->document().duplicate(), view->parentWidget());
    copy->hide();
    qobject_cast<QVBoxLayout*>(view->parentWidget()->layout())->addWidget(copy);
    // After this signal the copy's image and zoom signals reach the window.
    emit window->variantsChanged();
    QAction* undo = window->action("ActionUndo");
    // A fresh document has nothing to undo.
    ASSERT_FALSE(undo->isEnabled());
    // For each view, one entry is pushed and then cleared, and the image signal is emitted after
    // each change so the Undo action is refreshed from that view's history.
    for (VariantView* v : {view, copy}) {
        v->document().undoStore().push(std::make_unique<NoOp>());
        emit v->imageChanged();
        EXPECT_TRUE(undo->isEnabled()) << "only the shown variant's history counts: " << (v == view);
        EXPECT_EQ(undo->text(), "Undo Brush");
        v->document().undoStore().clear();
        emit v->imageChanged();
        // After the first pass the copy becomes the shown variant, so the second pass checks the
        // copy's history through its own handlers.
        if (v == view) {
            EXPECT_FALSE(undo->isEnabled());
            view->hide();
            copy->show();
        }
    }
    // Zoom changes from the copy also update the status field.
    copy->setZoom(0.25);
    EXPECT_EQ(window->findChild<QLineEdit*>("EdZoom")->text(), "25%");
}

TEST_F(ToolFrameworkTest, ToolsOfLaterWorkStayDisabledAndCannotBePressed) {
    openBlank();
    // For each unfinished tool, the button is disabled, its hint says so, a click leaves it
    // unpressed, and selection through the framework is refused.
    for (const char* name : {"btnShapeTool", "btnTextTool", "btnHorizonTool"}) {
        QToolButton* b = button(name);
        ASSERT_TRUE(b) << name;
        EXPECT_FALSE(b->isEnabled()) << name;
        EXPECT_TRUE(b->toolTip().contains("not available yet")) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_FALSE(b->isChecked()) << name;
        EXPECT_FALSE(tools->selectTool(name)) << name;
    }
    // The refused clicks leave the cursor tool pressed.
    EXPECT_TRUE(button("btnCursorTool")->isChecked());
    for (const char* name : {"btnZoomTool", "btnHandTool", "btnCursorTool"})
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    // The hints are those of the tool bar, in the interface language.
    EXPECT_EQ(button("btnZoomTool")->toolTip(), "Zoom In/Out");
    EXPECT_EQ(button("btnCursorTool")->toolTip(), "Select Layer");
}

TEST_F(ToolFrameworkTest, OutOfRangeNumbersSnapToTheBoundWhenTheFieldIsLeft) {
    openBlank();
    addTestCard();
    // Waiting for the window to become active makes focus changes real, so leaving the field fires
    // its exit handling.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    click("btnFillTool");
    EXPECT_EQ(edit->text(), "40") << "loaded from the tool's state";
    EXPECT_EQ(header->text(), "  Fill");
    // Selecting the tool ran the loader, whose text change may have gone through the handler, so
    // the list is cleared.
    applied.clear();

    edit->setFocus();
    // The whole text is selected so that typing replaces "40" instead of appending to it.
    edit->selectAll();
    QTest::keyClicks(edit, "250");
    EXPECT_EQ(edit->text(), "250");
    EXPECT_EQ(applied, std::vector<int>({2, 25})) << "only the numbers in range apply while typing";
    // Leaving the field applies the pending correction: the text becomes "100" and that change
    // passes through the handler, so 100 is stored and the correction is cleared.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), "100");
    EXPECT_EQ(stored, 100);
    EXPECT_TRUE(pendingCorrection(edit).isEmpty());

    // A lone minus or an empty field applies nothing and stays as typed.
    for (const char* text : {"-", ""}) {
        applied.clear();
        edit->setFocus();
        edit->selectAll();
        // An empty string cannot be typed, so the selected text is erased with Backspace instead.
        if (*text)
            QTest::keyClicks(edit, text);
        else
            QTest::keyClick(edit, Qt::Key_Backspace);
        other->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(edit->text(), text);
        EXPECT_TRUE(applied.empty()) << text;
        EXPECT_EQ(stored, 100);
    }
}

TEST_F(ToolFrameworkTest, ChangeHandlersOfOtherCardsAreMutedWhileTheCursorToolIsDown) {
    VariantView* view = openBlank();
    addTestCard();
    // The cursor tool is the one pressed, so every other card's handler is muted.
    ASSERT_TRUE(button("btnCursorTool")->isChecked());
    applied.clear();
    edit->setText("77");
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(stored, 40);
    auto* cmbZoom = window->findChild<QComboBox*>("cmbZoom");
    // While the cursor tool is down, even the zoom card's mode list does not arm the view.
    cmbZoom->setCurrentIndex(1);
    EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral()) << "the zoom card does not arm the view";

    // Once the test tool is pressed its handler runs again, and the same text is accepted.
    click("btnFillTool");
    edit->setText("77");
    EXPECT_EQ(stored, 77);
}

TEST_F(ToolFrameworkTest, TrackBarPopupFollowsTheEditAndClosesOnAClickElsewhere) {
    openBlank();
    addTestCard();
    click("btnFillTool");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    edit->setText("35");
    // The pop-up is created on the first request and the same instance is returned later, as
    // checked at the end.
    TFormTrackBar* popup = FormTrackBar(*window);
    ASSERT_TRUE(popup);
    // A press on the drop-down button opens the pop-up bound to this card's edit, with the slider
    // set from the edit's value.
    QTest::mousePress(dropdown, Qt::LeftButton);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->AssociatedEdit(), edit);
    EXPECT_EQ(popup->TrackBar1()->value(), 35);
    EXPECT_EQ(popup->height(), TFormTrackBar::kHeight);
    // The pop-up opens at the label's bottom-left corner. Its right edge lines up with the
    // drop-down's right edge, with the +1 because a rectangle's right() is inclusive.
    EXPECT_EQ(popup->geometry().topLeft(), label->mapToGlobal(QPoint(0, label->height())));
    EXPECT_EQ(popup->geometry().right() + 1, dropdown->mapToGlobal(QPoint(dropdown->width(), 0)).x());

    applied.clear();
    // Moving the slider writes the edit, and that text change runs the card handler once.
    popup->TrackBar1()->setValue(62);
    EXPECT_EQ(edit->text(), "62");
    EXPECT_EQ(applied, std::vector<int>({62}));

    // A press anywhere outside reaches the pop-up first, through the window system.
    QWidget* elsewhere = window->findChild<QWidget*>("pgcEditor");
    // The click goes through the window handle at the editor's position, as a real press outside
    // the pop-up would.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      elsewhere->mapTo(window.get(), QPoint(5, 5)));
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(FormTrackBar(*window), popup) << "made once, kept";
}

TEST_F(ToolFrameworkTest, SizePopupMovesBothSizesWhileLinked) {
    openBlank();
    QLineEdit width(window.get()), height(window.get());
    width.setText("30");
    height.setText("55");
    TFormToolSizeAdjustment* popup = FormToolSizeAdjustment(*window);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->btnLink()->isChecked()) << "linked at start";
    // Displaying the pop-up binds it to both edits and loads each slider from its edit's text.
    popup->Display(&width, &height);
    EXPECT_EQ(popup->trkBrushWidth()->value(), 30);
    EXPECT_EQ(popup->trkBrushHeight()->value(), 55);
    EXPECT_EQ(popup->trkBrushWidth()->maximum(), 120);
    // The pop-up's right edge lines up with the right edge of the height edit.
    EXPECT_EQ(popup->geometry().right() + 1, height.mapToGlobal(QPoint(height.width(), 0)).x());

    // While linked, moving the width slider writes both edits and moves the height slider as well.
    popup->trkBrushWidth()->setValue(80);
    EXPECT_EQ(width.text(), "80");
    EXPECT_EQ(height.text(), "80");
    EXPECT_EQ(popup->trkBrushHeight()->value(), 80);

    // Once unlinked, each slider writes only its own edit.
    popup->btnLink()->setChecked(false);
    popup->trkBrushWidth()->setValue(17);
    EXPECT_EQ(width.text(), "17");
    EXPECT_EQ(height.text(), "80");
    EXPECT_EQ(popup->trkBrushHeight()->value(), 80);
    popup->trkBrushHeight()->setValue(101);
    EXPECT_EQ(width.text(), "17");
    EXPECT_EQ(height.text(), "101");

    // The preview shows a tall tip: dark in the middle column, white at the sides.
    const QImage preview = popup->ievPreview()->pixmap().toImage();
    ASSERT_EQ(preview.size(), QSize(100, 100));
    EXPECT_LT(qGray(preview.pixel(50, 20)), 60);
    EXPECT_EQ(qGray(preview.pixel(20, 50)), 255);
    popup->close();
}

TEST_F(ToolFrameworkTest, AnglePopupTurnsTheBrushTipShownInItsPreview) {
    openBlank();
    ToolState& state = window->toolState();
    // A wide, flat rectangle, 80 by 12, so that a turn by 90 degrees moves the dark area from the
    // horizontal axis to the vertical one.
    state.fCurrentBrushShape_Name = "Rectangle";
    state.fCurrentBrushWidth = 80;
    state.fCurrentBrushHeight = 12;
    QLineEdit angle(window.get());
    angle.setText("0");
    TFormToolAngleAdjustment* popup = FormToolAngleAdjustment(*window);
    ASSERT_TRUE(popup);
    popup->Display(&angle);
    EXPECT_EQ(popup->trkBrushAngle()->value(), 0);
    EXPECT_EQ(popup->trkBrushAngle()->maximum(), 360);
    // Reads the current preview on every call, so it sees the preview redrawn after the angle
    // changes.
    auto grey = [popup](int x, int y) { return qGray(popup->ievPreview()->pixmap().toImage().pixel(x, y)); };
    // Lying flat: dark left of the centre, white above it.
    EXPECT_EQ(grey(15, 50), 0);
    EXPECT_EQ(grey(50, 15), 255);
    // The new angle is written back to the edit, and the preview is redrawn turned upright.
    popup->trkBrushAngle()->setValue(90);
    EXPECT_EQ(angle.text(), "90");
    EXPECT_EQ(grey(15, 50), 255);
    EXPECT_EQ(grey(50, 15), 0);
    popup->close();
}

TEST_F(ToolFrameworkTest, TheViewsOwnMenuHoldsTheCommandsOfTheToolsModes) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    // Sends a mouse context-menu event to the viewport at (20, 20) and collects the object names
    // of the menu's non-separator actions. It returns an empty list when no menu with that name is
    // found.
    const auto menuAt = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), view->viewport()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(view->viewport(), &event);
        QApplication::processEvents();
        QMenu* menu = window->findChild<QMenu*>("ViewPopupMenu");
        QStringList names;
        if (menu) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    names << a->objectName();
            // The menu is closed and the events are run, so the next call sees a newly built menu.
            menu->close();
            QApplication::processEvents();
        }
        return names;
    };
    // The cursor tool: layer editing and layer selection commands.
    const QStringList layers = menuAt();
    EXPECT_TRUE(layers.contains("ImageEnViewLayersMoveBringToFront1"));
    EXPECT_TRUE(layers.contains("ImageEnViewLayersSelectAll1"));
    EXPECT_FALSE(layers.contains("ActionZoomToFit"));
    // The hand: viewing commands only. The zoom tool shows no menu (its right click zooms out).
    click("btnHandTool");
    // Exactly two entries, in this order, for the hand.
    EXPECT_EQ(menuAt(), QStringList({"ActionView_100", "ActionZoomToFit"}));
    click("btnZoomTool");
    EXPECT_TRUE(menuAt().isEmpty());
}
