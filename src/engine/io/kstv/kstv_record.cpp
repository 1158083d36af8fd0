/*
 * Writes, reads and skips one project record. The record is a header (signature, stream version,
 * compression flag, layer count, largest layer size, UTF-16LE description, background flag,
 * optional JPEG thumbnail), then each layer through writeLayer/readLayer, then a size-prefixed
 * section holding DPI and four metadata blocks. writeRecord writes a zero placeholder for that
 * section's size and patches it once the section is written. readRecord and skipRecord both start
 * with readHeader. readRecord decodes everything into locals before it changes the document.
 * skipRecord passes over each layer by a leading u64 byte count, without decoding pixels, and both
 * fill RecordInfo only after the whole record has been read.
 */
#include "engine/io/kstv/kstv_record.h"

#include "engine/io/image_limits.h"
#include "engine/io/kstv/kstv_layer.h"
#include "engine/io/kstv/kstv_pixels.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrova::kstv {

namespace {

// Smallest possible layer block; bounds the layer count by the bytes left.
constexpr qint64 kMinLayerBytes = 64;

// Renders the canvas no larger than kThumbnailSide on its longer edge and encodes it as JPEG at
// quality 85. An empty canvas, a null render or a failed encode gives an empty array, and
// writeRecord then stores thumbnail flag 0.
QByteArray thumbnailOf(const Document& document) {
    const QSize canvas = document.canvasSize();
    if (canvas.isEmpty())
        return {};
    // The scale is capped at 1, so small canvases are never enlarged: a canvas twice
    // kThumbnailSide wide renders at 0.5, one half as wide at 1.0.
    const double scale = std::min(1.0, double(kThumbnailSide) / std::max(canvas.width(), canvas.height()));
    const QImage image = document.renderRect(QRect(QPoint(0, 0), canvas), scale);
    if (image.isNull())
        return {};
    // JPEG has no transparency: show it over white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The painter lives in its own scope so painting is finished before the image is encoded.
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(flat))
        return {};
    return bytes;
}

// Layout read back by readBlock: a u32 byte count, then the bytes.
void writeBlock(Output& out, const QByteArray& bytes) {
    out.u32(std::uint32_t(bytes.size()));
    out.bytes(bytes.constData(), bytes.size());
}

QByteArray readBlock(Input& in) {
    const qint64 at = in.pos();
    const std::uint32_t n = in.u32();
    // The length is checked against the bytes left and against the metadata limit before
    // allocating, so a corrupt count cannot trigger a huge allocation; errors point at the length
    // field.
    if (qint64(n) > in.bytesLeft())
        in.failAt(at, QStringLiteral("metadata block of %1 bytes past the end of data").arg(n));
    if (qint64(n) > imageLimits().maxMetadataBytes)
        in.failAt(at, QStringLiteral("metadata block of %1 bytes is larger than the limit of %2 bytes")
                          .arg(n)
                          .arg(imageLimits().maxMetadataBytes));
    QByteArray bytes(qsizetype(n), Qt::Uninitialized);
    in.bytes(bytes.data(), n);
    return bytes;
}

// Fields decoded by readHeader; the thumbnail is moved out by fillInfo.
struct Header {
    std::int32_t compression = 0;
    std::int32_t layerCount = 0;
    QSize largest;
    QString description;
    bool background = true;
    QByteArray thumbnail;
};

