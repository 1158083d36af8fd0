// Pictures past the system's ImageMagick policy (16K pixels a side, 256 MB of memory) in the
// formats written through ImageMagick: written and read back up to the editor's own limits, and
// refused with a reason (never an abort) when ImageMagick cannot take them. The reference reader
// is ImageMagick's own command line, run with a policy the test writes.
#include "io_test_support.h"

#include "engine/io/codec_registry.h"
#include "engine/io/pixel_rows.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

using namespace kestrova;
using namespace kestrova::test;

namespace {

// ImageMagick's command-line tools with limits as large as the editor's.
class ReferenceTools {
public:
    ReferenceTools() {
        QFile policy(m_dir.filePath(QStringLiteral("policy.xml")));
        if (policy.open(QIODevice::WriteOnly))
            policy.write("<policymap>\n"
                         "  <policy domain=\"resource\" name=\"width\" value=\"64KP\"/>\n"
                         "  <policy domain=\"resource\" name=\"height\" value=\"64KP\"/>\n"
                         "  <policy domain=\"resource\" name=\"area\" value=\"2GP\"/>\n"
                         "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
                         "  <policy domain=\"resource\" name=\"map\" value=\"16GiB\"/>\n"
                         "</policymap>\n");
    }

    ToolResult run(const QString& program, const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), m_dir.path());
        p.setProcessEnvironment(env);
        p.start(program, args);
        ToolResult r;
        if (!p.waitForStarted() || !p.waitForFinished(120000))
            return r;
        r.out = p.readAllStandardOutput();
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }

    QSize size(const QString& path) const {
        const ToolResult r =
            run(QStringLiteral("identify"),
                {QStringLiteral("-format"), QStringLiteral("%w %h\n"), path + QStringLiteral("[0]")});
        const QList<QByteArray> wh = r.out.split('\n').value(0).split(' ');
        return r.exitCode == 0 ? QSize(wh.value(0).toInt(), wh.value(1).toInt()) : QSize();
    }

    // The picture as 8-bit RGB.
    Bitmap decode(const QString& path, QSize size) const {
        const ToolResult r = run(QStringLiteral("convert"),
                                 {path + QStringLiteral("[0]"), QStringLiteral("-colorspace"),
                                  QStringLiteral("sRGB"), QStringLiteral("-alpha"), QStringLiteral("off"),
                                  QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")});
        if (r.exitCode != 0 || r.out.size() != qsizetype(size.width()) * size.height() * 3)
            return {};
        Bitmap b(size.width(), size.height(), PixelFormat::Rgb24);
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(b.row(y), r.out.constData() + qsizetype(y) * size.width() * 3,
                        std::size_t(size.width()) * 3);
        return b;
    }

private:
    QTemporaryDir m_dir;
};

// Largest difference of one RGB sample.
int maxDifference(const Bitmap& a, const Bitmap& b) {
    if (a.size() != b.size() || a.isNull())
        return 256;
    std::vector<std::uint8_t> ra(std::size_t(a.width()) * 3), rb(ra.size());
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        rowToRgb(a, y, ra.data());
        rowToRgb(b, y, rb.data());
        for (std::size_t i = 0; i < ra.size(); ++i)
            worst = std::max(worst, std::abs(int(ra[i]) - int(rb[i])));
    }
    return worst;
}

// A strip whose colour changes along x in each channel differently, so a shifted, cut or swapped
// column shows.
Bitmap wideStrip(int width, int height) {
    Bitmap b(width, height, PixelFormat::Rgb24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = std::uint8_t(x % 251);
            p[1] = std::uint8_t(64 + 40 * y);
            p[2] = std::uint8_t(255 - (x / 67) % 256);
        }
    }
    return b;
}

QColor pixelAt(const Bitmap& b, int x, int y) {
    std::vector<std::uint8_t> row(std::size_t(b.width()) * 3);
    rowToRgb(b, y, row.data());
    return QColor(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
}

// Formats written through ImageMagick, with the largest difference from the source the
// reference reader may see.
constexpr int kNotComparable = -1; // grey, bilevel and JPEG-coded formats
constexpr int kRefused = -2;       // the format cannot hold the size (PICT rows end at 8K pixels)
const struct {
    const char* ext;
    int tolerance;
} kFormats[] = {{"bmp", 0},
                {"tga", 0},
                {"pcx", 0},
                {"dcx", 0},
                {"ppm", 0},
                {"pgm", kNotComparable},
                {"pbm", kNotComparable},
                {"psd", 0},
                {"dpx", 3},
                {"cin", 6},
                {"jng", kNotComparable},
                {"jp2", 8},
                {"j2k", 8},
                {"pict", kRefused}};

} // namespace

// A strip wider than 16,384 pixels in every format: written, seen by the reference at its size
// and with the source's pixels, and read by our reader like the reference reads it; a format that
// cannot hold it is refused with a reason and no file.
TEST(MagickLarge, StripWiderThanPolicyInEveryFormat) {
    QTemporaryDir dir;
    const ReferenceTools reference;
    const Bitmap source = wideStrip(17000, 3);
    DecodedImage image;
    image.bitmap = source;
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.ext);
        const QString path = dir.filePath(QStringLiteral("strip.") + QString::fromLatin1(f.ext));
        const IoStatus saved = saveImage(path, image);
        if (f.tolerance == kRefused) {
            EXPECT_TRUE(saved.error().startsWith(path)) << saved.error().toStdString();
            EXPECT_FALSE(QFileInfo::exists(path));
            continue;
        }
        ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
        ASSERT_EQ(reference.size(path), source.size());
        const Bitmap theirs = reference.decode(path, source.size());
        ASSERT_FALSE(theirs.isNull());
        if (f.tolerance >= 0)
            EXPECT_LE(maxDifference(theirs, source), f.tolerance);
        const auto ours = loadImage(path);
        ASSERT_TRUE(ours.ok()) << ours.error().toStdString();
        EXPECT_LE(maxDifference(ours->bitmap, theirs), 1);
    }
}

// About 36 megapixels: ImageMagick holds 8 bytes a pixel, past the system policy's 256 MB. BMP
// stands for the formats that aborted (TGA, PCX, PPM and PSD take the same way through
// ImageMagick) and DPX for those that ran out of cache (CIN); a solid picture with marks in the
// corners and centre.
TEST(MagickLarge, ThirtySixMegapixelsWriteAndReadBack) {
    QTemporaryDir dir;
    const ReferenceTools reference;
    Bitmap source(6000, 6000, PixelFormat::Rgb24);
    source.fill(QColor(200, 90, 30));
    const QPoint marks[] = {{0, 0}, {5999, 0}, {0, 5999}, {5999, 5999}, {3001, 2999}};
    for (const QPoint& m : marks) {
        std::uint8_t* p = source.row(m.y()) + 3 * m.x();
        p[0] = 10, p[1] = std::uint8_t(m.x() % 256), p[2] = 240;
    }
    DecodedImage image;
    image.bitmap = source;
    for (const char* ext : {"bmp", "dpx"}) {
        SCOPED_TRACE(ext);
        const QString path = dir.filePath(QStringLiteral("big.") + QString::fromLatin1(ext));
        const IoStatus saved = saveImage(path, image);
        ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
        EXPECT_EQ(reference.size(path), source.size());
        const auto ours = loadImage(path);
        ASSERT_TRUE(ours.ok()) << ours.error().toStdString();
        ASSERT_EQ(ours->bitmap.size(), source.size());
        const int tolerance = QByteArray(ext) == "dpx" ? 3 : 0;
        for (const QPoint& m : marks) {
            const QColor want = pixelAt(source, m.x(), m.y()), got = pixelAt(ours->bitmap, m.x(), m.y());
            EXPECT_LE(std::abs(want.red() - got.red()) + std::abs(want.green() - got.green()) +
                          std::abs(want.blue() - got.blue()),
                      tolerance)
                << m.x() << "," << m.y();
        }
        EXPECT_LE(maxDifference(ours->bitmap, source), tolerance);
        QFile::remove(path);
    }
}

// A 36-megapixel PPM written by hand (not by any library) is read.
TEST(MagickLarge, ThirtySixMegapixelPpmIsRead) {
    QTemporaryDir dir;
    const int w = 9000, h = 4000;
    QByteArray bytes = QByteArrayLiteral("P6\n9000 4000\n255\n");
    const qsizetype header = bytes.size();
    bytes.resize(header + qsizetype(w) * h * 3);
    for (qsizetype i = header; i < bytes.size(); i += 3)
        bytes[i] = char(33), bytes[i + 1] = char(66), bytes[i + 2] = char(199);
    bytes[bytes.size() - 2] = char(7); // the last pixel's green
    const QString path = dir.filePath(QStringLiteral("hand.ppm"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    const auto ours = loadImage(path);
    ASSERT_TRUE(ours.ok()) << ours.error().toStdString();
    ASSERT_EQ(ours->bitmap.size(), QSize(w, h));
    EXPECT_EQ(pixelAt(ours->bitmap, 0, 0), QColor(33, 66, 199));
    EXPECT_EQ(pixelAt(ours->bitmap, w - 1, h - 1), QColor(33, 7, 199));
}

// When ImageMagick must keep the system's limits (its private folder cannot be made), a picture
// past them is refused with a reason and the program ends normally.
TEST(MagickLarge, PastTheSystemPolicyWithoutPrivateFolderIsRefused) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("strip.png"));
    DecodedImage image;
    image.bitmap = wideStrip(17000, 2);
    ASSERT_TRUE(saveImage(png, image).ok());
    const QString bmp = dir.filePath(QStringLiteral("strip.bmp"));
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A file where the temporary folder should be: no folder can be made in it.
    const QString notAFolder = dir.filePath(QStringLiteral("not-a-folder"));
    QFile(notAFolder).open(QIODevice::WriteOnly);
    env.insert(QStringLiteral("TMPDIR"), notAFolder);
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(KESTROVA_BINARY_DIR "/bin/kestrova-cli"), {QStringLiteral("convert"), png, bmp});
    ASSERT_TRUE(cli.waitForFinished(120000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    ASSERT_EQ(cli.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(cli.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("larger than ImageMagick allows"))) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(bmp));
}
