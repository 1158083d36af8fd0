/*
 * Gives the application its dark look. applyWindowStyle does nothing and returns false unless the
 * name matches exactly. On a match it installs DarkStyle over Qt's Fusion style, sets a dark
 * palette, applies the stylesheet and then switches to the light icon theme. DarkStyle changes
 * only how disabled icons are generated; every other icon mode goes to the base style.
 */
#include "app/window/window_style.h"

#include "app/window/app_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>

namespace kestrova {

namespace {

// Fraction of each pixel kept in a disabled icon: an opaque pixel ends up near alpha 77 of 255.
constexpr double kDisabledIconOpacity = 0.3;

// Selectors such as #PanelLeft match only widgets whose objectName is exactly that text. The
// [panelHeader="true"] rules need that dynamic property set on the label.
const char* const kStyleSheet = R"(
QWidget#PanelLeft, QWidget#PanelRight, QWidget#panVariants, QWidget#PanLayers, QWidget#panSettings,
QWidget#PanHistory, QWidget#PanelTop, QWidget#Panel5, QWidget#Panel6, QWidget#panClient {
    background-color: #2b2b2b;
}
QLabel[panelHeader="true"] { background-color: #333333; color: #e6e6e6; font-weight: bold; }
QLabel[emptyListLabel="true"] { color: #8a8a8a; }
QListWidget { background-color: #232323; border: none; color: #e6e6e6; }
QMenuBar { background-color: #202224; color: #ffffff; }
QMenuBar::item { background: transparent; padding: 4px 8px; }
QMenuBar::item:selected { background-color: #3a3d41; }
QMenuBar::item:disabled { color: #8a8a8a; }
QMenu { background-color: #2b2b2b; color: #e6e6e6; border: 1px solid #3c3c3c; }
QMenu::item:selected { background-color: #3d6fa5; }
QMenu::item:disabled { color: #6e6e6e; }
QMenu::separator { height: 1px; background: #3c3c3c; margin: 3px 6px; }
QWidget#pnlStatus QLabel { color: #d8d8d8; }
QWidget#panStartScreen QLabel { color: #e6e6e6; }
QWidget#panStartScreen QPushButton { background-color: #3d6fa5; color: white; border: none;
    border-radius: 4px; padding: 8px 18px; font-size: 11pt; }
QWidget#panStartScreen QPushButton:disabled { background-color: #3a3a3a; color: #8a8a8a; }
QToolButton { border: none; padding: 3px; border-radius: 3px; }
QToolButton:hover { background-color: #3a3d41; }
QToolButton:checked { background-color: #3d6fa5; }
QToolButton#btnTitleClose:hover { background-color: #c42b1c; }
QProgressBar { background-color: #2a2a2a; border: none; }
QProgressBar::chunk { background-color: #3d8fe0; }
QTabWidget#pgcEditor QTabBar::tab { height: 23px; }
)";

// The theme's icons are light grey on the dark panels; the usual greyed copy of such an icon
// hardly differs from it. Disabled icons are drawn faint instead, so a command that cannot run
// looks it at a glance.
class DarkStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const override {
        if (mode != QIcon::Disabled)
            return QProxyStyle::generatedIconPixmap(mode, pixmap, option);
        // The copy matches the source's size and device pixel ratio, so high-DPI icons stay sharp
        // and the draw at 0, 0 covers all of it.
        QPixmap faint(pixmap.size());
        faint.setDevicePixelRatio(pixmap.devicePixelRatio());
        // A new QPixmap has undefined contents, so it must be cleared before the faint copy is
        // painted onto it.
        faint.fill(Qt::transparent);
        QPainter painter(&faint);
        painter.setOpacity(kDisabledIconOpacity);
        painter.drawPixmap(0, 0, pixmap);
        return faint;
    }
};

} // namespace

bool applyWindowStyle(const QString& name) {
    // Case-sensitive comparison: any other name leaves the application untouched.
    if (name != QLatin1String(kWindowStyleName))
        return false;
    // QApplication takes ownership of the proxy, and the proxy takes ownership of the Fusion style
    // it wraps.
    QApplication::setStyle(new DarkStyle(QStyleFactory::create("Fusion")));
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x23, 0x23, 0x23), text(0xe6, 0xe6, 0xe6);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    // Alternate rows use the panel grey, so they stand out from the darker Base.
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x6f, 0xa5));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // The two-argument setColor calls above fill every colour group; these three override only the
    // Disabled group.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x70));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x70));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x70));
    QApplication::setPalette(p);
    // Set after the palette; where a stylesheet rule matches a widget, its colours take precedence
    // over the palette.
    qApp->setStyleSheet(kStyleSheet);
    // The light icons that suit the dark look; message boxes take theirs from the same theme.
    useIconTheme();
    return true;
}

} // namespace kestrova
