/*
 * Reads and writes HD Photo by handing files to the jxrlib command-line tools inside a temporary
 * folder, which is removed when the function returns. Decoding writes the input bytes to a file,
 * runs JxrDecApp to turn them into a TIFF and reads that with TiffCodec. Encoding flattens the
 * bitmap to an 8-bit binary PPM and runs JxrEncApp on it. readHeader performs a whole decode, so
 * it costs as much as read.
 */
#include "engine/io/jxr/hdp_codec.h"

#include "engine/io/pixel_rows.h"
#include "engine/io/tiff/tiff_codec.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>

namespace kestrova {

namespace {
// Returns an empty string on success and a message otherwise, which every caller tests with
// isEmpty. Channels are merged so the message carries whatever the tool printed,
// whitespace-collapsed and cut to 200 characters. After 120 seconds the process is killed and
// reaped.
QString runTool(const QString& tool, const QStringList& args) {
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return QStringLiteral("the HD Photo tool %1 is not installed (package libjxr-tools)").arg(tool);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("%1 did not finish").arg(tool);
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(tool, QString::fromLocal8Bit(p.readAll()).simplified().left(200));
    return {};
}

// A short write counts as failure, not only a failed open.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

IoResult<DecodedImage> decode(ByteSpan data) {
    using R = IoResult<DecodedImage>;
    QTemporaryDir dir;
    if (!dir.isValid())
        return R::failure(QStringLiteral("cannot create a temporary folder"));
    const QString in = dir.filePath(QStringLiteral("in.hdp")), out = dir.filePath(QStringLiteral("out.tif"));
    // fromRawData wraps the input without copying, so data must stay valid until writeFile
    // returns.
    if (!writeFile(in, QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()))))
        return R::failure(QStringLiteral("cannot write a temporary file"));
    if (QString e = runTool(QStringLiteral("JxrDecApp"), {QStringLiteral("-i"), in, QStringLiteral("-o"), out}); !e.isEmpty())
        return R::failure(QStringLiteral("not a valid HD Photo file (%1)").arg(e));
    QFile f(out);
    // A zero exit that leaves no output file is still reported as invalid input.
    if (!f.open(QIODevice::ReadOnly))
        return R::failure(QStringLiteral("not a valid HD Photo file"));
    const QByteArray tif = f.readAll();
    return TiffCodec().read(ByteSpan(reinterpret_cast<const std::uint8_t*>(tif.constData()), std::size_t(tif.size())), {});
}
} // namespace

const CodecInfo& HdpCodec::info() const {
    static const CodecInfo i{QStringLiteral("hdp"), QStringLiteral("Microsoft HD Photo"),
                             {QStringLiteral("hdp"), QStringLiteral("wdp"), QStringLiteral("jxr")}, true, true, false, false, false};
    return i;
}

// Accepts only when at least four bytes start 'I', 'I', 0xBC and a fourth byte of 0 or 1.
bool HdpCodec::sniff(ByteSpan h) const { return h.size() >= 4 && h[0] == 'I' && h[1] == 'I' && h[2] == 0xBC && h[3] <= 1; }

IoResult<ImageHeader> HdpCodec::readHeader(ByteSpan data) const {
    auto img = decode(data);
    if (!img)
        return IoResult<ImageHeader>::failure(img.error());
    ImageHeader h;
    h.size = img->bitmap.size();
    h.samplesPerPixel = img->bitmap.hasAlpha() ? 4 : 3;
    h.bitsPerSample = img->bitsPerSample;
    return h;
}

IoResult<DecodedImage> HdpCodec::read(ByteSpan data, const LoadOptions& options) const {
    // The file is read as a single page. page is zero-based, so a request for page 1 reports page
    // 2.
    if (options.page != 0)
        return IoResult<DecodedImage>::failure(QStringLiteral("page %1 does not exist; the file has 1 page").arg(options.page + 1));
    // The tool allocates as the header says: check the size first.
    if (data.size() < 32)
        return IoResult<DecodedImage>::failure(QStringLiteral("not a valid HD Photo file (too short)"));
    return decode(data);
}

IoResult<QByteArray> HdpCodec::write(const DecodedImage& image, const FormatParams& params) const {
    using W = IoResult<QByteArray>;
    const Bitmap& bmp = image.bitmap;
    QTemporaryDir dir;
    if (!dir.isValid())
        return W::failure(QStringLiteral("cannot create a temporary folder"));
    // Portable pixmap input: 8-bit RGB rows, as the encoder reads them.
    QByteArray pnm = QStringLiteral("P6\n%1 %2\n255\n").arg(bmp.width()).arg(bmp.height()).toLatin1();
    const qsizetype header = pnm.size();
    // One header, then width × height × 3 bytes, with each row placed at header + y × width × 3 by
    // rowToRgb. A 10 × 2 image has a 12-byte header and 60 pixel bytes.
    pnm.resize(header + qsizetype(bmp.width()) * bmp.height() * 3);
    for (int y = 0; y < bmp.height(); ++y)
        rowToRgb(bmp, y, reinterpret_cast<std::uint8_t*>(pnm.data() + header + qsizetype(y) * bmp.width() * 3));
    const QString in = dir.filePath(QStringLiteral("in.pnm")), out = dir.filePath(QStringLiteral("out.hdp"));
    if (!writeFile(in, pnm))
        return W::failure(QStringLiteral("cannot write a temporary file"));
    const int q = params.intValue(QStringLiteral("hdp.quality"));
    // The encoder takes quality as a fraction: 85 becomes 0.85, and 100 or more becomes 1.0.
    const QString quality = q >= 100 ? QStringLiteral("1.0") : QString::number(q / 100.0, 'f', 2);
    if (QString e = runTool(QStringLiteral("JxrEncApp"), {QStringLiteral("-i"), in, QStringLiteral("-o"), out, QStringLiteral("-q"), quality});
        !e.isEmpty())
        return W::failure(e);
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return W::failure(QStringLiteral("the HD Photo encoder wrote nothing"));
    return f.readAll();
}

} // namespace kestrova
