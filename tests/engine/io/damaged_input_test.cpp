// Damaged files: a file that ends early or whose compressed data is broken loads with the part
// that could be read, the rest filled, and says where the damage starts; nothing is made up and
// nothing passes for an intact picture. A compression the reader does not know is an error.
#include "crafted_files.h"
#include "engine/io/codec_registry.h"
#include "engine/io/pixel_rows.h"
#include "io_test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tiffio.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Rows [y0, y1) of b as 8-bit RGB.
Bitmap band(const Bitmap& b, int y0, int y1) {
    Bitmap out(b.width(), y1 - y0, PixelFormat::Rgb24);
    for (int y = y0; y < y1; ++y)
        rowToRgb(b, y, out.row(y - y0));
    return out;
}

// The byte a damage warning names, -1 when it names none.
qint64 damagedByte(const QString& damage) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("damaged at byte (\\d+)")).match(damage);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Where the sub-blocks of the first frame's compressed data start (their length bytes).
std::vector<qsizetype> gifDataBlocks(const QByteArray& g) {
    auto u8 = [&](qsizetype i) { return i < g.size() ? int(quint8(g[i])) : 0; };
    qsizetype i = 13;
    if (u8(10) & 0x80)
        i += 3 << ((u8(10) & 7) + 1);
    while (i < g.size() && u8(i) == 0x21) { // extensions
        i += 2;
        while (u8(i))
            i += u8(i) + 1;
        ++i;
    }
    std::vector<qsizetype> blocks;
    if (u8(i) != 0x2C)
        return blocks;
    const int flags = u8(i + 9);
    i += 10;
    if (flags & 0x80)
        i += 3 << ((flags & 7) + 1);
    ++i; // minimum code size
    while (i < g.size() && u8(i)) {
        blocks.push_back(i);
        i += u8(i) + 1;
    }
    return blocks;
}
} // namespace

// Cut at 55 % of the file: the rows before the cut are those of the intact file (decoded by
// ImageMagick), the last rows are filled, and the warning names the file and the byte.
TEST(DamagedInput, FileThatEndsEarlyKeepsTheRowsItHolds) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        const char* ext;
        bool alpha;
        const char* key;
        QVariant value;
        double minPsnr; // of the top rows against the intact file
        int w = 240, h = 180;
    } cases[] = {
        {"jpeg", "jpg", false, nullptr, {}, 40},
        {"jpeg decoded in two bands", "jpg", false, nullptr, {}, 40, 2400, 1700},
        {"png", "png", false, nullptr, {}, 99},
        {"png with alpha", "png", true, nullptr, {}, 99},
        {"png interlaced", "png", false, "png.interlaced", true, 0},
        {"gif", "gif", false, nullptr, {}, 99},
        {"webp", "webp", false, nullptr, {}, 40},
        {"webp lossless with alpha", "webp", true, "webp.lossless", true, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.w, h = c.h;
        DecodedImage doc;
        doc.bitmap = makeTestPicture(w, h, c.alpha);
        FormatParams params;
        if (c.key)
            params.set(QLatin1String(c.key), c.value);
        const QString intact = dir.filePath(QStringLiteral("intact.") + QLatin1String(c.ext));
        ASSERT_TRUE(saveImage(intact, doc, params).ok());
        const Bitmap reference = decodeWithImageMagick(intact);
        ASSERT_FALSE(reference.isNull());
        const QByteArray bytes = readAll(intact);
        const QString cut = dir.filePath(QStringLiteral("cut.") + QLatin1String(c.ext));
        writeAll(cut, bytes.left(bytes.size() * 55 / 100));

        const auto loaded = loadImage(cut);
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
        EXPECT_TRUE(loaded->damage.startsWith(cut + QStringLiteral(": damaged at byte ")))
            << loaded->damage.toStdString();
        EXPECT_TRUE(loaded->damage.endsWith(QStringLiteral("; the rest is filled")));
        const qint64 at = damagedByte(loaded->damage);
        EXPECT_GT(at, 0);
        EXPECT_LE(at, bytes.size() * 55 / 100);
        const Bitmap& got = loaded->bitmap;
        ASSERT_EQ(got.size(), QSize(w, h));
        if (c.minPsnr > 0) // interlaced passes leave every row partly filled
            EXPECT_GE(psnr(band(got, 0, h / 6), band(reference, 0, h / 6)), c.minPsnr);
        // The last row is not the intact file's: it was filled, not made up.
        EXPECT_LT(psnr(band(got, h - 1, h), band(reference, h - 1, h)), 30);
        if (c.alpha) {
            ASSERT_TRUE(got.hasAlpha());
            const ConstPlaneView a = got.alphaView();
            EXPECT_EQ(a.row(0)[w - 1], 255); // the ramp of the source
            EXPECT_EQ(a.row(0)[w / 4], (w / 4) * 255 / (w - 1));
            EXPECT_EQ(a.row(h - 1)[w - 1], 0); // filled transparent
        }
    }
}

