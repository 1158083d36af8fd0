/*
 * Holds the process-wide list of codecs and picks one for a file from its first 4096 bytes and its
 * extension. It wraps the codecs' byte-level read and write in the checks every format shares.
 * Loading runs detect, the codec's read and a size check, then fills the format id, the original
 * size, the metadata, the resolution from EXIF and an upright orientation. Saving picks the codec
 * by extension and encodes through encodeImage, which checks pages, overrides the resolution and
 * adds metadata. It then writes the bytes atomically. Errors from the path-based calls carry the
 * path in front.
 */
#include "engine/io/codec_registry.h"

#include "engine/io/file_input.h"
#include "engine/io/image_limits.h"
#include "engine/io/metadata/metadata_io.h"
#include "engine/io/pixel_rows.h"
#include "engine/util/atomic_file.h"

#include <QFile>
#include <QFileInfo>

namespace kestrova {

namespace {
constexpr const char* kRawExtensions =
    "*.crw;*.cr2;*.cr3;*.dng;*.nef;*.raw;*.raf;*.x3f;*.orf;*.srf;*.mrw;*.dcr;*.bay;*.pef;*.sr2;*.arw;*.kdc;"
    "*.mef;*.3fr;*.k25;*.erf;*.cam;*.cs1;*.dc2;*.dcs;*.fff;*.mdc;*.mos;*.nrw;*.ptx;*.pxn;*.rdc;*.rw2;*.rwl;"
    "*.iiq;*.srw;";

QString withPath(const QString& path, const QString& reason) { return path + QStringLiteral(": ") + reason; }

// The file's bytes, read whole into memory within the limits (see file_input.h for why not mapped).
IoResult<FileBytes> openBytes(const QString& path) { return readFileBytes(path, maxInputFileBytes()); }
} // namespace

bool isRawFileName(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    // Each list entry ends in ';', so only whole extensions match: "raw" finds "*.raw;", while
    // "aw" looks for "*.aw;", which is not there. An empty suffix is refused before the lookup.
    return !ext.isEmpty() && QString::fromLatin1(kRawExtensions).contains(QStringLiteral("*.") + ext + u';');
}

const CodecRegistry& CodecRegistry::instance() {
    // Built once on first use; C++ initialises a function-local static only once, even when the
    // first calls come at the same time.
    static const CodecRegistry registry = [] {
        CodecRegistry r;
        registerBuiltinCodecs(r);
        return r;
    }();
    return registry;
}

// The order of addition is the order detect tries signatures and byId and byExtension search, so
// an earlier codec wins a shared id or extension.
void CodecRegistry::add(std::unique_ptr<Codec> codec) { m_codecs.push_back(std::move(codec)); }

const Codec* CodecRegistry::byId(const QString& id) const {
    for (const auto& c : m_codecs)
        if (c->info().id == id)
            return c.get();
    return nullptr;
}

const Codec* CodecRegistry::byExtension(const QString& extension) const {
    // ".PNG", ".png" and "PNG" all become "png".
    QString ext = extension.toLower();
    if (ext.startsWith(u'.'))
        ext.remove(0, 1);
    for (const auto& c : m_codecs)
        if (c->info().extensions.contains(ext))
            return c.get();
    return nullptr;
}

const Codec* CodecRegistry::detect(ByteSpan data, const QString& fileName) const {
    // Only the first 4096 bytes are offered to sniff; shorter data is passed whole.
    const ByteSpan head = data.first(std::min<std::size_t>(data.size(), 4096));
    const Codec* byName = byExtension(QFileInfo(fileName).suffix());
    // The named format first when its signature agrees: several formats share one (a DNG is a
    // TIFF, a JNG is not a PNG but a DCX contains PCX pages).
    if (byName && byName->info().canRead && byName->sniff(head))
        return byName;
    for (const auto& c : m_codecs)
        if (c->info().canRead && c->sniff(head))
            return c.get();
    // No signature matched, so the extension decides, but only when its codec can read; otherwise
    // the result is null.
    return byName && byName->info().canRead ? byName : nullptr;
}

IoResult<DecodedImage> loadImageFromData(ByteSpan data, const QString& nameHint, const LoadOptions& options) {
    if (data.empty())
        return IoResult<DecodedImage>::failure(QStringLiteral("the file is empty"));
    const Codec* codec = CodecRegistry::instance().detect(data, nameHint);
    if (!codec)
        return IoResult<DecodedImage>::failure(QStringLiteral("unknown or unsupported image format"));
    // The page check runs after detection, so an unknown format is reported before a bad page. A
    // page of -2 is reported as "page -1".
    if (options.page < 0)
        return IoResult<DecodedImage>::failure(QStringLiteral("page %1 does not exist").arg(options.page + 1));
    auto result = codec->read(data, options);
    if (!result)
        return result;
    DecodedImage& img = result.value();
    // Every codec checks its declared sizes before allocating; this catches those whose library
    // does not say in advance (the picture is dropped before it travels further).
    if (!img.bitmap.isNull())
        if (const QString tooLarge = checkImageSize(img.bitmap.width(), img.bitmap.height()); !tooLarge.isEmpty())
            return IoResult<DecodedImage>::failure(tooLarge);
    img.formatId = codec->info().id;
    // A codec that leaves originalSize empty gets the decoded size, taken before orientation turns
    // the bitmap.
    if (img.originalSize.isEmpty())
        img.originalSize = img.bitmap.size();
    // The general metadata reader runs only when the codec gave no EXIF, IPTC or XMP. The codec's
    // ICC profile is kept when that reader finds none, and all other metadata the codec set is
    // replaced.
    if (options.readMetadata && codec->info().carriesMetadata && img.metadata.exif.isEmpty() &&
        img.metadata.iptc.isEmpty() && img.metadata.xmp.isEmpty()) {
        ImageMetadata meta = readMetadata(data);
        if (meta.icc.isEmpty())
            meta.icc = img.metadata.icc;
        img.metadata = meta;
    }
    // EXIF supplies the resolution only when the codec left either axis unset, and only when both
    // EXIF values are positive.
    if (img.dpiX <= 0 || img.dpiY <= 0) {
        ResolutionUnit unit = ResolutionUnit::Inch;
        const auto [x, y] = exifResolution(img.metadata, &unit);
        if (x > 0 && y > 0)
            img.dpiX = x, img.dpiY = y, img.resolutionUnit = unit;
    }
    if (options.applyOrientation) {
        const int o = exifOrientation(img.metadata);
        // Orientation 1 is already upright, and values outside 2..8 are ignored.
        if (o >= 2 && o <= 8) {
            img.bitmap = applyExifOrientation(img.bitmap, o);
            for (auto& layer : img.layers)
                layer.bitmap = applyExifOrientation(layer.bitmap, o);
            // The pixels are upright now; a writer must not make readers turn them again.
            setExifOrientation(img.metadata, 1);
        }
    }
    return result;
}

IoResult<DecodedImage> loadImage(const QString& path, const LoadOptions& options) {
    const IoResult<FileBytes> fb = openBytes(path);
    if (!fb)
        return IoResult<DecodedImage>::failure(withPath(path, fb.error()));
    // The path doubles as the name hint, so its extension guides detection.
    auto r = loadImageFromData(fb->span(), path, options);
    if (!r)
        return IoResult<DecodedImage>::failure(withPath(path, r.error()));
    if (!r->damage.isEmpty())
        r->damage = withPath(path, r->damage);
    return r;
}

IoResult<ImageHeader> readImageHeader(const QString& path) {
    const IoResult<FileBytes> fb = openBytes(path);
    if (!fb)
        return IoResult<ImageHeader>::failure(withPath(path, fb.error()));
    const ByteSpan data = fb->span();
    const Codec* codec = CodecRegistry::instance().detect(data, path);
    if (!codec)
        return IoResult<ImageHeader>::failure(withPath(path, QStringLiteral("unknown or unsupported image format")));
    auto r = codec->readHeader(data);
    if (!r)
        return IoResult<ImageHeader>::failure(withPath(path, r.error()));
    r->formatId = codec->info().id;
    return r;
}

IoResult<QByteArray> encodeImage(const QString& formatId, const DecodedImage& image, const FormatParams& params) {
    const Codec* codec = CodecRegistry::instance().byId(formatId);
    if (!codec)
        return IoResult<QByteArray>::failure(QStringLiteral("unknown image format \"%1\"").arg(formatId));
    if (!codec->info().canWrite)
        return IoResult<QByteArray>::failure(QStringLiteral("%1 files cannot be written").arg(codec->info().name));
    // A layered image with a null composite bitmap is still accepted.
    if (image.bitmap.isNull() && image.layers.empty())
        return IoResult<QByteArray>::failure(QStringLiteral("there is no image to write"));
    if (!image.morePages.empty() && !codec->info().writesPages)
        return IoResult<QByteArray>::failure(
            QStringLiteral("%1 files hold one picture, not %2 pages").arg(codec->info().name).arg(image.morePages.size() + 1));
    // Pages are counted from 2 in the message, since bitmap is page 1. Two further pages to a
    // single-picture format give "not 3 pages".
    for (const ImagePage& page : image.morePages)
        if (page.bitmap.isNull())
            return IoResult<QByteArray>::failure(QStringLiteral("page %1 has no picture").arg(&page - image.morePages.data() + 2));
    DecodedImage copy;
    const DecodedImage* src = &image;
    // The image is copied only when both resolutions in params are positive; otherwise the
    // caller's image is encoded as it is.
    if (params.dpiX > 0 && params.dpiY > 0) {
        copy = image;
        copy.dpiX = params.dpiX;
        copy.dpiY = params.dpiY;
        src = &copy;
    }
    auto bytes = codec->write(*src, params);
    if (!bytes)
        return bytes;
    // An empty result counts as a failure, so saveImage never replaces a file with nothing.
    if (bytes->isEmpty())
        return IoResult<QByteArray>::failure(QStringLiteral("the encoder produced no data"));
    if (codec->info().carriesMetadata && !src->metadata.isEmpty())
        return writeMetadata(bytes.value(), src->metadata, src->dpiX, src->dpiY, src->resolutionUnit);
    return bytes;
}

IoStatus saveImage(const QString& path, const DecodedImage& image, const FormatParams& params) {
    const QString ext = QFileInfo(path).suffix();
    // The extension alone picks the writer; an unknown extension fails before the file is touched.
    const Codec* codec = CodecRegistry::instance().byExtension(ext);
    if (!codec)
        return IoStatus::failure(withPath(path, QStringLiteral("no image format has the extension \"%1\"").arg(ext)));
    auto bytes = encodeImage(codec->info().id, image, params);
    if (!bytes)
        return IoStatus::failure(withPath(path, bytes.error()));
    if (const QString error = writeFileAtomically(path, bytes.value()); !error.isEmpty())
        return IoStatus::failure(withPath(path, error));
    IoStatus done = ioOk();
    // Warnings are attached only once the write has succeeded.
    for (const QString& w : bytes.warnings()) // metadata that could not go in, ...
        done.addWarning(withPath(path, w));
    return done;
}

} // namespace kestrova