Header readHeader(Input& in) {
    Header h;
    const qint64 start = in.pos();
    char magic[kMagicSize];
    if (in.bytesLeft() < kMagicSize)
        in.fail(QStringLiteral("not a project record (too short)"));
    in.bytes(magic, kMagicSize);
    if (std::memcmp(magic, kMagic, kMagicSize) != 0)
        in.failAt(start, QStringLiteral("not a project record (wrong signature)"));
    const qint64 versionAt = in.pos();
    const std::int32_t version = in.i32();
    if (version != kStreamVersion)
        in.failAt(versionAt, QStringLiteral("unsupported stream version %1").arg(version));
    // Only 0 and 1 are accepted; writeRecord maps any nonzero compression option to 1.
    h.compression = in.i32In(0, 1);
    const qint64 countAt = in.pos();
    h.layerCount = in.i32();
    // Every layer takes at least kMinLayerBytes, so 1000 layers need 64000 bytes left; larger
    // counts are rejected before any layer is read.
    if (h.layerCount < 0 || qint64(h.layerCount) * kMinLayerBytes > in.bytesLeft())
        in.failAt(countAt, QStringLiteral("layer count %1 does not fit the data").arg(h.layerCount));
    const std::int32_t widest = in.i32In(0, INT32_MAX);
    const std::int32_t highest = in.i32In(0, INT32_MAX);
    h.largest = QSize(widest, highest);
    const qint64 lengthAt = in.pos();
    const std::int32_t n = in.i32();
    // The length counts UTF-16 code units of 2 bytes each, checked before the vector is allocated.
    if (n < 0 || qint64(n) * 2 > in.bytesLeft())
        in.failAt(lengthAt, QStringLiteral("description length %1 past the end of data").arg(n));
    std::vector<char16_t> units(static_cast<size_t>(n));
    in.bytes(units.data(), qint64(n) * 2);
    // Each unit is stored little-endian and converted one by one, matching the writer's loop.
    h.description.resize(n);
    for (int i = 0; i < n; ++i)
        h.description[i] = QChar(qFromLittleEndian(units[size_t(i)]));
    h.background = in.flag();
    if (in.flag()) {
        const qint64 sizeAt = in.pos();
        const std::int32_t total = in.i32();
        // The stored total includes its own 4-byte field, so a 5000-byte JPEG is stored as 5004;
        // totals below 4 are rejected.
        if (total < 4 || qint64(total) - 4 > in.bytesLeft())
            in.failAt(sizeAt, QStringLiteral("thumbnail size %1 past the end of data").arg(total));
        if (qint64(total) - 4 > imageLimits().maxMetadataBytes)
            in.failAt(sizeAt, QStringLiteral("thumbnail of %1 bytes is larger than the limit of %2 bytes")
                                  .arg(total - 4)
                                  .arg(imageLimits().maxMetadataBytes));
        h.thumbnail.resize(total - 4);
        in.bytes(h.thumbnail.data(), total - 4);
    }
    return h;
}

// A null info is ignored. The thumbnail is moved, leaving the header's copy empty.
void fillInfo(RecordInfo* info, Header& h) {
    if (!info)
        return;
    info->description = h.description;
    info->layerCount = h.layerCount;
    info->largestLayer = h.largest;
    info->thumbnail = std::move(h.thumbnail);
}

} // namespace

void writeRecord(Output& out, const Document& document, const QString& description,
                 const RecordOptions& options) {
    const LayerStack& layers = document.layers();
    int widest = 0, highest = 0;
    for (int i = 0; i < layers.count(); ++i) {
        const LayerProperties& p = layers.at(i).properties();
        // Layer sizes are fractional. They are rounded up (1920.2 becomes 1921) and clamped to 2e9
        // so the conversion to int stays in range.
        widest = std::max(widest, int(std::min(2e9, std::ceil(p.width))));
        highest = std::max(highest, int(std::min(2e9, std::ceil(p.height))));
    }
    out.bytes(kMagic, kMagicSize);
    out.i32(kStreamVersion);
    out.i32(options.compression == 0 ? 0 : 1);
    out.i32(layers.count());
    out.i32(widest);
    out.i32(highest);
    out.i32(std::int32_t(description.size()));
    for (QChar c : description) {
        const char16_t le = qToLittleEndian(char16_t(c.unicode()));
        out.bytes(&le, 2);
    }
    out.u8(1); // the background is always stored
    const QByteArray thumbnail = options.thumbnail ? thumbnailOf(document) : QByteArray();
    out.u8(thumbnail.isEmpty() ? 0 : 1);
    if (!thumbnail.isEmpty()) {
        out.i32(std::int32_t(thumbnail.size() + 4));
        out.bytes(thumbnail.constData(), thumbnail.size());
    }
    const int current = layers.currentIndex();
    {
        // Without an index for the whole file, blocks are shared between the layers of this record.
        BlockIndex local;
        // If the output already carries an index for the whole file, blocks are shared across
        // records through it. Otherwise the local index is installed for this record's layers and
        // removed on both normal exit and exception, because it is destroyed at the end of this
        // scope and must not stay attached to the output.
        const bool own = !out.blockIndex();
        if (own)
            out.setBlockIndex(&local);
        try {
            for (int i = 0; i < layers.count(); ++i)
                writeLayer(out, layers.at(i), {layers.isSelected(i), i == current}, options.compression);
        } catch (...) {
            if (own)
                out.setBlockIndex(nullptr);
            throw;
        }
        if (own)
            out.setBlockIndex(nullptr);
    }

    const qint64 sizeAt = out.pos();
    // Placeholder for the section's byte count, patched below with the bytes written after it, so
    // skipRecord can pass over the section in one step.
    out.u64(0);
    const qint64 start = out.pos();
    out.f64In(document.settings().dpiX, 0, 1e6);
    out.f64In(document.settings().dpiY, 0, 1e6);
    const DocumentMetadata& m = document.metadata();
    writeBlock(out, m.exif);
    writeBlock(out, m.iptc);
    writeBlock(out, m.xmp);
    writeBlock(out, m.iccProfile);
    out.patchU64(sizeAt, std::uint64_t(out.pos() - start));
}

