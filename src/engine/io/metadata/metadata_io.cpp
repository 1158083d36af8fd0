#include "engine/io/metadata/metadata_io.h"

#include "engine/io/metadata/exiv2_support.h"

#include <cmath>
#include <mutex>

namespace kestrova {

namespace exiv2 {
void initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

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

Exiv2::IptcData decodeIptc(const QByteArray& blob) {
    Exiv2::IptcData data;
    if (!blob.isEmpty() &&
        Exiv2::IptcParser::decode(data, reinterpret_cast<const Exiv2::byte*>(blob.constData()), uint32_t(blob.size())) != 0)
        data.clear();
    return data;
}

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

ImageMetadata readMetadata(ByteSpan file) {
    exiv2::initialise();
    ImageMetadata m;
    try {
        auto image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
        if (!image.get())
            return m;
        image->readMetadata();
        Exiv2::ExifData kept;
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

IoResult<QByteArray> writeMetadata(const QByteArray& file, const ImageMetadata& meta, double dpiX, double dpiY) {
    exiv2::initialise();
    try {
        Exiv2::BasicIo::AutoPtr io(
            new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(file.constData()), long(file.size())));
        auto image = Exiv2::ImageFactory::open(io);
        if (!image.get())
            return file;
        image->readMetadata();
        Exiv2::ExifData exif = exiv2::decodeExif(meta.exif);
        if (!exif.empty() && dpiX > 0 && dpiY > 0) {
            exif["Exif.Image.XResolution"] = Exiv2::URational(int(std::lround(dpiX)), 1);
            exif["Exif.Image.YResolution"] = Exiv2::URational(int(std::lround(dpiY)), 1);
            exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
        }
        // Keep the structure tags of the new file: Exiv2 rewrites TIFF-based files from the
        // EXIF container, so merge ours into what the encoder wrote.
        Exiv2::ExifData merged = image->exifData();
        for (auto it = merged.begin(); it != merged.end();)
            it = keptExifKey(*it) ? merged.erase(it) : std::next(it);
        for (const auto& d : exif)
            merged[d.key()] = d.value();
        image->setExifData(merged);
        image->setIptcData(exiv2::decodeIptc(meta.iptc));
        if (!meta.xmp.isEmpty())
            image->setXmpPacket(meta.xmp.toStdString());
        // The colour profile, where the encoder could not write it itself (WebP, JPEG 2000).
        if (!meta.icc.isEmpty() && !image->iccProfileDefined()) {
            Exiv2::DataBuf icc(reinterpret_cast<const Exiv2::byte*>(meta.icc.constData()), long(meta.icc.size()));
            try {
                image->setIccProfile(icc, true);
            } catch (const std::exception&) {
                // Not a valid profile: the file goes without one rather than with a broken one.
            }
        }
        image->writeMetadata();
        Exiv2::BasicIo& out = image->io();
        out.open();
        out.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf buf = out.read(long(out.size()));
        out.close();
        return QByteArray(reinterpret_cast<const char*>(buf.pData_), buf.size_);
    } catch (const std::exception& e) {
        return IoResult<QByteArray>::failure(QStringLiteral("cannot write metadata: %1").arg(QString::fromUtf8(e.what())));
    }
}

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
    if (exif.empty())
        return;
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    meta.exif = exiv2::encodeExif(exif);
}

std::pair<double, double> exifResolution(const ImageMetadata& meta) {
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
    if (unit != exif.end() && unit->count() && unit->toLong() == 3)
        x *= 2.54, y *= 2.54;
    return {x, y};
}

} // namespace kestrova
