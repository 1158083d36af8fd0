/*
 * Reads and writes DICOM images. Reading copies the bytes to a temporary file so that DCMTK can
 * parse it, and describe() collects the pixel layout. read() then either hands compressed transfer
 * syntaxes to magickDecode or scales each stored sample to 8 bits into a Gray8 or Rgb24 bitmap.
 * Writing needs no DCMTK: Writer appends explicit little-endian elements by hand. The file meta
 * group is built first in its own Writer, because its byte length goes in front of it.
 */
#include "engine/io/dicom/dicom_codec.h"
#include "engine/io/decode_target.h"

#include "engine/io/magick/magick_codec.h"
#include "engine/io/pixel_rows.h"

#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstring>
#include <mutex>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/oflog/oflog.h>

namespace kestrova {

namespace {
constexpr const char* kSecondaryCapture = "1.2.840.10008.5.1.4.1.1.7";
constexpr const char* kExplicitLittle = "1.2.840.10008.1.2.1";

// Writes data elements in explicit VR little endian.
struct Writer {
    QByteArray out;
    // Every element starts with group, element and the two VR characters. A length field follows,
    // as shortLength or longLength.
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
        // The two zero bytes are the reserved field. The 32-bit length follows, which is the
        // long-length form used here for OB.
        char b[6] = {0, 0};
        qToLittleEndian(n, b + 2);
        out.append(b, 6);
    }
    void text(quint16 g, quint16 e, const char* vr, QByteArray value, char pad) {
        // DICOM values have even length, so an odd value gets one pad byte: '\0' for UIDs, ' ' for
        // text. For example, "1" becomes "1 ", while "OT" stays two bytes.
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
                             {QStringLiteral("dicom"), QStringLiteral("dcm")}, true, true, false, false, false};
    return i;
}

// Checks the 128-byte preamble followed by the "DICM" marker. This is the same layout that write()
// produces.
bool DicomCodec::sniff(ByteSpan h) const { return h.size() >= 132 && std::memcmp(h.data() + 128, "DICM", 4) == 0; }

namespace {
using R = IoResult<DecodedImage>;

// Uncompressed DICOM through DCMTK. The bytes go through a temporary file so that DCMTK loads
// large values lazily: nothing is allocated for the pixel data before its size is checked.
struct DicomFile {
    // file is declared before format, so it is destroyed after it. The temporary file therefore
    // stays on disk while format may still read lazily loaded values from it.
    QTemporaryFile file;
    DcmFileFormat format;
    // This stays null when openDicom fails. Callers must check error before dereferencing it.
    DcmDataset* dataset = nullptr;
    QString error;
};

void openDicom(DicomFile& d, ByteSpan data) {
    static std::once_flag quiet;
    // Lowers DCMTK logging to fatal messages once per process; call_once makes this safe when
    // several threads decode at once.
    std::call_once(quiet, [] { OFLog::configure(OFLogger::FATAL_LOG_LEVEL); });
    // A short write counts as a failure, just like a file that cannot be opened.
    if (!d.file.open() || d.file.write(reinterpret_cast<const char*>(data.data()), qint64(data.size())) != qint64(data.size())) {
        d.error = QStringLiteral("cannot write a temporary file");
        return;
    }
    // DCMTK reopens the file by name, so buffered bytes must reach it first.
    d.file.flush();
    // The transfer syntax is detected from the file. Values longer than 4096 bytes are not read
    // now; they stay in the file until they are accessed.
    const OFCondition c = d.format.loadFile(OFFilename(d.file.fileName().toLocal8Bit().constData()), EXS_Unknown,
                                            EGL_noChange, 4096, ERM_autoDetect);
    if (c.bad()) {
        d.error = QStringLiteral("not a valid DICOM file (%1)").arg(QString::fromLatin1(c.text()));
        return;
    }
    d.dataset = d.format.getDataset();
}

struct DicomPixels {
    // These defaults apply when an attribute is absent. Only rows and columns are required by
    // describe().
    Uint16 rows = 0, columns = 0, samples = 1, bitsAllocated = 8, bitsStored = 8, planar = 0;
    long frames = 1;
    OFString photometric;
    bool encapsulated = false;
};

QString describe(DcmDataset& ds, DicomPixels& p) {
    if (ds.findAndGetUint16(DCM_Rows, p.rows).bad() || ds.findAndGetUint16(DCM_Columns, p.columns).bad())
        return QStringLiteral("not a DICOM image (no rows and columns)");
    ds.findAndGetUint16(DCM_SamplesPerPixel, p.samples);
    ds.findAndGetUint16(DCM_BitsAllocated, p.bitsAllocated);
    // A missing BitsStored falls back to BitsAllocated, so a plain 16-bit file uses all 16 bits.
    if (ds.findAndGetUint16(DCM_BitsStored, p.bitsStored).bad())
        p.bitsStored = p.bitsAllocated;
    ds.findAndGetUint16(DCM_PlanarConfiguration, p.planar);
    ds.findAndGetOFString(DCM_PhotometricInterpretation, p.photometric);
    Sint32 frames = 1;
    // A missing, zero or negative NumberOfFrames leaves a single frame.
    if (ds.findAndGetSint32(DCM_NumberOfFrames, frames).good() && frames > 0)
        p.frames = frames;
    // Encapsulated transfer syntaxes hold compressed fragments rather than raw samples, so read()
    // sends them elsewhere.
    p.encapsulated = DcmXfer(ds.getOriginalXfer()).isEncapsulated();
    return {};
}
} // namespace

IoResult<ImageHeader> DicomCodec::readHeader(ByteSpan data) const {
    DicomFile d;
    openDicom(d, data);
    if (!d.error.isEmpty())
        return IoResult<ImageHeader>::failure(d.error);
    DicomPixels p;
    if (QString e = describe(*d.dataset, p); !e.isEmpty())
        return IoResult<ImageHeader>::failure(e);
    ImageHeader h;
    h.size = QSize(p.columns, p.rows);
    // Caps the page count at 1048576 so that the long frame count fits the int field.
    h.pageCount = int(std::min<long>(p.frames, 1 << 20));
    h.bitsPerSample = p.bitsStored;
    h.samplesPerPixel = p.samples;
    return h;
}

IoResult<DecodedImage> DicomCodec::read(ByteSpan data, const LoadOptions& options) const {
    DicomFile d;
    openDicom(d, data);
    if (!d.error.isEmpty())
        return R::failure(d.error);
    DicomPixels p;
    if (QString e = describe(*d.dataset, p); !e.isEmpty())
        return R::failure(e);
    if (p.encapsulated) // JPEG, JPEG 2000 or RLE inside: the long-tail decoder knows them
        return magickDecode(QStringLiteral("DCM"), data, options);
    const bool gray = p.samples == 1, rgb = p.samples == 3;
    // Only 1 or 3 samples of 8 or 16 allocated bits are decoded here, with 1 to bitsAllocated bits
    // stored.
    if ((!gray && !rgb) || (p.bitsAllocated != 8 && p.bitsAllocated != 16) || p.bitsStored == 0 || p.bitsStored > p.bitsAllocated)
        return R::failure(QStringLiteral("unsupported DICOM pixel layout (%1 samples of %2 bits)").arg(p.samples).arg(p.bitsAllocated));
    if (!Bitmap::sizeIsAllowed(p.columns, p.rows))
        return R::failure(QStringLiteral("image of %1 x %2 pixels is larger than allowed").arg(p.columns).arg(p.rows));
    if (options.page >= p.frames)
        return R::failure(QStringLiteral("page %1 does not exist; the file has %2 page(s)").arg(options.page + 1).arg(p.frames));
    const std::size_t bytesPerSample = p.bitsAllocated / 8;
    // For example, 512 × 512 grey at 16 bits gives 512·512·1·2 = 524288 bytes per frame.
    const std::size_t frameBytes = std::size_t(p.rows) * p.columns * p.samples * bytesPerSample;
    DcmElement* element = nullptr;
    if (d.dataset->findAndGetElement(DCM_PixelData, element).bad() || !element)
        return R::failure(QStringLiteral("the DICOM file has no pixel data"));
    // Frames are stored one after another, so reading page n needs n+1 whole frames.
    const std::size_t needed = frameBytes * std::size_t(options.page + 1);
    // Both checks run on the length alone, before getUint8Array loads the value. A length larger
    // than the whole input is rejected rather than allocated.
    if (element->getLength() < needed || element->getLength() > data.size())
        return R::failure(QStringLiteral("the DICOM pixel data is shorter than its %1 x %2 pixels").arg(p.columns).arg(p.rows));
    Uint8* raw = nullptr;
    if (element->getUint8Array(raw).bad() || !raw)
        return R::failure(QStringLiteral("cannot read the DICOM pixel data"));
    // The requested frame starts after page whole frames.
    const Uint8* frame = raw + frameBytes * std::size_t(options.page);
    DecodedImage img;
    img.pageCount = int(std::min<long>(p.frames, 1 << 20));
    img.pageIndex = options.page;
    img.bitsPerSample = p.bitsStored;
    img.samplesPerPixel = p.samples;
    img.originalSize = QSize(p.columns, p.rows);
    img.bitmap = decodeTarget(p.columns, p.rows, gray ? PixelFormat::Gray8 : PixelFormat::Rgb24);
    if (img.bitmap.isNull())
        return R::failure(QStringLiteral("not enough memory for the image"));
    // MONOCHROME1 stores its lowest value as white. Inverting gives the usual dark-is-low grey.
    const bool invert = p.photometric == "MONOCHROME1";
    // Keeps the top 8 of the stored bits. For example, 12 stored bits give a shift of 4, while 8
    // or fewer give 0.
    const int shift = std::max(0, int(p.bitsStored) - 8);
    const std::size_t pixels = std::size_t(p.rows) * p.columns;
    auto sample = [&](std::size_t index) -> std::uint8_t {
        // Two-byte samples are assembled little-endian, byte by byte, which does not depend on
        // alignment.
        unsigned v = bytesPerSample == 2 ? unsigned(frame[2 * index] | frame[2 * index + 1] << 8) : frame[index];
        // Masks off the bits above bitsStored, then shifts. For example, with 12 stored bits,
        // 0x0ABC (2748) becomes 2748 >> 4 = 171, or 84 when inverted.
        v = std::min(255u, (v & ((1u << p.bitsStored) - 1)) >> shift);
        return std::uint8_t(invert ? 255 - v : v);
    };
    for (int y = 0; y < p.rows; ++y) {
        std::uint8_t* out = img.bitmap.row(y);
        for (int x = 0; x < p.columns; ++x) {
            const std::size_t i = std::size_t(y) * p.columns + x;
            if (gray)
                out[x] = sample(i);
            else
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = sample(p.planar ? c * pixels + i : 3 * i + c);
        }
    }
    return img;
}

IoResult<QByteArray> DicomCodec::write(const DecodedImage& image, const FormatParams&) const {
    const Bitmap& bmp = image.bitmap;
    // isGrayscale also sends colour-format bitmaps whose pixels are all grey to the one-sample
    // MONOCHROME2 path.
    const bool gray = bmp.format() == PixelFormat::Gray8 || bmp.format() == PixelFormat::Bw1 || isGrayscale(bmp);
    // The same instance UID is written in the meta group and in the dataset, so the two agree.
    const QByteArray instance = newUid();
    Writer meta;
    {
        // The meta version element has two bytes, 0x00 and 0x01, written with the long-length
        // form.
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
    // Writes the 128 zero bytes and "DICM" that sniff() looks for.
    w.out = QByteArray(128, '\0') + "DICM";
    w.ul(0x0002, 0x0000, quint32(meta.out.size()));
    w.out.append(meta.out);
    w.text(0x0008, 0x0016, "UI", kSecondaryCapture, '\0');
    w.text(0x0008, 0x0018, "UI", instance, '\0');
    w.text(0x0008, 0x0060, "CS", "OT", ' ');
    w.text(0x0008, 0x0064, "CS", "WSD", ' ');
    // Each write gets fresh study and series UIDs.
    w.text(0x0020, 0x000D, "UI", newUid(), '\0');
    w.text(0x0020, 0x000E, "UI", newUid(), '\0');
    w.text(0x0020, 0x0013, "IS", "1", ' ');
    w.us(0x0028, 0x0002, gray ? 1 : 3);
    w.text(0x0028, 0x0004, "CS", gray ? "MONOCHROME2" : "RGB", ' ');
    // Planar configuration 0 matches the interleaved rows that rowToRgb writes.
    if (!gray)
        w.us(0x0028, 0x0006, 0);
    w.text(0x0028, 0x0008, "IS", "1", ' ');
    w.us(0x0028, 0x0010, quint16(bmp.height()));
    w.us(0x0028, 0x0011, quint16(bmp.width()));
    // These four elements declare 8 bits allocated, 8 bits stored, high bit 7 and unsigned
    // samples, matching the bytes written below.
    w.us(0x0028, 0x0100, 8);
    w.us(0x0028, 0x0101, 8);
    w.us(0x0028, 0x0102, 7);
    w.us(0x0028, 0x0103, 0);
    const qsizetype rowBytes = qsizetype(bmp.width()) * (gray ? 1 : 3);
    const qsizetype pixelBytes = rowBytes * bmp.height();
    w.tag(0x7FE0, 0x0010, "OB");
    // The pixel length is padded to even. For example, a 3 × 3 grey image has 9 bytes and declares
    // 10.
    w.longLength(quint32(pixelBytes + (pixelBytes % 2)));
    const qsizetype start = w.out.size();
    // The pixel bytes are filled in place after the header, and the pad byte is included in the
    // resize.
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
