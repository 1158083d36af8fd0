/*
 * Draws the frameless window's dark caption strip, with the application icon and menu bar on the
 * left, a title icon with painted text, and minimise, maximise and close buttons at the right
 * edge. layoutChildren places these on each resize, working in from the right edge, and paintEvent
 * draws the title after the title icon, shortened by shownTitle. A left press or double-click on
 * the bar, or on empty menu-bar space through the event filter, moves the window through the
 * window system or toggles maximised state, with updateMaximizeButton keeping the button's icon
 * and hint in step.
 */
#include "app/window/title_bar.h"

#include "services/translation/translator.h"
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
// Three buttons take 138 pixels at the right edge.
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
    // Lets eventFilter see clicks on the menu bar before it handles them.
    m_menuBar->installEventFilter(this);

    m_titleIcon = new QLabel(this);
    m_titleIcon->setObjectName("VirtualImage3");
    m_titleIcon->setPixmap(appIcon().pixmap(16, 16));
    m_titleIcon->setFixedSize(16, 16);

    m_updateLabel = new QLabel(this);
    m_updateLabel->setObjectName("Label89");
    m_updateLabel->hide();

    // Caption buttons take no keyboard focus (the window manager's keys do their work), but they
    // carry a hint like every icon button: the main window translates it into the tool tip and
    // the accessible name.
    auto makeButton = [this](const char* name, const char* hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        // The icon is looked up by the button's object name.
        b->setIcon(controlIcon(QLatin1String(name)));
        b->setFixedSize(kCaptionButtonWidth, kHeight);
        b->setFocusPolicy(Qt::NoFocus);
        // setHint stores the untranslated text in "hintText", the property the main window reads
        // to rebuild tool tips.
        setHint(b, hint);
        return b;
    };
    m_minimize = makeButton("btnTitleMinimize", KTR("Minimize"));
    m_maximize = makeButton("btnTitleMaximize", KTR("Maximize"));
    m_close = makeButton("btnTitleClose", KTR("Close"));
    connect(m_minimize, &QToolButton::clicked, m_window, &QWidget::showMinimized);
    // Goes through toggleMaximized so the button's icon and hint follow the new state.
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
    // Measured with the menu bar font at 9 pt; with the defaults, 240 minus the 16-pixel icon
    // minus 2 leaves 222 pixels.
    const int available = m_titleWidth - m_titleIcon->width() - 2;
    if (!m_truncate)
        return m_titleText;
    return elideWithDots(m_titleText, fm, available);
}

// The tool tip is the translated text, and the accessible name copies it.
void TitleBar::setHint(QToolButton* button, const char* hint) {
    const QString text = QString::fromLatin1(hint);
    button->setProperty("hintText", text);
    button->setToolTip(TranslateString(text));
    button->setAccessibleName(button->toolTip());
}

void TitleBar::updateMaximizeButton() {
    const bool maximized = m_window->isMaximized();
    m_maximize->setIcon(controlIcon(maximized ? "btnTitleRestore" : "btnTitleMaximize"));
    setHint(m_maximize, maximized ? KTR("Restore") : KTR("Maximize"));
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
    // The text starts 2 pixels right of the title icon and runs to the bar's right edge.
    const int x = m_titleIcon->geometry().right() + 1 + 2;
    const QRect textRect(x, 0, width() - x, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}

void TitleBar::layoutChildren() {
    const int margin = 7;
    m_appIcon->move(margin, (kHeight - m_appIcon->height()) / 2);
    // In a bar 1200 wide, minimise sits at 1062, maximise at 1108 and close at 1154.
    const int buttonsLeft = width() - 3 * kCaptionButtonWidth;
    m_close->move(width() - kCaptionButtonWidth, 0);
    m_maximize->move(width() - 2 * kCaptionButtonWidth, 0);
    m_minimize->move(buttonsLeft, 0);
    // The title sits above the right panel: icon, then up to m_titleWidth of text.
    const int titleLeft = std::max(0, buttonsLeft - m_titleWidth - 8);
    m_titleIcon->move(titleLeft, (kHeight - m_titleIcon->height()) / 2);
    const int menuLeft = m_appIcon->geometry().right() + 1 + margin;
    const QSize hint = m_menuBar->sizeHint();
    // The menu bar starts after the app icon (7 + 24 + 7 = 38) and stops 8 pixels before the title
    // icon; at 814 it is 768 wide, never negative.
    m_menuBar->setGeometry(menuLeft, (kHeight - hint.height()) / 2, std::max(0, titleLeft - menuLeft - 8),
                           hint.height());
}

void TitleBar::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void TitleBar::toggleMaximized() {
    // A minimised window is left as it is.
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
        // actionAt finds no action over empty space, so clicks on menu entries pass through to the
        // menu bar.
        if (me->button() == Qt::LeftButton && !m_menuBar->actionAt(me->position().toPoint())) {
            if (event->type() == QEvent::MouseButtonDblClick)
                toggleMaximized();
            else if (m_window->windowHandle())
                m_window->windowHandle()->startSystemMove();
            // Consumed, so the menu bar does not also react to the press.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestrova
