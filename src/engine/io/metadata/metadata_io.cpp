/*
 * Moves metadata between whole image files and the EXIF, IPTC, XMP and ICC blobs of ImageMetadata,
 * using Exiv2 on in-memory files. readMetadata keeps only descriptive EXIF groups and tags.
 * writeMetadata opens the encoded file, merges those tags over the structure the encoder wrote,
 * and retries with fewer parts when the library throws. Library messages are collected per thread
 * through Capture and used as reasons. Failures come back as warnings alongside the file, so
 * metadata never stops a picture from loading or saving.
 */
#include "engine/io/metadata/metadata_io.h"

#include "engine/io/metadata/exiv2_support.h"
#include "engine/io/metadata/xmp_repair.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace kestrova {

namespace exiv2 {
namespace {
// The library's messages while a write is attempted on this thread: its reasons, which its
// exceptions do not always carry. Nothing is printed.
thread_local std::string* t_capture = nullptr;
// With no Capture active on the calling thread, the message is dropped.
void captureMessage(int, const char* message) {
    if (t_capture && message)
        *t_capture += message;
}
} // namespace

// Runs the setup at most once per process, even when several threads call at once. Messages below
// warning level never reach the handler.
void initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setHandler(captureMessage);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
    });
}

// A blob that throws while parsing gives an empty container, never a partly filled one.
Exiv2::ExifData decodeExif(const QByteArray& blob) {
    Exiv2::ExifData data;
    if (blob.isEmpty())
        return data;
    try {
        Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(blob.constData()), uint32_t(blob.size()));
    } catch (const Exiv2::AnyError&) {
        data.clear();
    }
    return data;
}

// Output is little-endian. An empty container or an encoding error both give an empty blob, which
// the decoders treat as no EXIF.
QByteArray encodeExif(const Exiv2::ExifData& data) {
    if (data.empty())
        return {};
    try {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
        return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
    } catch (const Exiv2::AnyError&) {
        return {};
    }
}

// A non-zero return from the parser means failure, and the partly filled container is cleared.
Exiv2::IptcData decodeIptc(const QByteArray& blob) {
    Exiv2::IptcData data;
    if (!blob.isEmpty() &&
        Exiv2::IptcParser::decode(data, reinterpret_cast<const Exiv2::byte*>(blob.constData()), uint32_t(blob.size())) != 0)
        data.clear();
    return data;
}

// Empty data gives an empty blob, so a file without IPTC stores none.
QByteArray encodeIptc(const Exiv2::IptcData& data) {
    if (data.empty())
        return {};
    const Exiv2::DataBuf buf = Exiv2::IptcParser::encode(data);
    return QByteArray(reinterpret_cast<const char*>(buf.pData_), buf.size_);
}
} // namespace exiv2

namespace {
// Groups that describe the picture; everything else (sub-images, thumbnails, maker notes decoded
// into vendor groups) is tied to the layout of the source file.
bool keptExifKey(const Exiv2::Exifdatum& d) {
    const std::string group = d.groupName();
    // Only four groups survive. Within Image the structural tags listed below are also dropped:
    // Image.Make is kept, but Image.StripOffsets is not.
    if (group != "Image" && group != "Photo" && group != "GPSInfo" && group != "Iop")
        return false;
    if (group != "Image")
        return true;
    static const char* const structural[] = {
        "NewSubfileType", "SubfileType",  "ImageWidth",    "ImageLength",   "BitsPerSample",
        "Compression",    "PhotometricInterpretation", "StripOffsets", "SamplesPerPixel",
        "RowsPerStrip",   "StripByteCounts", "PlanarConfiguration", "TileWidth", "TileLength",
        "TileOffsets",    "TileByteCounts", "Predictor", "ExtraSamples", "SampleFormat", "SubIFDs",
        "JPEGTables",     "ColorMap", "FillOrder", "JPEGInterchangeFormat",
        "JPEGInterchangeFormatLength", "InterColorProfile", "T4Options", "T6Options", "XMLPacket",
        "IPTCNAA", "ImageResources", "DNGVersion", "DNGBackwardVersion"};
    const std::string tag = d.tagName();
    for (const char* s : structural)
        if (tag == s)
            return false;
    return true;
}
} // namespace

