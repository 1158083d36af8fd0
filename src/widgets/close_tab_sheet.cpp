/*
 * Project tabs painted by hand, each with a close button. TClosePageControlHandler is the tab bar
 * that EditorPageControl installs. It draws each tab at a fixed size and stores each page's
 * close-button rectangle while painting, and its mouse handlers hit-test those rectangles. A left
 * release inside the pressed button calls that page's Close, which asks the query callback before
 * removing and deleting the page.
 */
#include "widgets/close_tab_sheet.h"

#include "widgets/close_tab_geometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace kestrova {

namespace {

const QColor kActiveTab(0x36, 0x36, 0x36);   // 0x363636
const QColor kInactiveTab(0x20, 0x22, 0x24); // 0x242220 as BBGGRR
const QColor kInactiveText(0xAA, 0xAA, 0xAA);

void paintCloseButton(QPainter& p, const QRect& r, bool pushed) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (pushed) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc4, 0x2b, 0x1c));
        p.drawRoundedRect(r, 3, 3);
    }
    p.setPen(QPen(Qt::white, 1.4));
    const QRectF x = QRectF(r).adjusted(4, 4, -4, -4);
    p.drawLine(x.topLeft(), x.bottomRight());
    p.drawLine(x.topRight(), x.bottomLeft());
    p.restore();
}

} // namespace

TCloseTabSheet::TCloseTabSheet(const QString& originalFileName, QWidget* parent)
    : QWidget(parent), fOriginalFileName(originalFileName) {}

bool TCloseTabSheet::Close() {
    // canClose starts true, so with no query callback the page always closes; the callback can set
    // it false to keep the page.
    bool canClose = true;
    if (fOnCloseQuery)
        fOnCloseQuery(this, canClose);
    auto onClose = fOnClose; // the page may be gone before the notification runs
    if (canClose) {
        // A QTabWidget keeps its pages inside an inner stacked widget, so the tab widget is the
        // page's grandparent; with any other parent no tab is removed.
        if (auto* control = qobject_cast<QTabWidget*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
            const int index = control->indexOf(this);
            if (index >= 0)
                control->removeTab(index);
        }
        // The page disappears and is unparented at once, but is deleted only once control is back
        // in the event loop.
        hide();
        setParent(nullptr);
        deleteLater();
    }
    // The close notification runs whether or not the query allowed the close.
    if (onClose)
        onClose();
    return canClose;
}

// ---- tab bar ---------------------------------------------------------------------------------

TClosePageControlHandler::TClosePageControlHandler(QTabWidget* pageControl)
    : QTabBar(pageControl), m_pageControl(pageControl) {
    setObjectName("ClosePageControlHandler");
    // Tracking delivers mouse moves with no button held, which the tooltip handling in
    // mouseMoveEvent needs.
    setMouseTracking(true);
    setDrawBase(false);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
}

TCloseTabSheet* TClosePageControlHandler::pageAt(int index) const {
    return qobject_cast<TCloseTabSheet*>(m_pageControl->widget(index));
}

QSize TClosePageControlHandler::tabSizeHint(int) const {
    return {kProjectTabWidth, 23};
}

void TClosePageControlHandler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm(font());
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const bool active = i == currentIndex();
        const QRect button = closeButtonRect(r, active);
        p.fillRect(r, active ? kActiveTab : kInactiveTab);
        // Example: an active tab at x 0 with width 250 puts the button at 228, leaving 228 − 16 =
        // 212 pixels; the text is centred in that span, which starts 8 pixels in.
        const int width = button.left() - (r.left() + 16);
        const QString caption = elidedTabCaption(tabText(i), fm, width);
        const int textWidth = fm.horizontalAdvance(caption);
        const int x = r.left() + (width - textWidth) / 2 + 8;
        const int y = r.top() + (r.height() - fm.height()) / 2 + (active ? 0 : 1);
        p.setPen(active ? Qt::white : kInactiveText);
        p.drawText(QRect(x, y, textWidth + 2, fm.height()), Qt::AlignLeft | Qt::AlignTop, caption);
        if (TCloseTabSheet* page = pageAt(i)) {
            // Stored here for the hit tests of the mouse handlers.
            page->fCloseButtonRect = button;
            paintCloseButton(p, button, fCloseButtonPushed && fMouseDownTab == page);
        }
    }
}

int TClosePageControlHandler::tabWithButtonAt(const QPoint& pos) const {
    for (int i = 0; i < count(); ++i)
        if (TCloseTabSheet* page = pageAt(i); page && page->fCloseButtonRect.contains(pos))
            return i;
    return -1;
}

void TClosePageControlHandler::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int i = tabWithButtonAt(event->position().toPoint());
        // Returning before the base handler keeps the base tab bar from handling the press, so the
        // tab is not switched.
        if (i >= 0) {
            fMouseDownTab = pageAt(i);
            fCloseButtonPushed = true;
            update();
            return;
        }
    }
    QTabBar::mousePressEvent(event);
}

void TClosePageControlHandler::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (fMouseDownTab && (event->buttons() & Qt::LeftButton)) {
        const bool inside = fMouseDownTab->fCloseButtonRect.contains(pos);
        // While the button is held, the pushed look follows whether the pointer is over the
        // pressed button, and the bar repaints only when that changes.
        if (inside != fCloseButtonPushed) {
            fCloseButtonPushed = inside;
            update();
        }
    }
    // The hint follows the tab under the mouse.
    const int tab = tabAt(pos);
    const QString hint = tab >= 0 ? tabToolTip(tab) : QString();
    if (hint != toolTip()) {
        // The tip on screen is hidden so that the new tab's text replaces it.
        QToolTip::hideText();
        setToolTip(hint);
    }
    QTabBar::mouseMoveEvent(event);
}

void TClosePageControlHandler::leaveEvent(QEvent* event) {
    // fMouseDownTab is kept, so coming back over the button with the mouse still down pushes it
    // again.
    fCloseButtonPushed = false;
    setToolTip(QString());
    update();
    QTabBar::leaveEvent(event);
}

void TClosePageControlHandler::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && fMouseDownTab) {
        TCloseTabSheet* page = fMouseDownTab;
        const bool inside = page->fCloseButtonRect.contains(event->position().toPoint());
        // The press state is reset before Close, which removes and deletes the page.
        fMouseDownTab = nullptr;
        fCloseButtonPushed = false;
        update();
        if (inside)
            page->Close();
        return;
    }
    QTabBar::mouseReleaseEvent(event);
}

// ---- page control ----------------------------------------------------------------------------

EditorPageControl::EditorPageControl(QWidget* parent) : QTabWidget(parent) {
    m_handler = new TClosePageControlHandler(this);
    setTabBar(m_handler);
    // Many pages: the tabs scroll, and the page control keeps the active tab in view.
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
}

TCloseTabSheet* EditorPageControl::page(int index) const {
    return qobject_cast<TCloseTabSheet*>(widget(index));
}

} // namespace kestrova
