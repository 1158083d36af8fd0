#include "app/window/title_bar.h"

#include "app/window/app_icons.h"
#include "widgets/text_elide.h"


#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

namespace kestrova {

namespace {
constexpr int kCaptionButtonWidth = 46;
}

TitleBar::TitleBar(QWidget* window) : QWidget(window), m_window(window) {
    setObjectName("TitleBarPanel1");
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background());
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    m_appIcon = new QLabel(this);
    m_appIcon->setObjectName("VirtualImage1");
    m_appIcon->setPixmap(appIcon().pixmap(24, 24));
    m_appIcon->setFixedSize(24, 24);

    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName("ActionMainMenuBar1");
    m_menuBar->setNativeMenuBar(false);
    m_menuBar->setAutoFillBackground(true);
    m_menuBar->installEventFilter(this);

    m_titleIcon = new QLabel(this);
    m_titleIcon->setObjectName("VirtualImage3");
    m_titleIcon->setPixmap(appIcon().pixmap(16, 16));
    m_titleIcon->setFixedSize(16, 16);

    m_updateLabel = new QLabel(this);
    m_updateLabel->setObjectName("Label89");
    m_updateLabel->hide();

    auto makeButton = [this](const char* name, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setIcon(captionButtonIcon(icon));
        b->setFixedSize(kCaptionButtonWidth, kHeight);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_minimize = makeButton("btnTitleMinimize", QStyle::SP_TitleBarMinButton);
    m_maximize = makeButton("btnTitleMaximize", QStyle::SP_TitleBarMaxButton);
    m_close = makeButton("btnTitleClose", QStyle::SP_TitleBarCloseButton);
    connect(m_minimize, &QToolButton::clicked, m_window, &QWidget::showMinimized);
    connect(m_maximize, &QToolButton::clicked, this, &TitleBar::toggleMaximized);
    connect(m_close, &QToolButton::clicked, m_window, &QWidget::close);
}

void TitleBar::setTitleText(const QString& text) {
    m_titleText = text;
    update();
}

void TitleBar::setTitleWidth(int width) {
    m_titleWidth = width;
    update();
}

void TitleBar::setTruncate(bool truncate) {
    m_truncate = truncate;
    update();
}

QString TitleBar::shownTitle() const {
    QFont f = m_menuBar->font();
    f.setPointSize(9);
    const QFontMetrics fm(f);
    const int available = m_titleWidth - m_titleIcon->width() - 2;
    if (!m_truncate)
        return m_titleText;
    return elideWithDots(m_titleText, fm, available);
}

void TitleBar::updateMaximizeButton() {
    m_maximize->setIcon(captionButtonIcon(m_window->isMaximized() ? QStyle::SP_TitleBarNormalButton
                                                                  : QStyle::SP_TitleBarMaxButton));
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background());
    QFont f = m_menuBar->font();
    f.setPointSize(9);
    f.setBold(false);
    f.setItalic(false);
    p.setFont(f);
    p.setPen(Qt::white);
    const int x = m_titleIcon->geometry().right() + 1 + 2;
    const QRect textRect(x, 0, width() - x, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}

void TitleBar::layoutChildren() {
    const int margin = 7;
    m_appIcon->move(margin, (kHeight - m_appIcon->height()) / 2);
    const int buttonsLeft = width() - 3 * kCaptionButtonWidth;
    m_close->move(width() - kCaptionButtonWidth, 0);
    m_maximize->move(width() - 2 * kCaptionButtonWidth, 0);
    m_minimize->move(buttonsLeft, 0);
    // The title sits above the right panel: icon, then up to m_titleWidth of text.
    const int titleLeft = std::max(0, buttonsLeft - m_titleWidth - 8);
    m_titleIcon->move(titleLeft, (kHeight - m_titleIcon->height()) / 2);
    const int menuLeft = m_appIcon->geometry().right() + 1 + margin;
    const QSize hint = m_menuBar->sizeHint();
    m_menuBar->setGeometry(menuLeft, (kHeight - hint.height()) / 2, std::max(0, titleLeft - menuLeft - 8),
                           hint.height());
}

void TitleBar::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void TitleBar::toggleMaximized() {
    if (m_window->isMinimized())
        return;
    if (m_window->isMaximized())
        m_window->showNormal();
    else
        m_window->showMaximized();
    updateMaximizeButton();
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_window->windowHandle())
        m_window->windowHandle()->startSystemMove();
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        toggleMaximized();
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event) {
    // The empty part of the menu bar behaves like the caption: drag to move, double-click to
    // maximise or restore.
    if (watched == m_menuBar && (event->type() == QEvent::MouseButtonPress ||
                                 event->type() == QEvent::MouseButtonDblClick)) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && !m_menuBar->actionAt(me->position().toPoint())) {
            if (event->type() == QEvent::MouseButtonDblClick)
                toggleMaximized();
            else if (m_window->windowHandle())
                m_window->windowHandle()->startSystemMove();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestrova
