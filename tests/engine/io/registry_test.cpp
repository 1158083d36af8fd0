// Format detection, damaged and hostile files, pages, parameters and the JPEG quality estimate.
#include "engine/io/codec_registry.h"
#include "engine/io/jpeg/jpeg_codec.h"
#include "engine/io/pixel_rows.h"
#include "engine/io/unique_colors.h"
#include "io_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {
// A file that cannot be opened reads as an empty array instead of failing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// ASSERT_TRUE inside a void helper returns only from the helper, so the calling test goes on after
// a failed open.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// The span views the array's bytes without copying them. It is valid only while b lives and is not
// modified.
ByteSpan span(const QByteArray& b) { return ByteSpan(reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())); }
} // namespace

// Each format is saved under its real extension, and its bytes are then copied to a name ending in
// .jpg. The load must still give 30 × 20, so the format has to be found from the content, not the
// name.
TEST(Registry, FileWhoseExtensionLiesIsRecognisedFromItsBytes) {
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(30, 20);
    for (const char* real : {"png", "jpg", "tif", "gif", "webp", "bmp", "psd"}) {
        const QString path = dir.filePath(QStringLiteral("a.") + QLatin1String(real));
        ASSERT_TRUE(saveImage(path, doc).ok()) << real;
        const QString liar = dir.filePath(QStringLiteral("liar_%1.jpg").arg(QLatin1String(real)));
        writeAll(liar, readAll(path));
        auto r = loadImage(liar);
        ASSERT_TRUE(r.ok()) << real << ": " << r.error().toStdString();
        EXPECT_EQ(r->bitmap.size(), QSize(30, 20)) << real;
    }
}

// Each writable codec saves a 64 × 64 picture, which is then cut short at three lengths and
// finally scrambled. Any failed load must report an error that begins with the path.
TEST(Registry, TruncatedAndCorruptFilesGiveAnErrorNamingTheFile) {
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(64, 64);
    for (const auto& c : CodecRegistry::instance().codecs()) {
        if (!c->info().canWrite)
            continue;
        // The file is named with the codec's first listed extension.
        const QString path = dir.filePath(QStringLiteral("t.") + c->info().extensions.first());
        // Codecs that cannot save this picture are skipped.
        if (!saveImage(path, doc).ok())
            continue;
        const QByteArray full = readAll(path);
        // The cut points are 8 bytes, 40 bytes and half the file. With a small file, half may be
        // shorter than 40.
        for (const qsizetype cut : {qsizetype(8), qsizetype(40), full.size() / 2}) {
            writeAll(path, full.left(cut));
            auto r = loadImage(path); // may decode partly (truncated JPEG), must never crash
            if (!r.ok())
                EXPECT_TRUE(r.error().startsWith(path)) << r.error().toStdString();
        }
        QByteArray garbage = full;
        // Every seventh byte from offset 16 is XORed with 0x5A. This leaves the first 16 bytes as
        // written, so the damage lands after the file's opening bytes.
        for (qsizetype i = 16; i < garbage.size(); i += 7)
            garbage[i] = char(garbage[i] ^ 0x5A);
        writeAll(path, garbage);
        auto r = loadImage(path);
        if (!r.ok())
            EXPECT_TRUE(r.error().startsWith(path));
    }
    // Loading a path that does not exist must fail with a "not found" message.
    auto missing = loadImage(dir.filePath(QStringLiteral("none.png")));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().contains(QStringLiteral("not found")));
}

TEST(Registry, AbsurdDimensionsAreRefusedBeforeAllocation) {
    // A PNG header promising 60000 x 60000 pixels with a few bytes of data.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.png"));
    ASSERT_EQ(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:white"), path}).exitCode, 0);
    QByteArray bytes = readAll(path);
    // In a PNG, IHDR width and height are big-endian 32-bit values at bytes 16 to 23. 0x0000EA60
    // is 60000.
    const char size[8] = {0, 0, char(0xEA), 0x60, 0, 0, char(0xEA), 0x60}; // 60000 x 60000
    // replace() swaps 8 bytes for 8, so the file length and every other offset stay the same.
    bytes.replace(16, 8, QByteArray(size, 8));
    writeAll(path, bytes);
    auto r = loadImage(path);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("60000"))) << r.error().toStdString();

    // JPEG of 65500 x 65500 declared in a tiny file.
    DecodedImage doc;
    doc.bitmap = makeTestPicture(16, 16);
    const QString jpg = dir.filePath(QStringLiteral("bomb.jpg"));
    ASSERT_TRUE(saveImage(jpg, doc).ok());
    QByteArray j = readAll(jpg);
    // After the baseline SOF marker FF C0 come a two-byte length and a one-byte precision. The
    // height sits at offsets 5 and 6 and the width at 7 and 8; 0xFFDC is 65500.
    const qsizetype sof = j.indexOf("\xFF\xC0");
    // The marker must be found and must not sit at offset 0, where the SOI marker belongs.
    ASSERT_GT(sof, 0);
    j[sof + 5] = char(0xFF), j[sof + 6] = char(0xDC), j[sof + 7] = char(0xFF), j[sof + 8] = char(0xDC);
    writeAll(jpg, j);
    auto rj = loadImage(jpg);
    ASSERT_FALSE(rj.ok());
    // The test accepts either wording: the data is too small for the header, or the size is larger
    // than allowed.
    EXPECT_TRUE(rj.error().contains(QStringLiteral("too small")) || rj.error().contains(QStringLiteral("larger"))) << rj.error().toStdString();
}

TEST(Registry, PagesOfMultiPageFiles) {
    QTemporaryDir dir;
    // Each format gets three pages from ImageMagick: red 16 × 16, lime 32 × 32 and blue 48 × 48.
    struct Case { const char* ext; int pages; } cases[] = {{"tif", 3}, {"gif", 3}, {"dcx", 3}, {"ico", 3}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("multi.") + QLatin1String(c.ext));
        // Three pages of different sizes and colours, made by ImageMagick.
        ASSERT_EQ(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x16"), QStringLiteral("xc:red"),
                                                      QStringLiteral("-size"), QStringLiteral("32x32"), QStringLiteral("xc:lime"),
                                                      QStringLiteral("-size"), QStringLiteral("48x48"), QStringLiteral("xc:blue"), path})
                      .exitCode,
                  0);
        auto header = readImageHeader(path);
        ASSERT_TRUE(header.ok()) << header.error().toStdString();
        EXPECT_EQ(header->pageCount, c.pages) << c.ext;
        LoadOptions o;
        // Pages count from zero, so page 2 is the third, blue page.
        o.page = 2;
        auto third = loadImage(path, o);
        ASSERT_TRUE(third.ok()) << c.ext << ": " << third.error().toStdString();
        EXPECT_EQ(third->pageCount, c.pages);
        // The buffer holds one RGB row of the widest page, 48 pixels.
        std::uint8_t p[48 * 3];
        rowToRgb(third->bitmap, 5, p);
        // A blue pixel has a low red byte and a high blue byte.
        EXPECT_LT(p[0], 30) << c.ext; // blue page
        EXPECT_GT(p[2], 220) << c.ext;
        o.page = 3;
        auto beyond = loadImage(path, o);
        ASSERT_FALSE(beyond.ok());
        // Page index 3 does not exist, and the error counts pages from one, so it names "page 4".
        EXPECT_TRUE(beyond.error().contains(QStringLiteral("page 4"))) << c.ext;
    }
}

TEST(Registry, ReducedSizeJpegDecode) {
    DecodedImage doc;
    // Odd sizes check that reduced decoding rounds up. With denominator 8 the result is (401 + 7)
    // / 8 = 51 by (203 + 7) / 8 = 26; with 2 it is 201 × 102.
    doc.bitmap = makeTestPicture(401, 203);
    auto bytes = encodeImage(QStringLiteral("jpeg"), doc);
    ASSERT_TRUE(bytes.ok());
    for (int denom : {1, 2, 4, 8}) {
        LoadOptions o;
        o.scaleDenominator = denom;
        // The file name is passed only with the bytes; nothing is written to disk.
        auto r = loadImageFromData(span(bytes.value()), QStringLiteral("x.jpg"), o);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->bitmap.size(), QSize((401 + denom - 1) / denom, (203 + denom - 1) / denom)) << denom;
        EXPECT_EQ(r->originalSize, QSize(401, 203));
    }
}

TEST(Registry, JpegQualityEstimateAgreesWithImageMagick) {
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(64, 64);
    for (int q : {30, 75, 90, 100}) {
        FormatParams p;
        p.set(QStringLiteral("jpeg.quality"), q);
        const QString path = dir.filePath(QStringLiteral("q%1.jpg").arg(q));
        ASSERT_TRUE(saveImage(path, doc, p).ok());
        // Our estimate must match the quality used to save exactly, while ImageMagick's %Q may be
        // off by one.
        EXPECT_EQ(estimateJpegQuality(span(readAll(path))), q);
        const ToolResult im = runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), path});
        EXPECT_NEAR(QString::fromLatin1(im.out).toInt(), q, 1) << q;
    }
    // Data that is not JPEG gives -1.
    EXPECT_EQ(estimateJpegQuality(span(QByteArray("not a jpeg"))), -1);
}

