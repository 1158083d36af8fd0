// The history panel: rows of the active variant's undo store, jumps by click and by the buttons,
// Clear History, collapsed card edits, and following the active page and variant.
#include "app/window/main_window.h"
#include "engine/document/commands/layer_properties_command.h"
#include "engine/document/commands/layer_stack_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "layers/history_commands.h"
#include "layers/history_panel.h"
#include "project/variant_list.h"
#include "support/window_test.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace kestrova;

namespace {

// A step whose exchange with the document fails (a spilled step whose file is gone, say).
class FailingCommand : public UndoCommand {
public:
    // The caption "Broken" names this step's row, and swap throws every time, so any undo or redo
    // that crosses this step raises std::runtime_error.
    FailingCommand() : UndoCommand("Broken") {}
    void swap(Document&) override { throw std::runtime_error("step unreadable"); }
    std::size_t bytesHeld(const Document&) const override { return 0; }
};

// Each test gets a new window with one editor tab. SetUp caches the view, list and panel, so view
// still points at the first variant after another page or variant becomes active.
class HistoryPanelTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->show();
        window->CreateEditorTab("/photos/beach.jpg", 0, true, 40, 30, 2, QColor(200, 40, 10));
        view = window->ActiveImageEnView();
        lbHistory = window->findChild<QListWidget*>("lbHistory");
        // May return null; the first test asserts that it does not before using it.
        panel = historyPanel(*window);
    }

    Document& doc() { return view->document(); }
    UndoStore& store() { return doc().undoStore(); }
    // The background is layer 0. After a jump, its opacity shows whether the document itself
    // changed and not just the list.
    double backgroundOpacity() { return doc().layers().at(0).properties().opacity; }

    // Returns the row texts top to bottom; row 0 is always "Start".
    QStringList rows() const {
        QStringList r;
        for (int i = 0; i < lbHistory->count(); ++i)
            r << lbHistory->item(i)->text();
        return r;
    }
    bool enabled(const char* name) const { return window->findChild<QToolButton*>(name)->isEnabled(); }
    void press(const char* name) { QTest::mouseClick(window->findChild<QToolButton*>(name), Qt::LeftButton); }
    // Clicks the centre of the row's rectangle, so the jump goes through the list's own click
    // handling rather than through setCurrentRow.
    void clickRow(int row) {
        QTest::mouseClick(lbHistory->viewport(), Qt::LeftButton, {},
                          lbHistory->visualItemRect(lbHistory->item(row)).center());
    }

    // Real changes through the engine, announced as the editing code does.
    void setOpacity(const QString& caption, double opacity) {
        Layer& background = doc().layers().at(0);
        // The step is pushed while the old opacity is still in place. The expectation of 1.0 after
        // undoing everything depends on that order.
        store().push(
            std::make_unique<LayerPropertiesCommand>(caption, doc(), std::vector<LayerId>{background.id()}));
        background.properties().opacity = opacity;
        // Announcing the change is what the rows are expected to follow; the tests check the list
        // only after these calls.
        view->documentChanged();
    }
    void addLayer(const QString& caption) {
        store().push(std::make_unique<LayerStackCommand>(caption, doc()));
        doc().layers().append(std::make_unique<RasterLayer>(Bitmap(7, 5, PixelFormat::Rgb24)));
        view->documentChanged();
    }
    // Three changes: A (opacity 0.75), B (a layer added), C (opacity 0.25).
    void makeABC() {
        // Afterwards: undoCount 3, redoCount 0, opacity 0.25, two layers.
        setOpacity("A", 0.75);
        addLayer("B");
        setOpacity("C", 0.25);
    }

    std::unique_ptr<MainWindow> window;
    VariantView* view = nullptr;
    QListWidget* lbHistory = nullptr;
    HistoryPanel* panel = nullptr;
};

} // namespace

