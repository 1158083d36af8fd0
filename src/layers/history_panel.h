#pragma once
// The history panel (lbHistory): the undo store of the active variant view as a list, "Start"
// first, then the undo captions from the oldest to the most recent, then the redo captions from
// the next to the last. The row whose index equals the undo count is the present state; a click
// on another row undoes or redoes up to it, and the rows after the present state are drawn grey.
#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QLabel;
class QListWidget;

namespace kestrova {

class EditorWindow;
class UndoStore;
class VariantView;

// The rows for a store: "Start" (translated), the undo captions oldest first, the redo captions.
QStringList historyItems(const UndoStore& store);
// Brings `list` in line with `items` with as few changes as possible: appends the missing tail,
// deletes the surplus from the end, then re-texts only the rows that differ. Rows that stay keep
// their items (and so their selection and scroll position). Returns whether anything changed.
bool syncListItems(QListWidget& list, const QStringList& items);

class HistoryPanel : public QObject {
    Q_OBJECT
public:
    static constexpr int kInset = 6; // pixels the drawn row is shrunk by on every side
    static constexpr QColor kSelectedFill{91, 95, 97};
    static constexpr QColor kPresentText{255, 255, 255};
    static constexpr QColor kRedoText{128, 128, 128};

    explicit HistoryPanel(EditorWindow& window);

    // Rebuilds the list for the active variant view and selects the present state; from now on
    // every image change of that view rebuilds it again.
    void UpdateHistoryList();
    void UpdateLabelNoEvents();
    // Jumps to the selected row: undoes or redoes up to it. The list itself is not rebuilt (its
    // rows stay; the drawing greys the rows after the new present state).
    void lbHistoryClick();
    void btnHistoryFirstClick();
    void btnHistoryPreviousClick();
    void btnHistoryNextClick();
    void btnHistoryLastClick();
    void btnHistoryClearClick();

    // Set while the list is rebuilt, so that the rebuild does not jump.
    bool SkipHistoryClick() const { return m_skipHistoryClick; }
    // Colour of a row's text for the shown store's present undo count (read at paint time).
    QColor itemTextColour(int row) const;
    // The view whose store the list shows (none without a project).
    VariantView* shownView() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes `view` the one whose image changes rebuild the list, and watches it being hidden
    // (another variant shown) so that the list then follows the newly shown view.
    void follow(VariantView* view);
    // UpdateHistoryList; returns whether the rows or the present row changed.
    bool rebuild();
    void attachImageChanged();
    void detachImageChanged();
    void selectAndJump(int row);

    EditorWindow& m_window;
    QListWidget* m_list;
    QLabel* m_label;
    QPointer<QObject> m_view; // a VariantView
    QMetaObject::Connection m_imageChanged;
    bool m_skipHistoryClick = false;
    bool m_followPending = false;
    friend class ImageChangeDetached;
};

// The window's history panel, or none before installHistoryPanel.
HistoryPanel* historyPanel(EditorWindow& window);
// Rebuilds the history list: for operations that finish outside the view's image-change
// notification (and after the store was changed without an image change, as by Clear History).
void UpdateHistoryList(EditorWindow& window);

void installHistoryPanel(EditorWindow& window);

} // namespace kestrova