TEST(FormatParams, TextFormRoundTripsAndSkipsInvalidLines) {
    FormatParams p;
    EXPECT_EQ(p.intValue(QStringLiteral("jpeg.quality")), 80); // default
    EXPECT_TRUE(p.set(QStringLiteral("jpeg.quality"), 93));
    EXPECT_TRUE(p.set(QStringLiteral("tiff.compression"), QStringLiteral("deflate")));
    EXPECT_TRUE(p.set(QStringLiteral("jpeg.progressive"), true));
    // set() returns false for an out-of-range value, an unknown choice or an unknown key.
    EXPECT_FALSE(p.set(QStringLiteral("jpeg.quality"), 101));
    EXPECT_FALSE(p.set(QStringLiteral("png.compression"), QStringLiteral("high")));
    EXPECT_FALSE(p.set(QStringLiteral("no.such"), 1));
    p.dpiX = 300, p.dpiY = 150;
    QTemporaryDir dir;
    const QString file = dir.filePath(QLatin1String(kFormatParamsFileName));
    ASSERT_TRUE(p.saveToFile(file));
    const FormatParams back = FormatParams::loadFromFile(file);
    EXPECT_EQ(back, p);
    // The choice was set as "deflate" but reads back as "Deflate" after the save and load.
    EXPECT_EQ(back.choiceValue(QStringLiteral("tiff.compression")), QStringLiteral("Deflate"));

    // After the header line, each bad line is skipped on its own. The non-number quality keeps the
    // default of 80, png.compression=3 is applied, the unknown key and the garbage line are
    // ignored, and the negative dpi leaves dpiX at 0.
    const FormatParams mixed = FormatParams::fromText(QStringLiteral(
        "kestrova-formatparams 1\njpeg.quality=abc\npng.compression=3\nfuture.key=7\ngarbage\ndpi=-5 10\n"));
    EXPECT_EQ(mixed.intValue(QStringLiteral("jpeg.quality")), 80);
    EXPECT_EQ(mixed.intValue(QStringLiteral("png.compression")), 3);
    EXPECT_EQ(mixed.dpiX, 0);
    // Text without the header line, like a missing file, yields default parameters.
    EXPECT_EQ(FormatParams::fromText(QStringLiteral("something else\npng.compression=3")), FormatParams());
    EXPECT_EQ(FormatParams::loadFromFile(dir.filePath(QStringLiteral("missing.dt"))), FormatParams());
}

TEST(FormatParams, ParametersReachTheFile) {
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(64, 64);
    FormatParams p;
    p.set(QStringLiteral("jpeg.progressive"), true);
    p.set(QStringLiteral("jpeg.subsampling"), QStringLiteral("4:4:4"));
    const QString jpg = dir.filePath(QStringLiteral("p.jpg"));
    ASSERT_TRUE(saveImage(jpg, doc, p).ok());
    // identify shows progressive JPEG as the interlace value "JPEG". Sampling factors of 1x1 on
    // all three components mean 4:4:4.
    EXPECT_EQ(QString::fromLatin1(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[interlace] %[jpeg:sampling-factor]"), jpg}).out),
              QStringLiteral("JPEG 1x1,1x1,1x1"));
    p.set(QStringLiteral("tiff.compression"), QStringLiteral("Deflate"));
    p.set(QStringLiteral("tiff.bitsPerSample"), QStringLiteral("16"));
    const QString tif = dir.filePath(QStringLiteral("p.tif"));
    ASSERT_TRUE(saveImage(tif, doc, p).ok());
    // ImageMagick reports Deflate compression as "Zip"; 16 is the bit depth.
    EXPECT_EQ(QString::fromLatin1(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%C %z"), tif}).out),
              QStringLiteral("Zip 16"));
}

TEST(UniqueColors, CountsDistinctColours) {
    Bitmap b(10, 10, PixelFormat::Rgb24);
    // A new bitmap counts as one colour, so all its pixels start equal.
    EXPECT_EQ(countUniqueColors(b), 1);
    b.row(3)[0] = 5;
    b.row(7)[4] = 9;
    // One byte is changed in each of two different pixels, pixel 0's first channel and pixel 1's
    // second. That gives two colours that differ from the fill and from each other, three in all.
    EXPECT_EQ(countUniqueColors(b), 3);
    // "rose:" is ImageMagick's built-in image, and %k prints its count of unique colours. The
    // comparison runs only when identify succeeds, and needs the PNG to keep every colour.
    const ToolResult im = runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%k"), QStringLiteral("rose:")});
    if (im.exitCode == 0) {
        QTemporaryDir dir;
        const QString rose = dir.filePath(QStringLiteral("rose.png"));
        runTool(QStringLiteral("convert"), {QStringLiteral("rose:"), rose});
        EXPECT_EQ(countUniqueColors(loadImage(rose)->bitmap), QString::fromLatin1(im.out).toLongLong());
    }
}