// Compressed data broken in the middle (not cut off): an end marker inside a JPEG scan, an empty
// sub-block ending a GIF frame's data, changed bytes in a PNG's data (its checksum no longer
// matches, even where zlib decodes on), a broken LZW strip of a TIFF.
TEST(DamagedInput, BrokenCompressedDataIsReportedWhereItStarts) {
    QTemporaryDir dir;
    const int w = 200, h = 160;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(w, h);

    // JPEG: an end-of-image marker in the middle of the entropy-coded data.
    {
        const QString path = dir.filePath(QStringLiteral("marker.jpg"));
        ASSERT_TRUE(saveImage(path, doc).ok());
        QByteArray j = readAll(path);
        const qsizetype sos = j.indexOf("\xFF\xDA");
        ASSERT_GT(sos, 0);
        const qsizetype p = sos + (j.size() - sos) / 2;
        j[p] = char(0xFF), j[p + 1] = char(0xD9);
        writeAll(path, j);
        const auto r = loadImage(path);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        // The decoder notices the marker where it reads it, give or take its look-ahead.
        const qint64 at = damagedByte(r->damage);
        EXPECT_GE(at, p - 64) << r->damage.toStdString();
        EXPECT_LT(at, p + 4096);
        EXPECT_GT(psnr(band(r->bitmap, 0, 16), band(doc.bitmap, 0, 16)), 30);
    }
    // GIF: the third data sub-block announced as empty (the end of the data).
    {
        const QString path = dir.filePath(QStringLiteral("short.gif"));
        ASSERT_TRUE(saveImage(path, doc).ok());
        const Bitmap reference = decodeWithImageMagick(path);
        QByteArray g = readAll(path);
        const std::vector<qsizetype> blocks = gifDataBlocks(g);
        ASSERT_GT(blocks.size(), 4u);
        g[blocks[2]] = 0;
        writeAll(path, g);
        const auto r = loadImage(path);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        const qint64 at = damagedByte(r->damage);
        EXPECT_GE(at, blocks[2]) << r->damage.toStdString();
        EXPECT_LE(at, blocks[2] + 2);
        EXPECT_DOUBLE_EQ(psnr(band(r->bitmap, 0, 4), band(reference, 0, 4)), 99);
        ASSERT_TRUE(r->bitmap.hasAlpha()); // the rows not decoded stay transparent
        EXPECT_EQ(r->bitmap.alphaView().row(h - 1)[0], 0);
    }
    // PNG: sixteen bytes of the compressed data changed, the chunk's checksum left as it was.
    {
        const QString path = dir.filePath(QStringLiteral("changed.png"));
        ASSERT_TRUE(saveImage(path, doc).ok());
        QByteArray p = readAll(path);
        const qsizetype idat = p.indexOf("IDAT");
        ASSERT_GT(idat, 0);
        const qsizetype at = idat + 4 + (p.size() - idat) / 2;
        for (int i = 0; i < 16; ++i)
            p[at + i] = char(p[at + i] ^ 0x6B);
        writeAll(path, p);
        const auto r = loadImage(path);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_GE(damagedByte(r->damage), at) << r->damage.toStdString();
    }
    // TIFF: an LZW strip (the third of ten) overwritten; the strips before it are kept exactly.
    {
        const QString path = dir.filePath(QStringLiteral("strip.tif"));
        TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h / 10));
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(TIFFWriteScanline(t, const_cast<std::uint8_t*>(doc.bitmap.constRow(y)), uint32_t(y), 0),
                      1);
        TIFFClose(t);
        t = TIFFOpen(QFile::encodeName(path).constData(), "r");
        ASSERT_NE(t, nullptr);
        uint64_t* offsets = nullptr;
        uint64_t* counts = nullptr;
        ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets));
        ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts));
        const qsizetype start = qsizetype(offsets[2]), length = qsizetype(counts[2]);
        TIFFClose(t);
        QByteArray bytes = readAll(path);
        for (qsizetype i = start + 2; i < start + length; ++i)
            bytes[i] = char(0xFF);
        writeAll(path, bytes);
        const auto r = loadImage(path);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_TRUE(r->damage.startsWith(path + QStringLiteral(": damaged ("))) << r->damage.toStdString();
        EXPECT_DOUBLE_EQ(psnr(band(r->bitmap, 0, 2 * h / 10), band(doc.bitmap, 0, 2 * h / 10)), 99);
        EXPECT_LT(psnr(band(r->bitmap, h - 1, h), band(doc.bitmap, h - 1, h)), 20);
    }
}