// A failure part way keeps the fields set before it. For example, EXIF and IPTC stay filled if
// reading the profile throws.
ImageMetadata readMetadata(ByteSpan file) {
    exiv2::initialise();
    ImageMetadata m;
    try {
        auto image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
        if (!image.get())
            return m;
        image->readMetadata();
        Exiv2::ExifData kept;
        // Only kept tags are copied into a fresh container, so thumbnails and vendor groups never
        // reach the blob.
        for (const auto& d : image->exifData())
            if (keptExifKey(d))
                kept.add(d);
        m.exif = exiv2::encodeExif(kept);
        m.iptc = exiv2::encodeIptc(image->iptcData());
        if (!image->xmpPacket().empty())
            m.xmp = QByteArray::fromStdString(image->xmpPacket());
        if (image->iccProfileDefined() && image->iccProfile())
            m.icc = QByteArray(reinterpret_cast<const char*>(image->iccProfile()->pData_), image->iccProfile()->size_);
    } catch (const std::exception&) {
        // Broken metadata never stops the picture from loading.
    }
    return m;
}

namespace {
// Collects the library's messages for as long as it lives.
struct Capture {
    std::string text;
    std::string* previous;
    // Saves the thread's previous target and restores it on destruction, so nested captures each
    // collect only the messages logged while they are innermost.
    Capture() : previous(exiv2::t_capture) { exiv2::t_capture = &text; }
    ~Capture() { exiv2::t_capture = previous; }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
};

// The library's reason in one line: the exception's text, else what it logged.
QString reasonOf(const std::string& what, const std::string& logged) {
    // simplified folds multi-line text into one line. The logged text is used only when the
    // exception carries none.
    QString r = QString::fromStdString(what).simplified();
    if (r.isEmpty())
        r = QString::fromStdString(logged).simplified();
    return r.isEmpty() ? QStringLiteral("no reason given") : r;
}

// Needs 12 bytes: "RIFF" at the start and "WEBP" at byte 8.
bool isWebp(const QByteArray& file) {
    return file.size() >= 12 && std::memcmp(file.constData(), "RIFF", 4) == 0 && std::memcmp(file.constData() + 8, "WEBP", 4) == 0;
}

// What goes into one attempt at writing.
struct Parts {
    bool exif = true;
    bool iptc = true;
    bool xmp = true;
};

// file with the parts of meta put in, or the library's reason for refusing.
std::optional<QByteArray> writeOnce(const QByteArray& file, const ImageMetadata& meta,
                                    const std::string& xmpPacket, const Exiv2::XmpData* xmpData, double dpiX,
                                    double dpiY, ResolutionUnit unit, Parts parts, QString& reason) {
    // Set up before any library call, so the reason for a throw inside open, readMetadata or
    // writeMetadata is collected.
    Capture capture;
    try {
        Exiv2::BasicIo::AutoPtr io(
            new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(file.constData()), long(file.size())));
        auto image = Exiv2::ImageFactory::open(io);
        // A file that Exiv2 does not recognise comes back unchanged and counts as written.
        if (!image.get())
            return file;
        image->readMetadata();
        Exiv2::ExifData exif = parts.exif ? exiv2::decodeExif(meta.exif) : Exiv2::ExifData();
        // Resolution is added only to non-empty EXIF, and only when both values are positive.
        if (!exif.empty() && dpiX > 0 && dpiY > 0) {
            // Whole numbers as n/1, others to a hundredth (118.11 dots per centimetre).
            const auto rational = [unit](double dpi) {
                const double v = resolutionInUnit(dpi, unit);
                // A value within 0.005 of a whole number becomes n/1, never below 1/1. Any other
                // value becomes round(v*100)/100, so 118.11 gives 11811/100.
                if (std::abs(v - std::round(v)) < 0.005)
                    return Exiv2::URational(uint32_t(std::max(1L, std::lround(v))), 1);
                return Exiv2::URational(uint32_t(std::lround(v * 100)), 100);
            };
            exif["Exif.Image.XResolution"] = rational(dpiX);
            exif["Exif.Image.YResolution"] = rational(dpiY);
            // Unit code 3 for centimetres, 2 otherwise, matching exifResolution, which reads 3 as
            // per centimetre.
            exif["Exif.Image.ResolutionUnit"] = uint16_t(unit == ResolutionUnit::Centimetre ? 3 : 2);
        }
        // Keep the structure tags of the new file: Exiv2 rewrites TIFF-based files from the
        // EXIF container, so merge ours into what the encoder wrote.
        Exiv2::ExifData merged = image->exifData();
        // Removes from the encoder's EXIF every tag that keptExifKey would keep, leaving the
        // structural ones, then lays ours on top key by key.
        for (auto it = merged.begin(); it != merged.end();)
            it = keptExifKey(*it) ? merged.erase(it) : std::next(it);
        for (const auto& d : exif)
            merged[d.key()] = d.value();
        image->setExifData(merged);
        // A part left out of this attempt is set empty, which clears it from the file.
        image->setIptcData(parts.iptc ? exiv2::decodeIptc(meta.iptc) : Exiv2::IptcData());
        // The combined XmpData (WebP with IPTC carried over) takes precedence over the packet;
        // writeXmpFromPacket(false) makes that data, not a stored packet, be written.
        if (parts.xmp && xmpData) {
            image->setXmpData(*xmpData);
            image->writeXmpFromPacket(false);
        } else if (parts.xmp && !xmpPacket.empty()) {
            image->setXmpPacket(xmpPacket);
        } else {
            image->clearXmpPacket();
            image->clearXmpData();
        }
        // The colour profile, where the encoder could not write it itself (WebP, JPEG 2000).
        if (!meta.icc.isEmpty() && !image->iccProfileDefined()) {
            Exiv2::DataBuf icc(reinterpret_cast<const Exiv2::byte*>(meta.icc.constData()), long(meta.icc.size()));
            try {
                image->setIccProfile(icc, true);
            } catch (const std::exception&) {
                // Not a valid profile: the file goes without one rather than with a broken one.
            }
        }
        // After writing, the MemIo holds the new file; it is reopened and read whole from the
        // start to copy it out.
        image->writeMetadata();
        Exiv2::BasicIo& out = image->io();
        out.open();
        out.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf buf = out.read(long(out.size()));
        out.close();
        return QByteArray(reinterpret_cast<const char*>(buf.pData_), buf.size_);
    } catch (const std::exception& e) {
        reason = reasonOf(e.what(), capture.text);
    } catch (...) {
        // Throws that are not std::exception fall back to the logged text alone.
        reason = reasonOf({}, capture.text);
    }
    return std::nullopt;
}
} // namespace

