#pragma once
// Geometry and captions of the project tabs with their painted close buttons, as plain functions.
#include <QFontMetrics>
#include <QRect>
#include <QString>

namespace kestrova {

inline constexpr int kProjectTabWidth = 250;
inline constexpr int kCloseButtonSize = 14;

// The close button of a tab whose rectangle is `tab`: 14 × 14, its left at tab.right − 22 (Qt's
// right() is one less than the exclusive right edge used here) and vertically centred; inactive
// tabs draw it 2 pixels further right and 4 lower.
QRect closeButtonRect(const QRect& tab, bool active);
// The caption as drawn: a trailing "*" is taken off, the rest shortened from its end with "..."
// until it fits `width`, then the "*" is put back.
QString elidedTabCaption(const QString& caption, const QFontMetrics& metrics, int width);

} // namespace kestrova
