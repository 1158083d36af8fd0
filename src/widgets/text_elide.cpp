#include "widgets/text_elide.h"

#include <algorithm>

namespace kestrova {

QString elideWithDots(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // No glyph is narrower than one pixel here, so no more than `width` characters can fit.
    qsizetype lo = 0, hi = std::min<qsizetype>(text.size(), std::max(width, 0));
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid) + "...") <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    QString shown = text.left(lo);
    // Never split a surrogate pair.
    if (!shown.isEmpty() && shown.back().isHighSurrogate())
        shown.chop(1);
    return shown + "...";
}

} // namespace kestrova