TEST_F(HistoryPanelTest, FreshViewShowsStartAloneAndNoViewShowsTheLabel) {
    ASSERT_TRUE(panel);
    EXPECT_EQ(rows(), QStringList({"Start"}));
    EXPECT_EQ(lbHistory->currentRow(), 0);
    EXPECT_TRUE(window->findChild<QLabel*>("lblNoEvents")->isHidden());
    for (const char* name :
         {"btnHistoryFirst", "btnHistoryPrevious", "btnHistoryClear", "btnHistoryNext", "btnHistoryLast"})
        EXPECT_FALSE(enabled(name)) << name;

    // Closing the only page leaves nothing to show; the buttons do nothing then.
    setOpacity("A", 0.5);
    // Clears the modified flag, so closing is not held up by an unsaved change.
    doc().setModified(false);
    window->ActionCloseExecute();
    ASSERT_EQ(window->ActiveImageEnView(), nullptr);
    EXPECT_EQ(lbHistory->count(), 0);
    EXPECT_FALSE(window->findChild<QLabel*>("lblNoEvents")->isHidden());
    // With no view the buttons are disabled, so the handlers are called directly; they must leave
    // the empty list empty.
    panel->btnHistoryFirstClick();
    panel->btnHistoryLastClick();
    EXPECT_EQ(lbHistory->count(), 0);
}

TEST_F(HistoryPanelTest, ClickJumpsBackAndForthAndGreysTheRowsAfterThePresent) {
    makeABC();
    EXPECT_EQ(rows(), QStringList({"Start", "A", "B", "C"}));
    EXPECT_EQ(lbHistory->currentRow(), 3);
    EXPECT_TRUE(enabled("btnHistoryFirst"));
    EXPECT_FALSE(enabled("btnHistoryLast"));

    // The row index equals the number of applied steps: row 1 leaves one step (A) done and two to
    // redo.
    clickRow(1); // undoes C and B
    EXPECT_EQ(store().undoCount(), 1);
    EXPECT_EQ(store().redoCount(), 2);
    EXPECT_EQ(backgroundOpacity(), 0.75);
    EXPECT_EQ(doc().layers().count(), 1);
    EXPECT_EQ(rows(), QStringList({"Start", "A", "B", "C"})); // the rows stay after a jump
    EXPECT_EQ(lbHistory->currentRow(), 1);
    // Rows up to and including the present use kPresentText; rows after it use kRedoText.
    const std::vector<QColor> greyAfterA = {HistoryPanel::kPresentText, HistoryPanel::kPresentText,
                                            HistoryPanel::kRedoText, HistoryPanel::kRedoText};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(panel->itemTextColour(row), greyAfterA[size_t(row)]) << row;
    EXPECT_TRUE(enabled("btnHistoryNext"));
    EXPECT_TRUE(enabled("btnHistoryLast"));
    EXPECT_EQ(window->action("ActionUndo")->text(), "Undo A");
    EXPECT_EQ(window->action("ActionRedo")->text(), "Redo B");

    // The selected row is filled inside the 6-pixel inset only.
    QApplication::processEvents();
    const QImage shot = lbHistory->viewport()->grab().toImage();
    const QRect r = lbHistory->visualItemRect(lbHistory->item(1));
    const qreal dpr = shot.devicePixelRatio();
    // The grab is in device pixels, so logical coordinates are scaled: with a ratio of 2, (10, 10)
    // reads pixel (20, 20).
    auto at = [&](int x, int y) { return QColor(shot.pixel(int(x * dpr), int(y * dpr))); };
    // A point 7 pixels in lies inside the 6-pixel inset and shows the fill. Points 3 pixels in, or
    // at the bottom-right corner, lie in the margin and do not.
    EXPECT_EQ(at(r.left() + 7, r.top() + 7), HistoryPanel::kSelectedFill);
    EXPECT_EQ(at(r.right() - 2, r.bottom() - 1), lbHistory->palette().color(QPalette::Base));
    EXPECT_NE(at(r.left() + 3, r.top() + 3), HistoryPanel::kSelectedFill);

    clickRow(3); // redoes B and C
    EXPECT_EQ(store().undoCount(), 3);
    EXPECT_EQ(store().redoCount(), 0);
    EXPECT_EQ(backgroundOpacity(), 0.25);
    EXPECT_EQ(doc().layers().count(), 2);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(panel->itemTextColour(row), HistoryPanel::kPresentText) << row;
}