// A TIFF is read from its directory on; one whose strips run past the end keeps the strips it
// holds. A compression code this build cannot decode is an error, not a picture of whatever the
// buffers held.
TEST(DamagedInput, TiffEndingEarlyOrWithUnknownCompression) {
    QTemporaryDir dir;
    const std::vector<QByteArray> strips = rgbStrips(64, 64, 16);
    const QByteArray intact = craftedTiff(64, 64, 1, 16, strips);
    const QString cut = dir.filePath(QStringLiteral("cut.tif"));
    writeAll(cut, intact.left(intact.size() - strips[3].size() - strips[2].size() / 2));
    const auto r = loadImage(cut);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(r->damage,
              cut + QStringLiteral(": damaged at byte %1 (the file ends early); the rest is filled")
                        .arg(intact.size() - strips[3].size() - strips[2].size() / 2));
    // Rows of the first two strips as stored (R = x * 4, G = y * 4, B = 200), then the fill.
    EXPECT_EQ(r->bitmap.constRow(31)[3 * 10 + 0], 40);
    EXPECT_EQ(r->bitmap.constRow(31)[3 * 10 + 1], 124);
    EXPECT_EQ(r->bitmap.constRow(31)[3 * 10 + 2], 200);
    EXPECT_EQ(r->bitmap.constRow(63)[3 * 10 + 2], 0);

    const QString unknown = dir.filePath(QStringLiteral("unknown.tif"));
    writeAll(unknown, craftedTiff(64, 64, 12345, 16, strips));
    const auto u = loadImage(unknown);
    ASSERT_FALSE(u.ok());
    EXPECT_EQ(u.error(), unknown + QStringLiteral(": unsupported TIFF compression 12345"));
}

// Writes the damaged files of these tests as fuzz seeds. Not a test: run it by name with
// --gtest_also_run_disabled_tests when they change.
TEST(DamagedInput, DISABLED_WriteFuzzSeeds) {
    const QString folder = QStringLiteral(KESTROVA_SOURCE_DIR "/fuzz/corpus/fuzz_codecs");
    const std::vector<QByteArray> strips = rgbStrips(24, 24, 8);
    const QByteArray tiff = craftedTiff(24, 24, 1, 8, strips);
    writeAll(folder + QStringLiteral("/damaged_strips_cut.tif"), tiff.left(tiff.size() - 300));
    writeAll(folder + QStringLiteral("/damaged_unknown_compression.tif"),
             craftedTiff(24, 24, 12345, 8, strips));
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(48, 32, true);
    for (const char* ext : {"jpg", "png", "gif", "webp"}) {
        const QString path = dir.filePath(QStringLiteral("s.") + QLatin1String(ext));
        ASSERT_TRUE(saveImage(path, doc).ok());
        const QByteArray bytes = readAll(path);
        writeAll(folder + QStringLiteral("/damaged_cut.") + QLatin1String(ext),
                 bytes.left(bytes.size() * 55 / 100));
    }
}
