/*
 * Pure rules of the export dialog and commands, kept in constant tables and small string
 * functions. The tables map extensions to captions, parameter key prefixes, layer support and
 * alpha support, all looked up in lower case. The naming functions derive safe target paths, and
 * the size functions parse, link and round typed sizes.
 */
#include "engine/io/export/export_naming.h"

#include <algorithm>
#include <limits>

#include "engine/util/rounding.h"

#include <QFile>
#include <QStringList>

#include <cmath>

namespace kestrova {

namespace {

// The array order is the order of the list shown.
constexpr ExportFormatEntry kFormats[] = {
    {"JPG - JPG/JPEG Format(*.jpg)", ".jpg"},
    {"PNG - Portable Network Graphics (*.png)", ".png"},
    {"BMP - Windows Bitmap (*.bmp)", ".bmp"},
    {"TIF - Tagged Image File (*.tif)", ".tif"},
    {"GIF - Compuserve GIF (*.gif)", ".gif"},
    {"TGA - Targa Image (*.tga)", ".tga"},
    {"PSD - Photoshop (*.psd)", ".psd"},
    {"ICO - Windows Icon (*.ico)", ".ico"},
    {"PDF - Adobe PDF (*.pdf)", ".pdf"},
    {"JP2 - JPEG2000 (*.jp2)", ".jp2"},
    {"J2K - JPEG2000 Code Stream (*.j2k)", ".j2k"},
    {"HDP - Microsoft HD Photo (*.hdp)", ".hdp"},
    {"WEBP - Weppy File Format (*.webp)", ".webp"},
    {"PCX - PaintBrush (*.pcx)", ".pcx"},
    {"PPM - Portable PixelMap (*.ppm)", ".ppm"},
    {"PGM - Portable Graymap (*.pgm)", ".pgm"},
    {"BPM - Portable Bitmap (*.pbm)", ".pbm"},
    {"DPX - Digital Picture Exchange (*.dpx)", ".dpx"},
    {"DCX - Multipage PCX (*.dcx)", ".dcx"},
    {"DICOM - Medical Image (*.dicom)", ".dicom"},
    {"JNG - JPEG Network Graphics (*.jng)", ".jng"},
    {"CIN - Cineon Image File (*.cin)", ".cin"},
    {"PICT - QuickDraw PICT (*.pict)", ".pict"},
};

// Extension -> prefix of its keys in the format parameter table.
struct ParamsPrefix {
    const char* extension;
    const char* prefix;
};
// .j2k and .jp2 share the "jpeg2000" keys. An extension missing here gets an empty prefix.
constexpr ParamsPrefix kParamsPrefixes[] = {
    {".jpg", "jpeg"}, {".tif", "tiff"}, {".gif", "gif"},      {".bmp", "bmp"},       {".j2k", "jpeg2000"},
    {".jp2", "jpeg2000"}, {".pdf", "pdf"}, {".pcx", "pcx"},   {".png", "png"},       {".tga", "tga"},
    {".webp", "webp"},  {".hdp", "hdp"},
};

// The formats whose Parameters button is enabled.
constexpr const char* kParametersButtonFormats[] = {".jpg", ".tif", ".gif", ".bmp", ".j2k", ".pdf"};

constexpr const char* kLayeredFormats[] = {".psd", ".svg", ".dxf"};

constexpr const char* kAlphaFormats[] = {".png", ".tif", ".gif", ".tga", ".psd", ".ico", ".webp", ".jp2", ".j2k"};

template <typename List>
bool listed(const List& list, const QString& extension) {
    // The comparison is case-insensitive because only the extension is lowered. The table entries
    // are already in lower case.
    const QString ext = extension.toLower();
    for (const char* e : list)
        if (ext == QLatin1String(e))
            return true;
    return false;
}

} // namespace

std::span<const ExportFormatEntry> exportFormatEntries() {
    return kFormats;
}

QString nativeFormatCaption() {
    return QStringLiteral(".kstv").toUpper() + QStringLiteral(" - ") + QStringLiteral("Kestrova");
}

QString extensionOfFormatCaption(const QString& caption) {
    // The caption "PNG - Portable Network Graphics (*.png)" gives ".png".
    const qsizetype star = caption.indexOf(u'*');
    if (star < 0)
        return {};
    const qsizetype close = caption.indexOf(u')', star);
    if (close < 0)
        return {};
    return caption.mid(star + 1, close - star - 1).toLower();
}

bool formatHasParametersButton(const QString& extension, bool projectFormatShown) {
    // The project format never gets a Parameters button, whatever the extension.
    if (projectFormatShown)
        return false;
    for (const char* e : kParametersButtonFormats)
        if (extension.toLower() == QLatin1String(e))
            return true;
    return false;
}

QString formatParamsPrefix(const QString& extension) {
    const QString ext = extension.toLower();
    for (const ParamsPrefix& p : kParamsPrefixes)
        if (ext == QLatin1String(p.extension))
            return QString::fromLatin1(p.prefix);
    return {};
}

bool formatKeepsLayers(const QString& extension) {
    return listed(kLayeredFormats, extension);
}

bool formatKeepsAlpha(const QString& extension) {
    return listed(kAlphaFormats, extension);
}

QString withoutExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last "/" belongs to a folder, so "a.b/c" stays whole.
    if (dot < 0 || fileName.indexOf(u'/', dot) >= 0)
        return fileName;
    return fileName.left(dot);
}

