/*
 * Shows a popup list of a tab widget's captions under a button and switches the tab widget to the
 * entry the user activates. toggle() refills the list from the pages each time it opens, sizes it
 * with tabsListSize and anchors its top right corner at the button's bottom right. The activation
 * handler, a window deactivation seen in event() and a second toggle() all close it. m_pages keeps
 * the tab widget from the last toggle(), so the activation handler knows which widget to switch.
 */
#include "app/tabs/tabs_list.h"

#include "services/translation/translator.h"

#include <QEvent>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {
constexpr int kItemHeight = 15;
const QMargins kMargins(4, 4, 4, 4);
} // namespace

// Example: three captions, itemHeight 15 and margins of 4 give a height of 3 × 17 + 8 = 59, capped
// at maxHeight. The width is the widest caption with its two trailing spaces, plus 8. An empty
// list gives 8 by 8.
QSize tabsListSize(const QStringList& captions, const QFontMetrics& metrics, int itemHeight, const QMargins& margins,
                   int maxHeight) {
    int width = 0;
    for (const QString& caption : captions)
        width = std::max(width, metrics.horizontalAdvance(caption + "  "));
    const int height = int(captions.size()) * (itemHeight + 2) + margins.top() + margins.bottom();
    return {width + margins.left() + margins.right(), std::min(height, maxHeight)};
}

TfrmTabsList::TfrmTabsList(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName("TfrmTabsList");
    // A press outside closes the list; one on btnTabsList must not open it again right away.
    setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargins);
    m_list = new QListWidget(this);
    m_list->setObjectName("ListBox1");
    m_list->setAccessibleName(TranslateString("List of Tabs"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget { color: white; } QListWidget::item { height: %1px; }")
                              .arg(kItemHeight));
    layout->addWidget(m_list);
    // A click or Enter on an entry activates its tab and closes the list.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem*) {
        // The current row picks the tab, not the item passed in; rows match tab indices because
        // the list is filled in tab order. A null m_pages or a row outside the page count is
        // ignored, and the active tab is not set again.
        const int row = m_list->currentRow();
        if (m_pages && row >= 0 && row < m_pages->count() && row != m_pages->currentIndex())
            m_pages->setCurrentIndex(row);
        close();
    });
    // A single click is forwarded as an activation, so one click acts the same as Enter.
    connect(m_list, &QListWidget::itemClicked, m_list, &QListWidget::itemActivated);
}

bool TfrmTabsList::event(QEvent* event) {
    // Losing activation, for example when focus moves to another window, closes the popup.
    if (event->type() == QEvent::WindowDeactivate)
        close();
    return QWidget::event(event);
}

void TfrmTabsList::toggle(QTabWidget* pages, QWidget* button) {
    if (isVisible()) {
        close();
        return;
    }
    m_pages = pages;
    m_list->setAccessibleName(TranslateString("List of Tabs")); // in the language of this showing
    m_list->clear();
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->tabText(i);
    m_list->addItems(captions);
    m_list->setCurrentRow(pages->currentIndex());
    const QSize size = tabsListSize(captions, m_list->fontMetrics(), kItemHeight, kMargins, pages->height());
    // The size has a floor of 120 pixels wide and one row plus margins tall. With 15 and margins
    // of 4 that height is 17 + 8 = 25, so a widget with no tabs still gets a visible popup.
    resize(std::max(size.width(), 120), std::max(size.height(), kItemHeight + 2 + kMargins.top() + kMargins.bottom()));
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height()));
    // Subtracting the popup's own width right-aligns it with the button, and it opens just below
    // the button.
    move(corner.x() - width(), corner.y());
    show();
    m_list->setFocus();
}

} // namespace kestrova
