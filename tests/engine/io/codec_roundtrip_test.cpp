// Every writable format: our file is read back by an independent reader (ImageMagick, or the
// format's own tool) and by our own reader, and both must match the original within the
// tolerance of the format.
#include "engine/io/codec_registry.h"
#include "io_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {
// ImageMagick 6.9.11 does not read uncompressed Secondary Capture files; DCMTK's parser does.
Bitmap decodeWithDcmtk(const QString& path) {
    // Returns an empty Bitmap whenever the file does not load or its pixel data is not three
    // samples a pixel, so callers get a null result rather than an error.
    DcmFileFormat file;
    if (file.loadFile(OFFilename(path.toLocal8Bit().constData())).bad())
        return {};
    DcmDataset* ds = file.getDataset();
    Uint16 rows = 0, columns = 0, samples = 0;
    const Uint8* pixels = nullptr;
    unsigned long count = 0;
    ds->findAndGetUint16(DCM_Rows, rows);
    ds->findAndGetUint16(DCM_Columns, columns);
    ds->findAndGetUint16(DCM_SamplesPerPixel, samples);
    // Rows and columns can still be zero if their tags are missing. The size check keeps the row
    // copies below within the pixel data that was found: a 97 x 61 picture needs at least 97 * 61
    // * 3 = 17751 bytes.
    if (samples != 3 || ds->findAndGetUint8Array(DCM_PixelData, pixels, &count).bad() || count < static_cast<unsigned long>(rows) * columns * 3)
        return {};
    Bitmap b(columns, rows, PixelFormat::Rgb24);
    // Rows are taken as tightly packed, columns * 3 bytes each (291 for a width of 97), and copied
    // one at a time because a Bitmap row is reached through row(y).
    for (int y = 0; y < rows; ++y)
        std::memcpy(b.row(y), pixels + std::size_t(y) * columns * 3, std::size_t(columns) * 3);
    return b;
}

// One row of the parameterised round trip: the file extension picks the writer, and minPsnr is the
// floor for both readers.
struct Case {
    const char* ext;
    double minPsnr;        // against the original picture
    // When false, the test body picks a reader by extension: DCMTK for dicom, JxrDecApp followed
    // by ImageMagick for hdp, and none for any other extension.
    bool independentReader; // ImageMagick can decode it here
};

// Lossless formats must give the picture back exactly (99 = identical). PBM is one bit, the
// palette formats reduce colours, JPEG-based formats are lossy.
const Case kCases[] = {
    {"jpg", 30, true},  {"png", 99, true},  {"bmp", 99, true},  {"tif", 99, true},  {"gif", 20, true},
    {"tga", 99, true},  {"psd", 99, true},  {"ico", 99, true},  {"jp2", 99, true},  {"j2k", 99, true},
    {"hdp", 40, false}, {"webp", 30, true}, {"pcx", 20, true},  {"ppm", 99, true},  {"pgm", 10, true},
    {"pbm", 5, true},   {"dpx", 45, true},  {"dcx", 20, true},  {"dicom", 99, false}, {"jng", 30, true},
    {"cin", 40, true},  {"pict", 99, true},
};

class RoundTrip : public ::testing::TestWithParam<Case> {};
} // namespace

TEST_P(RoundTrip, IndependentReaderAndOwnReaderAgree) {
    const Case c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.") + QLatin1String(c.ext));
    DecodedImage doc;
    // 97 x 61 is odd in both directions, so formats that pad rows or work in blocks must crop
    // correctly to pass the size check on the own reader.
    doc.bitmap = makeTestPicture(97, 61);
    doc.dpiX = doc.dpiY = 150;
    const IoStatus saved = saveImage(path, doc);
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    ASSERT_GT(QFile(path).size(), 0);

    if (c.independentReader) {
        QString readable = path;
        const Bitmap theirs = decodeWithImageMagick(readable);
        ASSERT_FALSE(theirs.isNull()) << "ImageMagick cannot read our " << c.ext;
        EXPECT_GE(psnr(theirs, doc.bitmap), c.minPsnr) << c.ext;
    } else if (QLatin1String(c.ext) == QLatin1String("dicom")) {
        EXPECT_GE(psnr(decodeWithDcmtk(path), doc.bitmap), c.minPsnr);
    } else if (QLatin1String(c.ext) == QLatin1String("hdp")) {
        const QString tif = dir.filePath(QStringLiteral("check.tif"));
        ASSERT_EQ(runTool(QStringLiteral("JxrDecApp"), {QStringLiteral("-i"), path, QStringLiteral("-o"), tif}).exitCode, 0);
        EXPECT_GE(psnr(decodeWithImageMagick(tif), doc.bitmap), c.minPsnr);
    }

    // Our own reader is checked for every format, whichever independent reader ran above.
    auto ours = loadImage(path);
    ASSERT_TRUE(ours.ok()) << ours.error().toStdString();
    EXPECT_EQ(ours->bitmap.size(), doc.bitmap.size());
    EXPECT_GE(psnr(ours->bitmap, doc.bitmap), c.minPsnr) << c.ext;
}

// Each instance is named after its extension, for example
// Formats/RoundTrip.IndependentReaderAndOwnReaderAgree/png.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.ext); });