// On every failure the given file bytes come back, with a warning that names what was left out and
// why.
IoResult<QByteArray> writeMetadata(const QByteArray& file, const ImageMetadata& meta, double dpiX,
                                   double dpiY, ResolutionUnit unit) {
    exiv2::initialise();
    QStringList warnings;
    // An XMP packet the library refuses is mended where that is clear (a property given twice
    // keeps its first value) and otherwise left out; the rest of the metadata goes in either way.
    std::string packet = meta.xmp.toStdString();
    // The packet is test-parsed once up front, so a broken one is mended or dropped before the
    // write attempts instead of making each of them fail.
    if (!packet.empty()) {
        Capture capture;
        Exiv2::XmpData probe;
        if (Exiv2::XmpParser::decode(probe, packet) != 0) {
            const QString why = reasonOf({}, capture.text);
            QStringList dropped;
            const QByteArray mended = dropRepeatedXmpProperties(meta.xmp, &dropped);
            Exiv2::XmpData check;
            // The mend is used only if it removed something and the result parses; otherwise the
            // whole packet is dropped.
            if (!mended.isEmpty() && !dropped.isEmpty() && Exiv2::XmpParser::decode(check, mended.toStdString()) == 0) {
                packet = mended.toStdString();
                // A property repeated several times is named only once in the warning.
                dropped.removeDuplicates();
                warnings << QStringLiteral("XMP: repeated %1 dropped (%2)").arg(dropped.join(QStringLiteral(", ")), why);
            } else {
                packet.clear();
                warnings << QStringLiteral("XMP left out (%1)").arg(why);
            }
        }
    }
    // WebP holds no IPTC block: its fields travel as their XMP equivalents, without replacing
    // what the XMP already says.
    std::optional<Exiv2::XmpData> xmpData;
    // Applies only to WebP files that have IPTC. IPTC-derived entries are added only for keys the
    // XMP lacks, so existing XMP values win.
    if (isWebp(file) && !meta.iptc.isEmpty()) {
        Capture capture;
        try {
            Exiv2::XmpData xmp;
            if (!packet.empty())
                Exiv2::XmpParser::decode(xmp, packet);
            Exiv2::XmpData fromIptc;
            Exiv2::copyIptcToXmp(exiv2::decodeIptc(meta.iptc), fromIptc);
            for (const auto& d : fromIptc)
                if (xmp.findKey(Exiv2::XmpKey(d.key())) == xmp.end())
                    xmp.add(d);
            xmpData = xmp;
        } catch (const std::exception& e) {
            warnings << QStringLiteral("IPTC left out: WebP files hold none and it could not be carried over as XMP (%1)")
                            .arg(reasonOf(e.what(), capture.text));
        }
    }
    // Everything first; then without one part, then two, so the picture is always written with
    // as much of its metadata as the library takes.
    const Parts attempts[] = {{true, true, true},   {true, true, false},  {true, false, true},
                              {false, true, true},  {true, false, false}, {false, false, false}};
    // The reason of the first failed attempt, which is the full write, is reported whichever later
    // attempt succeeds.
    QString firstReason;
    // Only EXIF is ever tried on its own. The last attempt writes no EXIF, IPTC or XMP.
    for (const Parts& parts : attempts) {
        QString reason;
        const std::optional<QByteArray> written =
            writeOnce(file, meta, packet, xmpData ? &*xmpData : nullptr, dpiX, dpiY, unit, parts, reason);
        if (written) {
            QStringList leftOut;
            // A part is reported as left out only if meta actually held it, so dropping an empty
            // part gives no warning.
            if (!parts.exif && !meta.exif.isEmpty())
                leftOut << QStringLiteral("EXIF");
            if (!parts.iptc && !meta.iptc.isEmpty())
                leftOut << QStringLiteral("IPTC");
            if (!parts.xmp && (!packet.empty() || xmpData))
                leftOut << QStringLiteral("XMP");
            if (!leftOut.isEmpty())
                warnings << QStringLiteral("metadata: %1 left out (%2)").arg(leftOut.join(QStringLiteral(", ")), firstReason);
            IoResult<QByteArray> result(*written);
            result.addWarnings(warnings);
            return result;
        }
        if (firstReason.isEmpty())
            firstReason = reason;
    }
    // Every attempt failed, so the file comes back exactly as given.
    IoResult<QByteArray> bare(file);
    warnings << QStringLiteral("metadata could not be written (%1)").arg(firstReason);
    bare.addWarnings(warnings);
    return bare;
}