TEST_F(HistoryPanelTest, ButtonsStepThroughTheStore) {
    makeABC();
    struct Case {
        const char* button;
        // Used when the button is disabled, to show its handler does no harm.
        void (HistoryPanel::*handler)();
        int undoCount;
        double opacity;
    };
    // The cases run in order and each starts from the state the previous one left. After First the
    // count is 0, so Previous stays at 0.
    const Case cases[] = {
        {"btnHistoryFirst", &HistoryPanel::btnHistoryFirstClick, 0, 1.0},       // everything undone
        {"btnHistoryPrevious", &HistoryPanel::btnHistoryPreviousClick, 0, 1.0}, // nothing above Start
        {"btnHistoryNext", &HistoryPanel::btnHistoryNextClick, 1, 0.75},
        {"btnHistoryLast", &HistoryPanel::btnHistoryLastClick, 3, 0.25},         // everything redone
        {"btnHistoryNext", &HistoryPanel::btnHistoryNextClick, 3, 0.25},         // nothing below the last row
        {"btnHistoryPrevious", &HistoryPanel::btnHistoryPreviousClick, 2, 0.75}, // C undone
    };
    for (const Case& c : cases) {
        // A disabled button cannot be pressed; its handler must still do nothing harmful.
        if (enabled(c.button))
            press(c.button);
        else
            (panel->*c.handler)();
        EXPECT_EQ(store().undoCount(), c.undoCount) << c.button;
        // Row 0 is Start, so the current row always equals the undo count.
        EXPECT_EQ(lbHistory->currentRow(), c.undoCount) << c.button;
        EXPECT_EQ(backgroundOpacity(), c.opacity) << c.button;
        EXPECT_EQ(enabled("btnHistoryFirst"), c.undoCount > 0) << c.button;
        EXPECT_EQ(enabled("btnHistoryLast"), c.undoCount < 3) << c.button;
    }
    // The last case undoes only C, so B's added layer is still there.
    EXPECT_EQ(doc().layers().count(), 2);
}

TEST_F(HistoryPanelTest, NewChangeAfterAJumpDropsTheRedoRowsAndKeepsTheRest) {
    makeABC();
    // Raw item pointers are kept so the test can check that the rebuild reuses the same items for
    // rows that did not change.
    QListWidgetItem* start = lbHistory->item(0);
    QListWidgetItem* a = lbHistory->item(1);
    clickRow(1);
    // A new step after the jump to row 1 discards B and C from the redo side.
    setOpacity("D", 0.5); // the list follows image changes again after the jump
    EXPECT_EQ(rows(), QStringList({"Start", "A", "D"}));
    EXPECT_EQ(lbHistory->currentRow(), 2);
    // The rebuild changed only what differs.
    EXPECT_EQ(lbHistory->item(0), start);
    EXPECT_EQ(lbHistory->item(1), a);

    // Undo through the menu rebuilds with the undone row kept as the next redo.
    ActionUndoExecute(*window);
    EXPECT_EQ(rows(), QStringList({"Start", "A", "D"}));
    EXPECT_EQ(lbHistory->currentRow(), 1);
}

TEST_F(HistoryPanelTest, FailedJumpStillFollowsLaterChanges) {
    setOpacity("A", 0.75);
    store().push(std::make_unique<FailingCommand>());
    setOpacity("C", 0.25);
    {
        // Blocks signals so selecting the row does not start the jump itself; the direct call
        // below then raises its exception inside EXPECT_THROW.
        const QSignalBlocker quiet(lbHistory);
        // Row 1 is A. Jumping there undoes C and then the failing step at row 2, which throws.
        lbHistory->setCurrentRow(1);
    }
    EXPECT_THROW(panel->lbHistoryClick(), std::runtime_error);
    setOpacity("D", 0.5);
    // Nothing is assumed about what the failed jump left in the store; the rows only have to match
    // it.
    EXPECT_EQ(rows(), historyItems(store()));
    EXPECT_EQ(rows().last(), "D");
    EXPECT_EQ(lbHistory->currentRow(), store().undoCount());
}

