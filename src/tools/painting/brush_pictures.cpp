/*
 * Locates, lists and reads the JPEG pictures used as brush shapes and textures, and keeps decoded
 * pictures and their thumbnails in one process-wide cache. A picture is identified by its file
 * base name. brushPicturePath turns a name back into a path, loadBrushPicture decodes that path
 * through the codec layer to RGB32, and brushPictureThumbnail scales a loaded picture. Cache keys
 * combine the path, file size, modification time and thumbnail size. A file that is replaced on
 * disk therefore gets a new key instead of matching a stale entry.
 */
#include "tools/painting/brush_pictures.h"

#include "engine/io/codec_registry.h"
#include "platform/known_folders.h"

#include <QCache>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kestrova {

namespace {

// A thumbnail value of 0 marks the full picture, so it never collides with a thumbnail entry of
// positive size. A change to either the file size or the modification time alters the key.
QString cacheKey(const QFileInfo& info, int thumbnail) {
    return info.absoluteFilePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
           QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') +
           QString::number(thumbnail);
}

QCache<QString, QImage>& cache() {
    // The total cost limit is 256 MiB, and QCache evicts older entries when it is exceeded. An
    // object whose own cost exceeds the limit is not kept at all.
    static QCache<QString, QImage> c(256 * 1024 * 1024); // cost = bytes
    return c;
}

} // namespace

QString brushShapesFolder() {
    return QDir(documentsFolder()).filePath(QStringLiteral("brushes_shapes"));
}

QString brushTexturesFolder() {
    return QDir(documentsFolder()).filePath(QStringLiteral("brushes_textures"));
}

QString builtInShapePicture(const QString& fileName) {
    return QDir(programFolder()).filePath(fileName);
}

QStringList brushPictureNames(const QString& folder) {
    QStringList names;
    // Only readable regular files are listed, so subfolders are skipped. The case-insensitive sort
    // below replaces QDir's name order.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : files)
        if (f.suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0)
            names << f.completeBaseName();
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QString brushPicturePath(const QString& folder, const QString& name) {
    // Empty names, names containing a slash, and "." or ".." are refused with an empty path.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
        return {};
    const QDir dir(folder);
    // Common spellings of the extension are probed directly first, before the slower directory
    // scan below.
    for (const char* ext : {".jpg", ".JPG", ".Jpg", ".jpeg"}) {
        const QString path = dir.filePath(name + QLatin1String(ext));
        if (QFileInfo(path).isFile())
            return path;
    }
    // Any other letter case of the extension.
    for (const QFileInfo& f : dir.entryInfoList({name + QStringLiteral(".*")}, QDir::Files))
        if (f.suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0 && f.completeBaseName() == name)
            return f.absoluteFilePath();
    return {};
}

QImage loadBrushPicture(const QString& path) {
    const QFileInfo info(path);
    // An empty or missing path returns a null image before the cache is touched.
    if (path.isEmpty() || !info.isFile())
        return {};
    const QString key = cacheKey(info, 0);
    if (const QImage* hit = cache().object(key))
        return *hit;
    LoadOptions options;
    // Only the bitmap is needed, so metadata and layers are not read.
    options.readMetadata = false;
    options.loadLayers = false;
    IoResult<DecodedImage> decoded = loadImage(path, options);
    // A decode is refused when it fails, when its bitmap is null, or when any damage was recorded.
    if (!decoded || decoded->bitmap.isNull() || !decoded->damage.isEmpty())
        return {};
    QImage image = decoded->bitmap.toQImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // The cost is capped at 64 MiB so that the cast to int cannot overflow. A larger picture is
    // still cached, but it counts at the capped cost.
    cache().insert(key, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), 64 * 1024 * 1024)));
    return image;
}

QImage brushPictureThumbnail(const QString& path, int size) {
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    const QString key = cacheKey(info, size);
    if (const QImage* hit = cache().object(key))
        return *hit;
    // This goes through loadBrushPicture, so the full picture also gets its own cache entry under
    // thumbnail key 0.
    const QImage picture = loadBrushPicture(path);
    if (picture.isNull())
        return {};
    // The picture is stretched to a size × size square regardless of its aspect ratio.
    QImage thumb = picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cache().insert(key, new QImage(thumb), int(thumb.sizeInBytes()));
    return thumb;
}

} // namespace kestrova