TEST(RoundTripAlpha, TransparencySurvivesFormatsThatKeepIt) {
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(40, 30, true);
    for (const char* ext : {"png", "tif", "webp", "tga", "psd"}) {
        const QString path = dir.filePath(QStringLiteral("a.") + QLatin1String(ext));
        FormatParams p;
        // The same FormatParams, with this one key set, is passed for every extension in the loop.
        p.set(QStringLiteral("webp.lossless"), true);
        ASSERT_TRUE(saveImage(path, doc, p).ok()) << ext;
        // ImageMagick's view of the alpha channel.
        const ToolResult r = runTool(QStringLiteral("convert"), {path + QStringLiteral("[0]"), QStringLiteral("-alpha"),
                                                                 QStringLiteral("extract"), QStringLiteral("-depth"),
                                                                 QStringLiteral("8"), QStringLiteral("gray:-")});
        // The "[0]" suffix makes ImageMagick read only the first image in the file. With gray
        // output at depth 8 each pixel is one byte, so 40 x 30 = 1200 bytes are expected.
        ASSERT_EQ(r.out.size(), 40 * 30) << ext;
        // Index 29 * 40 + 39 = 1199 is the bottom-right pixel, expected opaque; index 0 is the
        // top-left pixel, expected transparent, each within 1.
        EXPECT_NEAR(std::uint8_t(r.out[29 * 40 + 39]), 255, 1) << ext;
        EXPECT_NEAR(std::uint8_t(r.out[0]), 0, 1) << ext;
        auto ours = loadImage(path);
        ASSERT_TRUE(ours.ok()) << ours.error().toStdString();
        ASSERT_TRUE(ours->bitmap.hasAlpha()) << ext;
        // std::as_const makes the call use the const overload of alphaView on the loaded bitmap,
        // which is then compared at x = 20, y = 10.
        EXPECT_EQ(std::as_const(ours->bitmap).alphaView().row(10)[20], doc.bitmap.alphaView().row(10)[20]) << ext;
    }
}

TEST(RoundTripPdf, WritesOnePageHoldingThePicture) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    DecodedImage doc;
    doc.bitmap = makeTestPicture(97, 61);
    ASSERT_TRUE(saveImage(path, doc).ok());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The PDF is checked as raw bytes: the header and an image object with the picture's width of
    // 97.
    EXPECT_TRUE(bytes.contains("/Width 97")) << "image object of the picture's size";
    auto header = readImageHeader(path);
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(header->pageCount, 1);
    // Opening renders the page back (pdf_read_test.cpp checks the rendered pixels).
    auto loaded = loadImage(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    EXPECT_EQ(loaded->pageCount, 1);
}

TEST(RoundTripPng, EveryPixelFormatIsWrittenExactly) {
    // The banded encoder against ImageMagick's decoder, for each sample layout it writes.
    QTemporaryDir dir;
    // 301 x 203 is used for every layout, so the 1-bit rows end partway through a byte (301 = 37 *
    // 8 + 5).
    const Bitmap rgb = makeTestPicture(301, 203); // several bands, odd width
    std::vector<std::pair<const char*, Bitmap>> cases;
    cases.emplace_back("rgb", rgb);
    Bitmap gray(301, 203, PixelFormat::Gray8);
    Bitmap bw(301, 203, PixelFormat::Bw1);
    Bitmap pal(301, 203, PixelFormat::Palette8);
    QVector<QRgb> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = qRgb(i, 255 - i, (i * 7) & 255);
    pal.setPalette(colours);
    for (int y = 0; y < 203; ++y)
        for (int x = 0; x < 301; ++x) {
            gray.row(y)[x] = std::uint8_t(x + y);
            // The uint8_t cast wraps the index modulo 256, so all 256 palette entries are used.
            pal.row(y)[x] = std::uint8_t(x * 3 + y);
            if ((x + y) % 3 == 0)
                bw.row(y)[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        }
    cases.emplace_back("gray", gray);
    cases.emplace_back("bw", bw);
    cases.emplace_back("palette", pal);
    Bitmap deep(301, 203, PixelFormat::Rgb48);
    for (int y = 0; y < 203; ++y) {
        auto* p = reinterpret_cast<std::uint16_t*>(deep.row(y));
        for (int x = 0; x < 301 * 3; ++x)
            p[x] = std::uint16_t(x * 97 + y * 13);
    }
    cases.emplace_back("rgb48", deep);
    Bitmap grayAlpha = gray;
    grayAlpha.ensureAlpha(128);
    cases.emplace_back("gray+alpha", grayAlpha);
    for (const auto& [name, bitmap] : cases) {
        DecodedImage doc;
        doc.bitmap = bitmap;
        const QString path = dir.filePath(QStringLiteral("f.png"));
        ASSERT_TRUE(saveImage(path, doc).ok()) << name;
        // 16-bit samples: ImageMagick and we round to 8 bits slightly differently.
        EXPECT_GE(psnr(decodeWithImageMagick(path), bitmap), bitmap.format() == PixelFormat::Rgb48 ? 50 : 99) << name;
        auto ours = loadImage(path);
        ASSERT_TRUE(ours.ok()) << name;
        // For 16-bit input our own reader must give back the bitmap equal sample for sample. The
        // PSNR floor after this applies to every layout.
        if (bitmap.format() == PixelFormat::Rgb48) // kept at 16 bits
            EXPECT_EQ(ours->bitmap, bitmap) << name;
        EXPECT_GE(psnr(ours->bitmap, bitmap), 99) << name;
    }
}
