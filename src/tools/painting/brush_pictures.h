#pragma once
// The brush's picture folders: shapes ("brushes_shapes") and textures ("brushes_textures") of
// the documents folder, each a set of JPEG pictures named by file, plus the three built-in shape
// pictures beside the program. Pictures are read through the codecs (so their size limits and
// damage checks apply) and kept once read, keyed by path, size and time.
#include <QImage>
#include <QString>
#include <QStringList>

namespace kestrova {

QString brushShapesFolder();
QString brushTexturesFolder();
// "circle.jpg", "rect.jpg" or "roundrect.jpg" beside the program.
QString builtInShapePicture(const QString& fileName);

// The names (file names without ".jpg", any letter case) of the pictures directly in `folder`,
// sorted; subfolders are skipped.
QStringList brushPictureNames(const QString& folder);
// `folder`/`name`.jpg when such a file exists, else an empty string.
QString brushPicturePath(const QString& folder, const QString& name);

// The picture at `path` as an RGB32 image, or a null image when it is missing, unreadable,
// damaged or past the codecs' limits.
QImage loadBrushPicture(const QString& path);
// A size × size thumbnail of the picture (null when it cannot be read).
QImage brushPictureThumbnail(const QString& path, int size);

} // namespace kestrova
