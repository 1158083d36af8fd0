/*
 * Maps a fixed table of EXIF keys to labelled dialog rows. exifRows decodes the metadata's EXIF
 * blob once and runs show on every row. writeExifRows decodes the blob, runs store for each
 * writable table row whose label matches an edited row, and encodes the result back into
 * meta.exif. A row's Show value picks how the tag becomes text, and its Store value picks whether
 * and as what type edited text goes back; Store::No marks a read-only row. Exceptions are
 * swallowed row by row, so one bad tag gives an empty value or an unchanged tag instead of failing
 * the rest.
 */
#include "engine/io/metadata/exif_fields.h"

#include "engine/io/metadata/exiv2_support.h"

#include <QLocale>

#include <array>
#include <cmath>
#include <numeric>

namespace kestrova {

namespace {
// Display modes: Joined lists every element of a multi-value tag, Index0 and Index1 take one
// element each, Wide reads the bytes as UTF-16, and Bytes shows printable bytes as they are.
enum class Show { Text, Int, Real, Exposure, Joined, Gps, Index0, Index1, Wide, Bytes, Comment };
// Write-back modes: No makes ExifRow::writable false, Text and Wide store strings, and Int and
// Real go through number parsing in store.
enum class Store { No, Text, Int, Real, Wide };

struct ExifSpec {
    const char* label;
    const char* key;
    Show show;
    Store store;
    // -1 lies outside every range that store accepts for Int and Real rows, so an unreadable entry
    // in such a row erases the tag instead of storing a value.
    double unreadable; // default stored when a number cannot be read
    const char* refKey; // GPS reference letter
};

// clang-format off
constexpr std::array<ExifSpec, 61> kRows{{
    {"Image Description", "Exif.Image.ImageDescription", Show::Text, Store::Text, 0, nullptr},
    {"Make", "Exif.Image.Make", Show::Text, Store::Text, 0, nullptr},
    {"Model", "Exif.Image.Model", Show::Text, Store::Text, 0, nullptr},
    {"Orientation", "Exif.Image.Orientation", Show::Int, Store::Int, 0, nullptr},
    {"X Resolution", "Exif.Image.XResolution", Show::Int, Store::Int, 0, nullptr},
    {"Y Resolution", "Exif.Image.YResolution", Show::Int, Store::Int, 0, nullptr},
    {"Software", "Exif.Image.Software", Show::Text, Store::Text, 0, nullptr},
    {"Date/Time", "Exif.Image.DateTime", Show::Text, Store::Text, 0, nullptr},
    {"Copyright", "Exif.Image.Copyright", Show::Text, Store::Text, 0, nullptr},
    {"Exposure Time", "Exif.Photo.ExposureTime", Show::Exposure, Store::No, 0, nullptr},
    {"F-Number", "Exif.Photo.FNumber", Show::Real, Store::Real, -1, nullptr},
    {"Exposure Program", "Exif.Photo.ExposureProgram", Show::Int, Store::Int, -1, nullptr},
    {"Exif Version", "Exif.Photo.ExifVersion", Show::Bytes, Store::Text, 0, nullptr},
    {"Date/Time Original", "Exif.Photo.DateTimeOriginal", Show::Text, Store::Text, 0, nullptr},
    {"Date/Time Digitized", "Exif.Photo.DateTimeDigitized", Show::Text, Store::Text, 0, nullptr},
    {"Compressed Bits Per Pixel", "Exif.Photo.CompressedBitsPerPixel", Show::Real, Store::No, 0, nullptr},
    {"Shutter Speed Value", "Exif.Photo.ShutterSpeedValue", Show::Real, Store::No, 0, nullptr},
    {"Aperture Value", "Exif.Photo.ApertureValue", Show::Real, Store::No, 0, nullptr},
    {"Brightness Value", "Exif.Photo.BrightnessValue", Show::Real, Store::No, 0, nullptr},
    {"Exposure Bias Value", "Exif.Photo.ExposureBiasValue", Show::Real, Store::No, 0, nullptr},
    {"Max Aperture Value", "Exif.Photo.MaxApertureValue", Show::Real, Store::No, 0, nullptr},
    {"Subject Distance", "Exif.Photo.SubjectDistance", Show::Real, Store::No, 0, nullptr},
    {"Metering Mode", "Exif.Photo.MeteringMode", Show::Int, Store::No, 0, nullptr},
    {"Light Source", "Exif.Photo.LightSource", Show::Int, Store::No, 0, nullptr},
    {"Flash", "Exif.Photo.Flash", Show::Int, Store::No, 0, nullptr},
    {"Focal Length", "Exif.Photo.FocalLength", Show::Real, Store::No, 0, nullptr},
    {"Subsec Time", "Exif.Photo.SubSecTime", Show::Text, Store::No, 0, nullptr},
    {"Subsec Time Original", "Exif.Photo.SubSecTimeOriginal", Show::Text, Store::No, 0, nullptr},
    {"Subsec Time Digitized", "Exif.Photo.SubSecTimeDigitized", Show::Text, Store::No, 0, nullptr},
    {"FlashPix Version", "Exif.Photo.FlashpixVersion", Show::Bytes, Store::No, 0, nullptr},
    {"Color Space", "Exif.Photo.ColorSpace", Show::Int, Store::No, 0, nullptr},
    {"Exif Image Width", "Exif.Photo.PixelXDimension", Show::Int, Store::Int, 0, nullptr},
    {"Exif Image Height", "Exif.Photo.PixelYDimension", Show::Int, Store::Int, 0, nullptr},
    {"Related Sound File", "Exif.Photo.RelatedSoundFile", Show::Text, Store::Text, 0, nullptr},
    {"FocalPlane X Resolution", "Exif.Photo.FocalPlaneXResolution", Show::Real, Store::No, 0, nullptr},
    {"FocalPlane Y Resolution", "Exif.Photo.FocalPlaneYResolution", Show::Real, Store::No, 0, nullptr},
    {"FocalPlane Resolution Unit", "Exif.Photo.FocalPlaneResolutionUnit", Show::Int, Store::No, 0, nullptr},
    {"Exposure Index", "Exif.Photo.ExposureIndex", Show::Real, Store::No, 0, nullptr},
    {"Sensing Method", "Exif.Photo.SensingMethod", Show::Int, Store::No, 0, nullptr},
    {"File Source", "Exif.Photo.FileSource", Show::Int, Store::No, 0, nullptr},
    {"Scene Type", "Exif.Photo.SceneType", Show::Int, Store::No, 0, nullptr},
    {"User Comment", "Exif.Photo.UserComment", Show::Comment, Store::No, 0, nullptr},
    {"Camera Owner Name", "Exif.Photo.CameraOwnerName", Show::Text, Store::Text, 0, nullptr},
    {"Body Serial Number", "Exif.Photo.BodySerialNumber", Show::Text, Store::Text, 0, nullptr},
    {"Lens Make", "Exif.Photo.LensMake", Show::Text, Store::Text, 0, nullptr},
    {"Lens Model", "Exif.Photo.LensModel", Show::Text, Store::Text, 0, nullptr},
    {"Lens Serial Number", "Exif.Photo.LensSerialNumber", Show::Text, Store::Text, 0, nullptr},
    {"Gamma", "Exif.Photo.Gamma", Show::Real, Store::No, 0, nullptr},
    {"Subject Area", "Exif.Photo.SubjectArea", Show::Joined, Store::No, 0, nullptr},
    {"Subject Location X", "Exif.Photo.SubjectLocation", Show::Index0, Store::Int, -1, nullptr},
    {"Subject Location Y", "Exif.Photo.SubjectLocation", Show::Index1, Store::Int, -1, nullptr},
    {"XP Title", "Exif.Image.XPTitle", Show::Wide, Store::Wide, 0, nullptr},
    {"XP Comment", "Exif.Image.XPComment", Show::Wide, Store::Wide, 0, nullptr},
    {"XP Author", "Exif.Image.XPAuthor", Show::Wide, Store::Wide, 0, nullptr},
    {"XP Keywords", "Exif.Image.XPKeywords", Show::Wide, Store::Wide, 0, nullptr},
    {"XP Subject", "Exif.Image.XPSubject", Show::Wide, Store::Wide, 0, nullptr},
    {"GPS Version ID", "Exif.GPSInfo.GPSVersionID", Show::Joined, Store::No, 0, nullptr},
    {"GPS Datestamp", "Exif.GPSInfo.GPSDateStamp", Show::Text, Store::No, 0, nullptr},
    {"GPS Altitude", "Exif.GPSInfo.GPSAltitude", Show::Real, Store::No, 0, nullptr},
    {"GPS Latitude", "Exif.GPSInfo.GPSLatitude", Show::Gps, Store::No, 0, "Exif.GPSInfo.GPSLatitudeRef"},
    {"GPS Longitude", "Exif.GPSInfo.GPSLongitude", Show::Gps, Store::No, 0, "Exif.GPSInfo.GPSLongitudeRef"},
}};
// clang-format on

QString number(double v) { return QLocale::system().toString(v, 'g', 6); }

// Returns an empty string when the tag is absent or holds no values. Gps also returns empty with
// fewer than three values, and Index1 with fewer than two.
QString show(const Exiv2::ExifData& exif, const ExifSpec& s) {
    const auto it = exif.findKey(Exiv2::ExifKey(s.key));
    if (it == exif.end() || it->count() == 0)
        return {};
    const Exiv2::Value& v = it->value();
    switch (s.show) {
    case Show::Text: return QString::fromUtf8(it->toString().c_str()).trimmed();
    case Show::Int: return QString::number(it->toLong());
    case Show::Real: return number(it->toFloat());
    // Goes through exposureFraction, so 0.004 seconds is shown as "1/250 sec".
    case Show::Exposure: return exposureFraction(it->toFloat()) + QStringLiteral(" sec");
    case Show::Joined: {
        QStringList parts;
        for (long i = 0; i < it->count(); ++i)
            parts << QString::number(v.toLong(i));
        return parts.join(QStringLiteral(", "));
    }
    case Show::Index0:
    case Show::Index1: {
        const long i = s.show == Show::Index0 ? 0 : 1;
        return it->count() > i ? QString::number(v.toLong(i)) : QString();
    }
    case Show::Wide: {
        // The raw bytes are copied out and read as UTF-16 code units, half as many as there are
        // bytes, so an odd last byte is ignored. Trailing NUL characters are then cut off.
        QByteArray bytes(int(v.size()), 0);
        v.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        while (text.endsWith(QChar(0)))
            text.chop(1);
        return text;
    }
    case Show::Bytes: {
        QByteArray bytes(int(v.size()), 0);
        v.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
        // If every byte is printable ASCII (0x20 to 0x7e), the bytes are shown as they are. A
        // single control or high byte falls back to Exiv2's own toString text.
        for (char c : bytes)
            if (c < 0x20 || c > 0x7e)
                return QString::fromUtf8(it->toString().c_str());
        return QString::fromLatin1(bytes);
    }
    case Show::Comment: {
        // Uses CommentValue::comment when the value has that type, and the general toString text
        // otherwise.
        const auto* c = dynamic_cast<const Exiv2::CommentValue*>(&v);
        return QString::fromUtf8((c ? c->comment() : it->toString()).c_str()).trimmed();
    }
    case Show::Gps: {
        if (it->count() < 3)
            return {};
        const auto ref = exif.findKey(Exiv2::ExifKey(s.refKey));
        // The reference letter comes from a separate key and is empty when that key is missing.
        // The three values are printed as reals in stored order, followed by the letter.
        const QString letter = ref != exif.end() ? QString::fromUtf8(ref->toString().c_str()).trimmed() : QString();
        return QString::asprintf("%f° %f' %f'' %s", double(v.toFloat(0)), double(v.toFloat(1)),
                                 double(v.toFloat(2)), letter.toUtf8().constData());
    }
    }
    return {};
}

// Writes one edited text back under s.key, or erases the tag. Text and Wide rows store strings;
// every other writable row is parsed as a number first.
void store(Exiv2::ExifData& exif, const ExifSpec& s, const QString& text) {
    const Exiv2::ExifKey key(s.key);
    auto erase = [&] {
        auto it = exif.findKey(key);
        if (it != exif.end())
            exif.erase(it);
    };
    const QString t = text.trimmed();
    if (s.store == Store::Text || s.store == Store::Wide) {
        // Text that is empty after trimming removes the tag instead of storing an empty string.
        if (t.isEmpty())
            return erase();
        if (s.store == Store::Wide) {
            // Stored as the text's UTF-16 code units in host byte order plus a two-byte
            // terminator, as unsignedByte data, so "Hi" becomes six bytes.
            QByteArray bytes(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
            bytes.append(2, '\0');
            Exiv2::DataValue v(Exiv2::unsignedByte);
            v.read(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
            exif[s.key] = v;
        } else if (s.show == Show::Bytes) {
            // Rows shown as Bytes are stored back as undefined-type bytes of the Latin-1 text, the
            // same form show reads them in.
            Exiv2::DataValue v(Exiv2::undefined);
            const QByteArray bytes = t.toLatin1();
            v.read(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
            exif[s.key] = v;
        } else {
            exif[s.key] = t.toStdString();
        }
        return;
    }
    bool ok = false;
    // The system locale is tried first, then the C form, so both "2,8" under a comma-decimal
    // locale and "2.8" are accepted.
    double n = QLocale::system().toDouble(t, &ok);
    if (!ok)
        n = t.toDouble(&ok);
    // Neither parse worked, so the row's unreadable default is used; for a -1 row this leads to
    // erasure below.
    if (!ok)
        n = s.unreadable;
    if (s.store == Store::Int) {
        // Rounds half away from zero: "6.5" stores 7.
        const long i = std::lround(n);
        if (s.show == Show::Index0 || s.show == Show::Index1) {
            // Both coordinates live in one tag of two values.
            auto it = exif.findKey(key);
            // The other coordinate is kept from the existing tag, or is 0 when the tag has fewer
            // than two values. Setting X to 120 on a tag of (40, 30) stores (120, 30).
            uint16_t xy[2] = {0, 0};
            if (it != exif.end() && it->count() >= 2)
                xy[0] = uint16_t(it->toLong(0)), xy[1] = uint16_t(it->toLong(1));
            // A value outside 0..65535 erases the whole tag, so the other coordinate goes with it.
            if (i < 0 || i > 65535)
                return erase();
            xy[s.show == Show::Index0 ? 0 : 1] = uint16_t(i);
            Exiv2::UShortValue v;
            v.value_ = {xy[0], xy[1]};
            exif[s.key] = v;
            return;
        }
        // Negative values are refused for every key, and 0 only for orientation and resolution. An
        // orientation above 8 is refused too, so only 1..8 is ever stored as an orientation.
        const bool invalid = i < 0 || (i == 0 && (QByteArray(s.key).endsWith("Orientation") ||
                                                  QByteArray(s.key).endsWith("Resolution")));
        if (invalid || (QByteArray(s.key).endsWith("Orientation") && i > 8))
            return erase();
        // The stored type follows the key. Resolutions become n/1 rationals clamped to the int
        // range, pixel dimensions become 32-bit values, and everything else becomes a 16-bit value
        // with anything above 65535 cut to 65535.
        if (QByteArray(s.key).endsWith("Resolution"))
            exif[s.key] = Exiv2::URational(int(std::min<long>(i, 0x7fffffff)), 1);
        else if (QByteArray(s.key).contains("PixelXDimension") || QByteArray(s.key).contains("PixelYDimension"))
            exif[s.key] = uint32_t(std::min<long>(i, 0xffffffffL));
        else
            exif[s.key] = uint16_t(std::min<long>(i, 65535));
        return;
    }
    if (s.store == Store::Real) {
        // NaN fails the isfinite test, so negative, infinite and NaN values all erase the tag.
        if (n < 0 || !std::isfinite(n))
            return erase();
        // Keeps three decimals: 2.8 is stored as 2800/1000.
        exif[s.key] = Exiv2::URational(int(std::lround(n * 1000)), 1000);
    }
}
} // namespace

// Returns "0/1" for zero, negative or non-finite times.
QString exposureFraction(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return QStringLiteral("0/1");
    // Counts whole microseconds; the tiny nudge keeps an exact product from truncating one short.
    // 0.004 gives 4000/1000000, and 1/3 second gives 333333/1000000.
    long long num = (long long)(seconds * 1000000.0 + 1e-6);
    long long den = 1000000;
    // Divides out shared factors from 10 down to 2, pass after pass, until a pass changes nothing.
    // 4000/1000000 ends as 1/250. Because the denominator starts as a million, the result is fully
    // reduced, and a time under a microsecond ends as 0/1.
    for (bool changed = true; changed;) {
        changed = false;
        for (int f = 10; f >= 2; --f)
            if (num % f == 0 && den % f == 0) {
                num /= f, den /= f;
                changed = true;
            }
    }
    return QStringLiteral("%1/%2").arg(num).arg(den);
}

// Labels come in table order. Both subject location rows appear, each under its own label,
// although they share one key.
QStringList exifRowLabels() {
    QStringList l;
    for (const auto& s : kRows)
        l << QString::fromLatin1(s.label);
    return l;
}

// False for an empty blob and for one that Exiv2 cannot parse, because decodeExif then returns an
// empty container.
bool hasExif(const ImageMetadata& meta) { return !exiv2::decodeExif(meta.exif).empty(); }

std::vector<ExifRow> exifRows(const ImageMetadata& meta) {
    const Exiv2::ExifData exif = exiv2::decodeExif(meta.exif);
    std::vector<ExifRow> rows;
    rows.reserve(kRows.size());
    for (const auto& s : kRows) {
        QString value;
        // A throwing conversion leaves this row's value empty. writable depends only on Store, not
        // on whether the tag is present.
        try {
            value = show(exif, s);
        } catch (const std::exception&) {
        }
        rows.push_back({QString::fromLatin1(s.label), value, s.store != Store::No});
    }
    return rows;
}

// Table rows that have no edited row with the same label keep their tags. The subject location X
// row is stored before the Y row, so Y reads the pair that X has just written.
void writeExifRows(ImageMetadata& meta, const std::vector<ExifRow>& rows) {
    Exiv2::ExifData exif = exiv2::decodeExif(meta.exif);
    for (const auto& s : kRows) {
        if (s.store == Store::No)
            continue;
        // The first edited row with a matching label wins; later duplicates are ignored.
        for (const auto& r : rows)
            if (r.label == QLatin1String(s.label)) {
                try {
                    store(exif, s, r.value);
                } catch (const std::exception&) {
                }
                break;
            }
    }
    // An ExifData left empty encodes to an empty blob.
    meta.exif = exiv2::encodeExif(exif);
}

// Drops the whole blob at once; no tags are removed one by one.
void clearExif(ImageMetadata& meta) { meta.exif.clear(); }

} // namespace kestrova
