#pragma once
// Naming rules of a project's variants and the size of their list thumbnails.
#include <QSize>
#include <QString>
#include <QStringList>

namespace kestrova {

// The first of pattern(1, base), pattern(2, base), ... that is not in `names` (compared with
// case). `pattern` is the translated "Copy %s of %s": the first %s takes the number, the second
// the name.
QString nextCopyName(const QStringList& names, const QString& base, const QString& pattern);

// Whether a variant may be renamed to `name`: not empty, and no variant of the page has it,
// compared without regard to case.
bool renameAllowed(const QStringList& names, const QString& name);

// Thumbnail of a w × h picture fitted into an S × S square keeping the aspect ratio (enlarging or
// reducing), anchored top-left: rnd(w × S / max) × rnd(h × S / max). Empty for an empty picture.
QSize variantThumbnailSize(int width, int height, int side);

} // namespace kestrova
