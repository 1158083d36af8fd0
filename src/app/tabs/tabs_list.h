#pragma once
// TfrmTabsList: the borderless list of every project tab shown under btnTabsList; clicking an
// entry activates its tab. It closes on a click, on losing activation or on a second press of
// the button.
#include <QWidget>

class QListWidget;
class QTabWidget;

namespace kestrova {

class TfrmTabsList : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTabsList(QWidget* parent = nullptr);

    // Closes the list when it shows; otherwise fills it with the tab captions of `pages`, selects
    // the active one and shows it with its top right corner at the bottom right of `button`.
    void toggle(QTabWidget* pages, QWidget* button);
    QListWidget* list() const { return m_list; }

protected:
    bool event(QEvent* event) override;

private:
    QListWidget* m_list;
    QTabWidget* m_pages = nullptr;
};

// The size the list takes for `captions` (each with two spaces appended) in `metrics`: the widest
// caption plus the margins, and count × (itemHeight + 2) plus the margins, at most maxHeight.
QSize tabsListSize(const QStringList& captions, const QFontMetrics& metrics, int itemHeight, const QMargins& margins,
                   int maxHeight);

} // namespace kestrova
