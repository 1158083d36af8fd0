/*
 * Keeps the lbHistory list in step with the undo store of the window's active variant view and
 * turns row clicks into undo or redo jumps. rebuild is the central path: it follows the active
 * view, syncs the rows from historyItems and makes the row at the undo count current. Row changes
 * made by code set m_skipHistoryClick through FlagSet, so lbHistoryClick does not treat them as
 * jumps. A jump detaches the imageChanged connection through ImageChangeDetached, so the store
 * changes it causes do not rebuild the list midway. The navigation buttons select a row and jump
 * to it.
 */
#include "layers/history_panel.h"

#include "engine/document/document.h"
#include "engine/util/rounding.h"
#include "layers/history_commands.h"
#include "services/editor_window.h"
#include "services/translation/translator.h"
#include "widgets/variant_view.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

namespace kestrova {

// Undo captions are walked from the highest index down. With 3 undo and 2 redo steps the rows are
// Start, undo 2, undo 1, undo 0, redo 0, redo 1, and the present state is row 3, the undo count.
QStringList historyItems(const UndoStore& store) {
    QStringList items{TranslateString("Start")};
    for (int i = store.undoCount() - 1; i >= 0; --i)
        items << store.undoCaption(i);
    for (int i = 0; i < store.redoCount(); ++i)
        items << store.redoCaption(i);
    return items;
}

bool syncListItems(QListWidget& list, const QStringList& items) {
    bool changed = false;
    // The comma expression sets changed only after a loop body ran, that is, only when an item was
    // appended.
    for (int i = list.count(); i < items.size(); ++i, changed = true)
        list.addItem(items[i]);
    // Removes rows from the end until the counts match; takeItem hands the item over to the
    // caller, hence the delete.
    for (; list.count() > items.size(); changed = true)
        delete list.takeItem(list.count() - 1);
    // Texts are compared only after the counts match, so a freshly appended row already has its
    // text and is never re-texted.
    for (int i = 0; i < items.size(); ++i)
        if (list.item(i)->text() != items[i]) {
            list.item(i)->setText(items[i]);
            changed = true;
        }
    return changed;
}

namespace {

// Clears a flag when the scope ends, also when it ends by an exception.
class FlagSet {
public:
    explicit FlagSet(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagSet() { m_flag = false; }
    FlagSet(const FlagSet&) = delete;
    FlagSet& operator=(const FlagSet&) = delete;

private:
    bool& m_flag;
};

// Draws a row shrunk by the inset: the selected row filled dark, the text white up to the present
// state and grey after it.
class HistoryItemDelegate : public QStyledItemDelegate {
public:
    explicit HistoryItemDelegate(HistoryPanel& panel) : QStyledItemDelegate(&panel), m_panel(panel) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The row is one text line high plus the inset on both sides and 6 more pixels; the width
        // is a fixed hint.
        return {100, QFontMetrics(option.font).height() + 2 * HistoryPanel::kInset + 6};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int inset = HistoryPanel::kInset;
        const QRect r = option.rect.adjusted(inset, inset, -inset, -inset);
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(r, selected ? HistoryPanel::kSelectedFill : option.palette.color(QPalette::Base));
        const QFontMetrics fm(option.font);
        const int x = r.left() + inset;
        // Centres the text line in the shrunk rectangle, rounding each half separately: r.height()
        // 31 and fm.height() 15 give top + 16 - 8 = top + 8.
        const int y =
            r.top() + int(roundHalfToEven(r.height() / 2.0)) - int(roundHalfToEven(fm.height() / 2.0));
        p->setFont(option.font);
        // The colour comes from the present undo count at paint time, so a jump turns rows grey or
        // white without the list being rebuilt.
        p->setPen(m_panel.itemTextColour(index.row()));
        // The width is clamped at zero for rows narrower than the insets, and longer text is
        // elided on the right.
        p->drawText(QRect(x, y, std::max(0, r.right() - x), fm.height()), Qt::AlignLeft | Qt::AlignTop,
                    fm.elidedText(index.data().toString(), Qt::ElideRight, std::max(0, r.right() - x)));
    }

private:
    HistoryPanel& m_panel;
};

} // namespace

// Detaches the panel from the shown view's image changes for a scope (a jump), and attaches it
// again when the scope ends, whatever way it ends.
class ImageChangeDetached {
public:
    explicit ImageChangeDetached(HistoryPanel& panel) : m_panel(panel) { m_panel.detachImageChanged(); }
    ~ImageChangeDetached() { m_panel.attachImageChanged(); }
    ImageChangeDetached(const ImageChangeDetached&) = delete;
    ImageChangeDetached& operator=(const ImageChangeDetached&) = delete;

private:
    HistoryPanel& m_panel;
};

HistoryPanel::HistoryPanel(EditorWindow& window) : QObject(&window), m_window(window) {
    setObjectName("HistoryPanel");
    // Both widgets are found by object name. The list is used without a check from here on, while
    // the label is optional because UpdateLabelNoEvents tests it.
    m_list = window.findChild<QListWidget*>("lbHistory");
    m_label = window.findChild<QLabel*>("lblNoEvents");
    m_list->setItemDelegate(new HistoryItemDelegate(*this));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every change of the current row reaches lbHistoryClick, including changes made by code;
    // m_skipHistoryClick and the check against the undo count keep those changes from jumping.
    connect(m_list, &QListWidget::currentRowChanged, this, &HistoryPanel::lbHistoryClick);

    struct Button {
        const char* name;
        void (HistoryPanel::*handler)();
    };
    const Button buttons[] = {
        {"btnHistoryFirst", &HistoryPanel::btnHistoryFirstClick},
        {"btnHistoryPrevious", &HistoryPanel::btnHistoryPreviousClick},
        {"btnHistoryNext", &HistoryPanel::btnHistoryNextClick},
        {"btnHistoryLast", &HistoryPanel::btnHistoryLastClick},
        {"btnHistoryClear", &HistoryPanel::btnHistoryClearClick},
    };
    for (const Button& b : buttons) {
        connect(window.findChild<QToolButton*>(b.name), &QToolButton::clicked, this, b.handler);
        window.setControlWorking(QLatin1String(b.name));
    }

    // Page switches, changes of the variants and re-translation (the "Start" row) all rebuild the
    // list.
    connect(&window, &EditorWindow::activePageChanged, this, &HistoryPanel::UpdateHistoryList);
    connect(&window, &EditorWindow::variantsChanged, this, &HistoryPanel::UpdateHistoryList);
    connect(&window, &EditorWindow::interfaceTranslated, this, &HistoryPanel::UpdateHistoryList);
    UpdateHistoryList();
}

void HistoryPanel::follow(VariantView* view) {
    // Nothing needs to change while the same view is still followed.
    if (view == shownView())
        return;
    // The old connection is dropped before m_view changes, because attachImageChanged only
    // connects while m_imageChanged is empty.
    detachImageChanged();
    if (m_view)
        m_view->removeEventFilter(this);
    m_view = view;
    attachImageChanged();
    // Showing another variant of the page (the variant list) hides this one without a page
    // change; its hiding tells.
    if (view)
        view->installEventFilter(this);
}

VariantView* HistoryPanel::shownView() const {
    // m_view is a QPointer, so this returns null once the followed view has been destroyed.
    return static_cast<VariantView*>(m_view.data());
}

void HistoryPanel::attachImageChanged() {
    // The empty-handle check keeps at most one connection, so repeated calls, such as the one
    // ImageChangeDetached's destructor makes, do not stack up connections.
    if (m_view && !m_imageChanged)
        m_imageChanged = connect(shownView(), &VariantView::imageChanged, this, [this] {
            // The history buttons and the Undo and Redo captions follow the store; a drag that
            // reports every move leaves the store alone until it ends.
            if (rebuild())
                m_window.UpdateButtonStatus();
        });
}

void HistoryPanel::detachImageChanged() {
    disconnect(m_imageChanged);
    m_imageChanged = {};
}

bool HistoryPanel::eventFilter(QObject* watched, QEvent* event) {
    // Several hides in a row share one deferred check, because m_followPending stays set until the
    // timer runs.
    if (event->type() == QEvent::HideToParent && !m_followPending) {
        // Checked once the variant list has finished showing one view and hiding the others.
        m_followPending = true;
        // A zero timer runs after the current event handling ends, by which time the newly shown
        // view is active.
        QTimer::singleShot(0, this, [this] {
            m_followPending = false;
            if (m_window.ActiveImageEnView() != shownView())
                UpdateHistoryList();
        });
    }
    return QObject::eventFilter(watched, event);
}

void HistoryPanel::UpdateHistoryList() {
    rebuild();
}

bool HistoryPanel::rebuild() {
    VariantView* view = m_window.ActiveImageEnView();
    follow(view);
    bool changed = false;
    if (!view) {
        {
            // Clearing the list changes the current row, and FlagSet keeps lbHistoryClick from
            // reacting to that change.
            FlagSet skip(m_skipHistoryClick);
            changed = m_list->count() > 0;
            m_list->clear();
        }
        UpdateLabelNoEvents();
        return changed;
    }
    const UndoStore& store = view->document().undoStore();
    {
        FlagSet skip(m_skipHistoryClick);
        changed = syncListItems(*m_list, historyItems(store));
    }
    // After an undo the row texts stay the same, because the undone step moves from the last undo
    // row to the first redo row. Only the present row shows the change, so it counts as a change
    // too.
    changed = changed || m_list->currentRow() != store.undoCount();
    // This runs outside FlagSet, so it does reach lbHistoryClick, which returns at once because
    // the row equals the undo count.
    m_list->setCurrentRow(store.undoCount()); // the present state: no jump
    // Repaints so the split between white and grey rows follows the present row even when no item
    // changed.
    m_list->viewport()->update();
    UpdateLabelNoEvents();
    return changed;
}

void HistoryPanel::UpdateLabelNoEvents() {
    if (m_label)
        m_label->setVisible(m_list->count() == 0 || !m_window.ActiveImageEnView());
}

QColor HistoryPanel::itemTextColour(int row) const {
    const int present = m_view ? shownView()->document().undoStore().undoCount() : 0;
    // Rows up to and including the present row are white: with undo count 2, rows 0 to 2 are white
    // and rows from 3 on are grey. Without a shown view, every row after Start is grey.
    return row > present ? kRedoText : kPresentText;
}

void HistoryPanel::lbHistoryClick() {
    VariantView* view = m_window.ActiveImageEnView();
    if (!view || m_skipHistoryClick)
        return;
    if (view != shownView()) { // the rows are another variant's: show this one's instead of jumping
        UpdateHistoryList();
        return;
    }
    const int row = m_list->currentRow();
    UndoStore& store = view->document().undoStore();
    const int undoCount = store.undoCount();
    // With no current row, or with the present row current, there is nothing to undo or redo.
    if (row < 0 || row == undoCount)
        return;
    {
        // While detached, image changes from the jump do not rebuild the list. The connection is
        // restored when this block ends, before the window is refreshed.
        ImageChangeDetached detached(*this);
        if (row > undoCount)
            store.redoTo(row - undoCount - 1);
        else
            store.undoTo(undoCount - row - 1);
        view->documentChanged();
    }
    // Repaints so that the rows after the new present row are drawn grey.
    m_list->viewport()->update();
    m_window.UpdatePageCaptionAndHint(-1);
    m_window.UpdateStatusCaption(false);
    m_window.UpdateButtonStatus();
}

void HistoryPanel::selectAndJump(int row) {
    if (!m_window.ActiveImageEnView() || row < 0 || row >= m_list->count())
        return;
    // setCurrentRow emits currentRowChanged only when the row really changes.
    m_list->setCurrentRow(row); // jumps through lbHistoryClick
    // For a row that was changed above, the jump has already happened, so this call finds the row
    // equal to the undo count and returns.
    lbHistoryClick();           // when the row was already selected
}

void HistoryPanel::btnHistoryFirstClick() {
    selectAndJump(0);
}

void HistoryPanel::btnHistoryPreviousClick() {
    if (m_list->currentRow() > 0)
        selectAndJump(m_list->currentRow() - 1);
}

void HistoryPanel::btnHistoryNextClick() {
    if (m_list->currentRow() < m_list->count() - 1)
        selectAndJump(m_list->currentRow() + 1);
}

void HistoryPanel::btnHistoryLastClick() {
    selectAndJump(m_list->count() - 1);
}

void HistoryPanel::btnHistoryClearClick() {
    ActionClearHistoryExecute(m_window);
}

HistoryPanel* historyPanel(EditorWindow& window) {
    // Only direct children are searched; the constructor makes the panel a direct child through
    // QObject(&window).
    return window.findChild<HistoryPanel*>(QString(), Qt::FindDirectChildrenOnly);
}

void UpdateHistoryList(EditorWindow& window) {
    if (HistoryPanel* panel = historyPanel(window))
        panel->UpdateHistoryList();
}

void installHistoryPanel(EditorWindow& window) {
    // The window owns the panel as its QObject parent, so the returned pointer is not kept.
    new HistoryPanel(window);
}

} // namespace kestrova
