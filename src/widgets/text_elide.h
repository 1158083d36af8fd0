#pragma once
// Shortening a caption to a width: the longest start of the text followed by "..." that fits.
#include <QFontMetrics>
#include <QString>

namespace kestrova {

// `text` when it fits into `width` pixels, else its longest prefix + "..." that fits (just "..."
// when none does). Measures O(log n) times, so a caption of any length costs next to nothing.
QString elideWithDots(const QString& text, const QFontMetrics& metrics, int width);

} // namespace kestrova
