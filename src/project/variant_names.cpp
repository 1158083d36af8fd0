/*
 * Implements the variant naming rules and the thumbnail sizing without keeping any state.
 */
#include "project/variant_names.h"

#include "engine/util/rounding.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

QString nextCopyName(const QStringList& names, const QString& base, const QString& pattern) {
    for (int n = 1;; ++n) {
        QString candidate = pattern;
        const int first = int(candidate.indexOf("%s"));
        if (first >= 0)
            candidate.replace(first, 2, QString::number(n));
        // The second %s is searched only after the inserted number. With n = 12 in "Copy %s of
        // %s", the first %s at index 5 becomes "12" and the search resumes at index 7.
        const int second = int(candidate.indexOf("%s", first >= 0 ? first + QString::number(n).size() : 0));
        if (second >= 0)
            candidate.replace(second, 2, base);
        if (!names.contains(candidate, Qt::CaseSensitive))
            return candidate;
    }
}

bool renameAllowed(const QStringList& names, const QString& name) {
    if (name.trimmed().isEmpty())
        return false;
    for (const QString& existing : names)
        if (existing.compare(name, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

QSize variantThumbnailSize(int width, int height, int side) {
    if (width <= 0 || height <= 0 || side <= 0)
        return {};
    const double scale = double(side) / std::max(width, height);
    // A 200×100 picture with side 54 gives scale 0.27 and a 54×27 thumbnail. Each side is at least
    // 1, so 1000×1 gives 54×1.
    return {std::max(1, int(roundHalfToEven(width * scale))), std::max(1, int(roundHalfToEven(height * scale)))};
}

} // namespace kestrova
