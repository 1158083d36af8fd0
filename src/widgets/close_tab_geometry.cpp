/*
 * Places a project tab's close button and shortens its caption, so painting and hit-testing use
 * the same geometry.
 */
#include "widgets/close_tab_geometry.h"

#include "widgets/text_elide.h"

namespace kestrova {

QRect closeButtonRect(const QRect& tab, bool active) {
    const int right = tab.x() + tab.width();
    int left = right - 22;
    // Example: a tab at y 0 with height 23 gives top (23 − 14) / 2 = 4.
    int top = tab.y() + (tab.height() - kCloseButtonSize) / 2;
    if (!active) {
        left += 2;
        top += 4;
    }
    return QRect(left, top, kCloseButtonSize, kCloseButtonSize);
}

QString elidedTabCaption(const QString& caption, const QFontMetrics& metrics, int width) {
    QString text = caption;
    const bool modified = text.endsWith('*');
    if (modified)
        text.chop(1);
    text = elideWithDots(text, metrics, width);
    return modified ? text + "*" : text;
}

} // namespace kestrova