// Returns 0 for an empty blob, a missing tag or a value outside 1..8.
int exifOrientation(const ImageMetadata& meta) {
    if (meta.exif.isEmpty())
        return 0;
    const Exiv2::ExifData exif = exiv2::decodeExif(meta.exif);
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end() || it->count() == 0)
        return 0;
    const long v = it->toLong();
    return v >= 1 && v <= 8 ? int(v) : 0;
}

void setExifOrientation(ImageMetadata& meta, int orientation) {
    Exiv2::ExifData exif = exiv2::decodeExif(meta.exif);
    // Without existing EXIF nothing is added, so a picture without EXIF does not gain an
    // orientation tag.
    if (exif.empty())
        return;
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    meta.exif = exiv2::encodeExif(exif);
}

// Returns dots per inch. Non-finite values and values outside (0, 1e6) count as 0, and
// per-centimetre values are multiplied by 2.54, so 118.11 becomes about 300. *resolutionUnit is
// set only when both values are usable and is left untouched otherwise.
std::pair<double, double> exifResolution(const ImageMetadata& meta, ResolutionUnit* resolutionUnit) {
    if (meta.exif.isEmpty())
        return {0, 0};
    const Exiv2::ExifData exif = exiv2::decodeExif(meta.exif);
    auto value = [&](const char* key) {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        if (it == exif.end() || it->count() == 0)
            return 0.0;
        const double v = it->toFloat();
        return std::isfinite(v) && v > 0 && v < 1e6 ? v : 0.0;
    };
    double x = value("Exif.Image.XResolution"), y = value("Exif.Image.YResolution");
    const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    const bool perCm = unit != exif.end() && unit->count() && unit->toLong() == 3;
    if (perCm)
        x *= 2.54, y *= 2.54;
    if (resolutionUnit && x > 0 && y > 0)
        *resolutionUnit = perCm ? ResolutionUnit::Centimetre : ResolutionUnit::Inch;
    return {x, y};
}

} // namespace kestrova
