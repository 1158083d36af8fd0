#include "engine/io/dicom/dicom_codec.h"

#include "engine/io/magick/magick_codec.h"
#include "engine/io/pixel_rows.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <cstring>

namespace kestrova {

namespace {
constexpr const char* kSecondaryCapture = "1.2.840.10008.5.1.4.1.1.7";
constexpr const char* kExplicitLittle = "1.2.840.10008.1.2.1";

// Writes data elements in explicit VR little endian.
struct Writer {
    QByteArray out;
    void tag(quint16 group, quint16 element, const char* vr) {
        char b[4];
        qToLittleEndian(group, b);
        qToLittleEndian(element, b + 2);
        out.append(b, 4);
        out.append(vr, 2);
    }
    void shortLength(quint16 n) {
        char b[2];
        qToLittleEndian(n, b);
        out.append(b, 2);
    }
    void longLength(quint32 n) {
        char b[6] = {0, 0};
        qToLittleEndian(n, b + 2);
        out.append(b, 6);
    }
    void text(quint16 g, quint16 e, const char* vr, QByteArray value, char pad) {
        if (value.size() % 2)
            value.append(pad);
        tag(g, e, vr);
        shortLength(quint16(value.size()));
        out.append(value);
    }
    void us(quint16 g, quint16 e, quint16 v) {
        tag(g, e, "US");
        shortLength(2);
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    }
    void ul(quint16 g, quint16 e, quint32 v) {
        tag(g, e, "UL");
        shortLength(4);
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
};

QByteArray newUid() {
    // "2.25." followed by a random integer: a UID that needs no registered root.
    const quint64 a = QRandomGenerator::global()->generate64() >> 1;
    const quint32 b = QRandomGenerator::global()->generate();
    return "2.25." + QByteArray::number(a) + QByteArray::number(b % 1000000000u);
}
} // namespace

const CodecInfo& DicomCodec::info() const {
    static const CodecInfo i{QStringLiteral("dicom"), QStringLiteral("DICOM Medical Image"),
                             {QStringLiteral("dicom"), QStringLiteral("dcm")}, true, false, false, false, false};
    return i;
}

bool DicomCodec::sniff(ByteSpan h) const { return h.size() >= 132 && std::memcmp(h.data() + 128, "DICM", 4) == 0; }

IoResult<ImageHeader> DicomCodec::readHeader(ByteSpan data) const {
    auto img = read(data, {});
    if (!img)
        return IoResult<ImageHeader>::failure(img.error());
    ImageHeader h;
    h.size = img->bitmap.size();
    h.bitsPerSample = img->bitsPerSample;
    h.samplesPerPixel = img->samplesPerPixel;
    return h;
}

IoResult<DecodedImage> DicomCodec::read(ByteSpan data, const LoadOptions& options) const {
    return magickDecode(QStringLiteral("DCM"), data, options);
}

// Writing stays off until an independent reader accepts these files: ImageMagick 6.9.11 rejects
// them ("improper image header") and no other DICOM reader is installed to settle which side errs.
IoResult<QByteArray> DicomCodec::write(const DecodedImage& image, const FormatParams& params) const {
    if (!info().canWrite)
        return Codec::write(image, params);
    const Bitmap& bmp = image.bitmap;
    const bool gray = bmp.format() == PixelFormat::Gray8 || bmp.format() == PixelFormat::Bw1 || isGrayscale(bmp);
    const QByteArray instance = newUid();
    Writer meta;
    {
        meta.tag(0x0002, 0x0001, "OB");
        meta.longLength(2);
        meta.out.append("\0\1", 2);
        meta.text(0x0002, 0x0002, "UI", kSecondaryCapture, '\0');
        meta.text(0x0002, 0x0003, "UI", instance, '\0');
        meta.text(0x0002, 0x0010, "UI", kExplicitLittle, '\0');
        meta.text(0x0002, 0x0012, "UI", "2.25.1703261541", '\0');
        meta.text(0x0002, 0x0013, "SH", "KESTROVA", ' ');
    }
    Writer w;
    w.out = QByteArray(128, '\0') + "DICM";
    w.ul(0x0002, 0x0000, quint32(meta.out.size()));
    w.out.append(meta.out);
    w.text(0x0008, 0x0016, "UI", kSecondaryCapture, '\0');
    w.text(0x0008, 0x0018, "UI", instance, '\0');
    w.text(0x0008, 0x0060, "CS", "OT", ' ');
    w.text(0x0008, 0x0064, "CS", "WSD", ' ');
    w.text(0x0020, 0x000D, "UI", newUid(), '\0');
    w.text(0x0020, 0x000E, "UI", newUid(), '\0');
    w.us(0x0028, 0x0002, gray ? 1 : 3);
    w.text(0x0028, 0x0004, "CS", gray ? "MONOCHROME2" : "RGB", ' ');
    if (!gray)
        w.us(0x0028, 0x0006, 0);
    w.us(0x0028, 0x0010, quint16(bmp.height()));
    w.us(0x0028, 0x0011, quint16(bmp.width()));
    w.us(0x0028, 0x0100, 8);
    w.us(0x0028, 0x0101, 8);
    w.us(0x0028, 0x0102, 7);
    w.us(0x0028, 0x0103, 0);
    const qsizetype rowBytes = qsizetype(bmp.width()) * (gray ? 1 : 3);
    const qsizetype pixelBytes = rowBytes * bmp.height();
    w.tag(0x7FE0, 0x0010, "OB");
    w.longLength(quint32(pixelBytes + (pixelBytes % 2)));
    const qsizetype start = w.out.size();
    w.out.resize(start + pixelBytes + (pixelBytes % 2));
    for (int y = 0; y < bmp.height(); ++y) {
        auto* row = reinterpret_cast<std::uint8_t*>(w.out.data() + start + y * rowBytes);
        if (gray)
            rowToGray(bmp, y, row);
        else
            rowToRgb(bmp, y, row);
    }
    if (pixelBytes % 2)
        w.out[w.out.size() - 1] = 0;
    return w.out;
}

} // namespace kestrova