QString baseNameOfPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return withoutExtension(slash < 0 ? path : path.mid(slash + 1));
}

QString projectBaseName(const QString& fileName, const QString& fallback) {
    const QString name = baseNameOfPath(fileName);
    if (!name.isEmpty())
        return name;
    // If the path gives no name, the fallback is used unless it is empty or contains a "/". In
    // that case the result is "Untitled".
    return fallback.contains(u'/') || fallback.isEmpty() ? QStringLiteral("Untitled") : fallback;
}

QString safeFileNamePart(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Control characters, DEL and the separator and reserved characters each become "_", one
        // for one, so the length never changes.
        const bool reserved = u < 0x20 || u == 0x7F || QStringView(u"/\\<>:\"|?*").contains(c);
        out += reserved ? QChar(u'_') : c;
    }
    // Trailing dots and blanks vanish on some systems ("a." is "a"); a name of dots only is a
    // folder reference.
    for (qsizetype i = out.size() - 1; i >= 0 && (out[i] == u'.' || out[i] == u' '); --i)
        out[i] = u'_';
    if (out.isEmpty())
        return QStringLiteral("_");
    static const QStringList kDevices = [] {
        QStringList names{"CON", "PRN", "AUX", "NUL"};
        for (int i = 1; i <= 9; ++i)
            names << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        return names;
    }();
    // Device names are matched on the part before the first dot, trimmed. For example, "con.txt"
    // becomes "_con.txt".
    const QString stem = out.section(u'.', 0, 0).trimmed();
    if (kDevices.contains(stem, Qt::CaseInsensitive))
        out.prepend(u'_');
    return out;
}

QString variantTargetPath(const QString& folder, const QString& name, const QString& ext, int index,
                          const QString& versionName) {
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    // Only the default variant at index 0 is written without a version suffix.
    if (index == 0)
        return base + safeFileNamePart(name) + ext;
    return base + safeFileNamePart(name) + u'_' + safeFileNamePart(versionName) + ext;
}

bool variantIsExported(int index, bool defaultVariant, bool otherVariants) {
    return index == 0 ? defaultVariant : otherVariants;
}

QString keepBothPath(QString path, const QString& ext) {
    if (ext.isEmpty() || !path.endsWith(ext))
        return path; // no extension to cut: the rule cannot apply
    // Repeats until a free name is found. For example, a.jpg becomes "a New.jpg", and if that
    // exists, "a New New.jpg".
    while (QFile::exists(path)) {
        path.chop(ext.size());
        path += QStringLiteral(" New") + ext;
    }
    return path;
}


QSize exportSize(QSize picture, double width, double height, bool percent) {
    // Sizes beyond what an int holds (typed or from a large percentage) stay out of range
    // instead of wrapping around, so that the caller refuses them.
    const auto side = [](double v) {
        // Negative values, zero and NaN all give 0, which the caller rejects.
        if (!(v > 0))
            return 0;
        // The value is clamped before the int conversion, which would be undefined for values
        // above INT_MAX.
        return int(roundHalfToEven(std::min(v, double(std::numeric_limits<int>::max()))));
    };
    if (!percent)
        return {side(width), side(height)};
    // For example, 50 % of 1001 is 500.5, which rounds to 500, the even neighbour.
    return {side(picture.width() * width / 100.0), side(picture.height() * height / 100.0)};
}

std::optional<long long> parseSizeInteger(const QString& text) {
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<QString> linkedSizeText(const QString& changedText, bool percent, int actualThis, int actualOther) {
    const std::optional<long long> v = parseSizeInteger(changedText);
    if (!v)
        return std::nullopt;
    if (percent)
        return changedText;
    if (actualThis <= 0)
        return std::nullopt;
    // For example, with an actual size of 800 × 600, typing 400 as the width gives 600·400/800 =
    // 300.
    return QString::number(roundHalfToEven(double(actualOther) * double(*v) / double(actualThis)));
}

bool okStateEnabled(const OkStateInput& in) {
    // A shown file name must have a non-empty stem and no "/".
    if (in.fileNameShown && (withoutExtension(in.fileName).isEmpty() || in.fileName.contains(u'/')))
        return false;
    if (!in.folderExists)
        return false;
    // The size edits are validated only when they are shown, a change is requested and the dialog
    // is showing.
    if (in.noChange || !in.sizeShown || !in.showing)
        return true;
    const std::optional<long long> w = parseSizeInteger(in.widthText);
    const std::optional<long long> h = parseSizeInteger(in.heightText);
    // Both sides must be positive integers, and at least one kind of variant must be chosen.
    return w && h && *w > 0 && *h > 0 && (in.defaultVariant || in.otherVariants);
}

bool folderNameIsUsable(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

} // namespace kestrova