void readRecord(Input& in, Document& document, bool append, RecordInfo* info) {
    // readHeader fails on a bad signature, version or count, so nothing below runs for a foreign
    // or damaged record.
    Header h = readHeader(in);
    // Everything is decoded before the document is touched, so a damaged record changes nothing.
    LayerStack read;
    int current = -1;
    for (int i = 0; i < h.layerCount; ++i) {
        const qint64 layerAt = in.pos();
        LayerState state;
        read.append(readLayer(in, state));
        read.setSelected(i, state.selected);
        if (state.current)
            current = i;
        // The first layer's box is the canvas every view and export renders at.
        const LayerProperties& p = read.at(i).properties();
        // Only a first layer at least 1×1 is checked. Its width and height are rounded to whole
        // pixels and checked against the image limits, and a failure points at the layer's start.
        if (i == 0 && p.width >= 1 && p.height >= 1)
            if (const QString tooLarge = checkImageSize(std::llround(p.width), std::llround(p.height));
                !tooLarge.isEmpty())
                in.failAt(layerAt, QStringLiteral("canvas: %1").arg(tooLarge));
    }
    // Stays -1 when no layer was marked current.
    read.setCurrentIndex(current);
    const qint64 sizeAt = in.pos();
    const std::uint64_t size = in.u64();
    if (size > std::uint64_t(in.bytesLeft()))
        in.failAt(sizeAt, QStringLiteral("variant data of %1 bytes past the end of data").arg(size));
    // A second Input over the same device ends at the section's stated end, so a metadata block
    // cannot read beyond it and unread bytes show up in bytesLeft.
    Input extras(in.device(), in.pos() + qint64(size));
    const double dpiX = extras.f64In(0, 1e6);
    const double dpiY = extras.f64In(0, 1e6);
    DocumentMetadata metadata;
    metadata.exif = readBlock(extras);
    metadata.iptc = readBlock(extras);
    metadata.xmp = readBlock(extras);
    metadata.iccProfile = readBlock(extras);
    // Bytes left unread mean the stated size and the contents disagree, which is treated as
    // damage.
    if (extras.bytesLeft() != 0)
        extras.fail(QStringLiteral("variant data ends before its stated size"));

    // Appending adds clones of the read layers with their selection. The document's current layer,
    // DPI and metadata stay as they were.
    if (append) {
        LayerStack& target = document.layers();
        for (int i = 0; i < read.count(); ++i) {
            const bool selected = read.isSelected(i);
            target.append(read.at(i).clone());
            target.setSelected(target.count() - 1, selected);
        }
    } else {
        // Replacing takes over the whole stack with its selection and current index, along with
        // DPI and metadata.
        document.layers() = std::move(read);
        document.settings().dpiX = dpiX;
        document.settings().dpiY = dpiY;
        document.metadata() = std::move(metadata);
    }
    fillInfo(info, h);
}

// Fills the same info as readRecord while only seeking over the layers and the metadata section.
// Each size is checked against the bytes left before skipping.
void skipRecord(Input& in, RecordInfo* info) {
    Header h = readHeader(in);
    for (int i = 0; i < h.layerCount; ++i) {
        const qint64 at = in.pos();
        const std::uint64_t size = in.u64();
        if (size > std::uint64_t(in.bytesLeft()))
            in.failAt(at, QStringLiteral("layer of %1 bytes past the end of data").arg(size));
        in.skip(qint64(size));
    }
    const qint64 at = in.pos();
    const std::uint64_t size = in.u64();
    if (size > std::uint64_t(in.bytesLeft()))
        in.failAt(at, QStringLiteral("variant data of %1 bytes past the end of data").arg(size));
    in.skip(qint64(size));
    fillInfo(info, h);
}

} // namespace kestrova::kstv