TEST_F(HistoryPanelTest, CardEditsOfOneLayerFormOneEntryThatUndoesTheWholeRun) {
    const LayerId background = doc().layers().at(0).id();
    // The record is taken before the value changes. The results below show true when a new entry
    // was added and false when the edit joined the previous run.
    auto cardEdit = [&](LayerId id, double opacity) {
        PropsEditedRecord record = propsEditedRecord(doc(), {id});
        doc().layers().byId(id)->properties().opacity = opacity;
        return AddPropsEditedRecordToHistory(*window, std::move(record));
    };
    // Clears the flag, so the next checks show that the card edits themselves mark the variant
    // modified.
    doc().setModified(false);
    EXPECT_TRUE(cardEdit(background, 0.9));
    EXPECT_FALSE(cardEdit(background, 0.8));
    EXPECT_FALSE(cardEdit(background, 0.7));
    EXPECT_EQ(rows(), QStringList({"Start", "Edit Layer Properties"}));
    EXPECT_TRUE(doc().isModified());
    // A modified page's tab text ends with " *".
    EXPECT_TRUE(window->pgcEditor()->tabText(0).endsWith(" *"));

    // Another layer's edit is its own entry: the first one holds only the background.
    addLayer("Layer");
    const LayerId other = doc().layers().at(1).id();
    EXPECT_TRUE(cardEdit(other, 0.4));
    // Another edit of the background still starts a new entry, because the entry before it belongs
    // to the other layer.
    EXPECT_TRUE(cardEdit(background, 0.6));
    EXPECT_EQ(rows(), QStringList({"Start", "Edit Layer Properties", "Layer", "Edit Layer Properties",
                                   "Edit Layer Properties"}));

    panel->btnHistoryFirstClick();
    EXPECT_EQ(backgroundOpacity(), 1.0);
    // Row 1 holds the run 0.9, 0.8, 0.7; redoing it applies only the final 0.7.
    panel->btnHistoryNextClick(); // the collapsed run: its last value, not an intermediate one
    EXPECT_EQ(backgroundOpacity(), 0.7);
}

TEST_F(HistoryPanelTest, ClearAsksFirstAndCancelKeepsTheEntries) {
    makeABC();
    // Leaves undoCount 2; Cancel must keep that.
    clickRow(2);
    // From the fixture: answer is the reply given to the next question, and messages records each
    // question's text.
    answer = mrCancel;
    press("btnHistoryClear");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Clear all history of changes?");
    EXPECT_EQ(rows(), QStringList({"Start", "A", "B", "C"}));
    EXPECT_EQ(store().undoCount(), 2);

    answer = mrYes;
    // The action asks the same question again, so the count grows to 2.
    window->action("ActionClearHistory")->trigger();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(rows(), QStringList({"Start"}));
    EXPECT_EQ(store().undoCount() + store().redoCount(), 0);
    // Row 2 had A and B applied, so opacity stays 0.75; clearing drops the steps without undoing
    // them.
    EXPECT_EQ(backgroundOpacity(), 0.75); // the picture stays as it is
    for (const char* name :
         {"btnHistoryFirst", "btnHistoryPrevious", "btnHistoryClear", "btnHistoryNext", "btnHistoryLast"})
        EXPECT_FALSE(enabled(name)) << name;
}

TEST_F(HistoryPanelTest, FollowsTheActivePageAndVariant) {
    setOpacity("A", 0.75);
    auto* variants = window->findChild<VariantList*>();
    auto* lbVersions = window->findChild<QListWidget*>("lbVersions");
    // Adds a variant; selecting row 1 and calling lbVersionsClick switches the view to it, and
    // processing events lets the switch finish.
    variants->btAddVersionClick();
    lbVersions->setCurrentRow(1);
    variants->lbVersionsClick(false);
    QApplication::processEvents();
    VariantView* copy = window->ActiveImageEnView();
    ASSERT_NE(copy, view);
    // Compared against the copy's own store, so the test does not fix what history the copy starts
    // with.
    EXPECT_EQ(rows(), historyItems(copy->document().undoStore()));
    EXPECT_EQ(panel->shownView(), copy);

    lbVersions->setCurrentRow(0);
    variants->lbVersionsClick(false);
    QApplication::processEvents();
    EXPECT_EQ(rows(), QStringList({"Start", "A"}));

    // The new page becomes active with only Start. Going back to page 0 shows its rows again, with
    // the current row at 1 after A.
    window->CreateEditorTab("/photos/other.jpg", 0, true, 20, 20, 1);
    EXPECT_EQ(rows(), QStringList({"Start"}));
    window->pgcEditor()->setCurrentIndex(0);
    EXPECT_EQ(rows(), QStringList({"Start", "A"}));
    EXPECT_EQ(lbHistory->currentRow(), 1);
}
