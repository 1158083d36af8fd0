// Input that tries to stall, kill or exhaust the program: FIFOs and devices, files that shrink
// while they are read, small files declaring huge pictures, and the adjustable reading limits.
#include "crafted_files.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/io/codec_registry.h"
#include "engine/io/file_input.h"
#include "engine/io/image_limits.h"
#include "engine/io/kstv/project_file.h"
#include "io_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/stat.h>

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

// Puts limits in force for one test and the defaults back afterwards.
struct LimitsScope {
    explicit LimitsScope(const ImageLimits& l) { setImageLimits(l); }
    ~LimitsScope() { setImageLimits(ImageLimits{}); }
};

// A .kstv file whose one layer is 64 x 64 Rgb24 in a single zstd frame, with the layer's declared
// size changed to width x height (the stored data stays that of 64 x 64).
QByteArray kstvDeclaring(int width, int height) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.kstv"));
    auto doc = Document::fromBitmap(makeTestPicture(64, 64));
    const Document* variants[] = {doc.get()};
    EXPECT_TRUE(ProjectFile::write(path, variants, nullptr, {false, 1}));
    QByteArray bytes = readAll(path);
    // The bitmap header: u8 format, i32 width, i32 height, u8 alpha, u8 compression, u64 raw.
    QByteArray header(1, char(PixelFormat::Rgb24));
    header.append("\x40\0\0\0\x40\0\0\0\0", 9);
    const qsizetype at = bytes.indexOf(header);
    EXPECT_GT(at, 0);
    if (at <= 0)
        return {};
    qToLittleEndian<std::int32_t>(width, bytes.data() + at + 1);
    qToLittleEndian<std::int32_t>(height, bytes.data() + at + 5);
    qToLittleEndian<std::uint64_t>(std::uint64_t(width) * std::uint64_t(height) * 3, bytes.data() + at + 11);
    return bytes;
}

// A run-length compressed true-colour TGA declaring width x height, followed by a few runs:
// ImageMagick cannot tell from the size of such a file that it is short, so only our bound can.
QByteArray craftedTga(std::uint16_t width, std::uint16_t height) {
    QByteArray b(18, '\0');
    b[2] = 10; // RLE true colour
    qToLittleEndian<std::uint16_t>(width, b.data() + 12);
    qToLittleEndian<std::uint16_t>(height, b.data() + 14);
    b[16] = 24;
    for (int run = 0; run < 300; ++run)
        b += QByteArray("\xff\x20\x40\x60", 4); // 128 pixels of one colour
    return b;
}

// The crafted bombs: each declares a picture within the size limits in a file far too small for
// it, so only the per-format bound of pixels per stored byte stands between it and gigabytes.
struct Bomb {
    const char* name;
    QByteArray bytes;
    const char* expected; // part of the error
};
std::vector<Bomb> bombs() {
    QTemporaryDir dir;
    DecodedImage small;
    small.bitmap = makeTestPicture(16, 16);
    const QString jpg = dir.filePath(QStringLiteral("s.jpg"));
    EXPECT_TRUE(saveImage(jpg, small).ok());
    std::vector<QByteArray> lzwStrip{QByteArray(64, char(0x80))};
    return {
        {"gif_canvas.gif", craftedGif(20000, 20000, 1, 1), "too small for the 20000 x 20000 pixels"},
        {"gif_frame.gif", craftedGif(1000, 1000, 20000, 20000),
         "too small for the 20000 x 20000 pixels of frame 1"},
        {"png_idat.png", craftedPng(20000, 20000), "too small for the 20000 x 20000 pixels"},
        {"jpeg_sof.jpg", withJpegSize(readAll(jpg), 20000, 20000), "too small for the 20000 x 20000 pixels"},
        {"tiff_lzw.tif", craftedTiff(20000, 20000, 5, 20000, lzwStrip),
         "too small for the 20000 x 20000 pixels"},
        {"tiff_fax.tif", craftedTiff(20000, 20000, 4, 20000, lzwStrip, 1, 1),
         "too small for the 20000 x 20000 pixels"},
        {"kstv_layer.kstv", kstvDeclaring(20000, 20000), "does not match the picture"},
        // Formats read through ImageMagick: a header and almost nothing after it.
        {"tga_runs.tga", craftedTga(20000, 20000), "declares 400 megapixels but holds only"},
    };
}
} // namespace

// A FIFO, a device and a folder are refused at once with the reason, by the image loader and
// the project reader alike (a FIFO used to block the reader forever).
TEST(HostileInput, OnlyRegularFilesAreRead) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoProject = dir.filePath(QStringLiteral("pipe.kstv"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifoProject).constData(), 0600), 0);
    const struct {
        QString path;
        const char* reason;
    } cases[] = {{fifo, "is a FIFO, not a regular file"},
                 {QStringLiteral("/dev/zero"), "is a device, not a regular file"},
                 {dir.path(), "is a folder, not an image file"}};
    for (const auto& c : cases) {
        const auto loaded = loadImage(c.path);
        ASSERT_FALSE(loaded.ok()) << c.reason;
        EXPECT_EQ(loaded.error(), c.path + QStringLiteral(": ") + QLatin1String(c.reason));
        const auto header = readImageHeader(c.path);
        ASSERT_FALSE(header.ok());
        EXPECT_TRUE(header.error().contains(QLatin1String(c.reason))) << header.error().toStdString();
    }
    const ProjectReadResult project = ProjectFile::readAll(fifoProject);
    EXPECT_FALSE(project.ok());
    EXPECT_TRUE(project.error.contains(QStringLiteral("is a FIFO"))) << project.error.toStdString();
    QString error;
    EXPECT_EQ(ProjectFile::countRecords(fifoProject, &error), -1);
    EXPECT_TRUE(error.contains(QStringLiteral("is a FIFO"))) << error.toStdString();
}

// A file cut short after its size was taken (another program truncating it) ends the read with
// an error naming the byte, where a mapped file would have killed the process with SIGBUS.
TEST(HostileInput, FileThatShrinksWhileOpenEndsInAnError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shrinks.png"));
    DecodedImage doc;
    doc.bitmap = makeTestPicture(200, 150);
    ASSERT_TRUE(saveImage(path, doc).ok());
    const qint64 size = QFileInfo(path).size();
    IoResult<InputFile> file = InputFile::open(path);
    ASSERT_TRUE(file.ok()) << file.error().toStdString();
    EXPECT_EQ(file->size(), size);
    ASSERT_TRUE(QFile::resize(path, 100));
    const IoResult<FileBytes> bytes = file->readAll(1 << 30);
    ASSERT_FALSE(bytes.ok());
    EXPECT_TRUE(
        bytes.error().startsWith(QStringLiteral("the file ends too early (at byte 100 of %1)").arg(size)))
        << bytes.error().toStdString();
    // Refused before reading when larger than allowed.
    ASSERT_TRUE(QFile::resize(path, 5000));
    IoResult<InputFile> again = InputFile::open(path);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->readAll(4000).ok());
}

// Every bomb is refused by the bound on pixels per stored byte, before its pixels are allocated:
// the decode in a child process stays within a few megabytes.
TEST(HostileInput, SmallFilesDeclaringHugePicturesAreRefusedWithoutAllocating) {
    QTemporaryDir dir;
    for (const Bomb& bomb : bombs()) {
        SCOPED_TRACE(bomb.name);
        ASSERT_LT(20000LL * 20000, imageLimits().maxPixels); // within the size limit
        const QString path = dir.filePath(QLatin1String(bomb.name));
        writeAll(path, bomb.bytes);
        QString error;
        if (path.endsWith(QStringLiteral(".kstv"))) {
            error = ProjectFile::readAll(path).error;
        } else {
            const auto loaded = loadImage(path);
            EXPECT_FALSE(loaded.ok());
            error = loaded.error();
        }
        EXPECT_TRUE(error.contains(QLatin1String(bomb.expected))) << error.toStdString();
        const double extra = peakExtraMegabytes([&] {
            if (path.endsWith(QStringLiteral(".kstv")))
                (void)ProjectFile::readAll(path);
            else
                (void)loadImage(path);
        });
        if (extra >= 0) {
            EXPECT_LT(extra, 64) << "MB held by the refused decode";
        }
    }
}

// The limits apply to every format (the codecs before decoding, the registry after it for those
// whose library cannot tell in advance) with a message naming the limit.
TEST(HostileInput, AdjustableLimitsApplyToEveryFormat) {
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(300, 200);
    const QStringList formats = {"png", "jpg", "gif", "tif", "webp", "bmp", "psd"};
    for (const QString& ext : formats)
        ASSERT_TRUE(saveImage(dir.filePath(QStringLiteral("a.") + ext), doc).ok()) << ext.toStdString();
    {
        LimitsScope scope({65535, 59'999, 2'000'000'000, 64 << 20});
        for (const QString& ext : formats) {
            const QString path = dir.filePath(QStringLiteral("a.") + ext);
            const auto r = loadImage(path);
            ASSERT_FALSE(r.ok()) << ext.toStdString();
            EXPECT_EQ(r.error(),
                      path + QStringLiteral(
                                 ": image of 300 x 200 pixels is larger than the limit of 59999 pixels"));
        }
    }
    {
        LimitsScope scope({250, 500'000'000, 2'000'000'000, 64 << 20});
        const auto r = loadImage(dir.filePath(QStringLiteral("a.png")));
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().endsWith(
            QStringLiteral("image of 300 x 200 pixels is larger than the limit of 250 pixels a side")));
    }
    // At exactly the limit the picture loads.
    LimitsScope scope({300, 60'000, 2'000'000'000, 64 << 20});
    for (const QString& ext : formats)
        EXPECT_TRUE(loadImage(dir.filePath(QStringLiteral("a.") + ext)).ok()) << ext.toStdString();
    // The hard ceiling of Bitmap stays: a limit past it is brought back.
    setImageLimits({1 << 30, std::int64_t(1) << 40, 1, 1});
    EXPECT_EQ(imageLimits().maxSide, Bitmap::kMaxSide);
    EXPECT_EQ(imageLimits().maxPixels, Bitmap::kMaxPixels);
}

// A project is held to the per-picture limit for each layer, to the project limit for all its
// layers together (across variants), and to the metadata limit for each block.
TEST(HostileInput, ProjectLimitsCountEveryLayerOfEveryVariant) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.kstv"));
    std::vector<std::unique_ptr<Document>> docs;
    for (int i = 0; i < 3; ++i) {
        docs.push_back(Document::fromBitmap(makeTestPicture(200, 100)));
        docs.back()->layers().append(std::make_unique<RasterLayer>(makeTestPicture(50, 40, true), 10, 10));
        docs.back()->metadata().xmp = QByteArray(5000, 'x');
    }
    const Document* variants[] = {docs[0].get(), docs[1].get(), docs[2].get()};
    ASSERT_TRUE(ProjectFile::write(path, variants, nullptr, {false, 1}));
    ASSERT_TRUE(ProjectFile::readAll(path).ok()); // 66000 pixels in all

    {
        // Two variants fit (44000 pixels), the third does not.
        LimitsScope scope({65535, 500'000'000, 50'000, 64 << 20});
        const ProjectReadResult r = ProjectFile::readAll(path);
        EXPECT_EQ(r.variants.size(), 2u);
        EXPECT_TRUE(r.error.contains(
            QStringLiteral("the project's layers hold more than the limit of 50000 pixels together")))
            << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral(" at byte "))) << r.error.toStdString();
        // Each read sequence counts afresh.
        EXPECT_EQ(ProjectFile::readAll(path).variants.size(), 2u);
        EXPECT_NE(ProjectFile::readRecord(path, 2, nullptr), nullptr);
    }
    {
        LimitsScope scope({65535, 19'999, 2'000'000'000, 64 << 20});
        const ProjectReadResult r = ProjectFile::readAll(path);
        EXPECT_TRUE(r.variants.empty());
        EXPECT_TRUE(r.error.contains(
            QStringLiteral("image of 200 x 100 pixels is larger than the limit of 19999 pixels")))
            << r.error.toStdString();
    }
    {
        LimitsScope scope({65535, 500'000'000, 2'000'000'000, 4999});
        const ProjectReadResult r = ProjectFile::readAll(path);
        EXPECT_TRUE(r.error.contains(
            QStringLiteral("metadata block of 5000 bytes is larger than the limit of 4999 bytes")))
            << r.error.toStdString();
    }
}

// Writes the crafted files of these tests as seeds of the fuzz targets. Not a test: run it by
// name with --gtest_also_run_disabled_tests when the crafted files change.
TEST(HostileInput, DISABLED_WriteFuzzSeeds) {
    for (const Bomb& bomb : bombs()) {
        const bool project = QByteArray(bomb.name).endsWith(".kstv");
        const QString folder = QStringLiteral(KESTROVA_SOURCE_DIR "/fuzz/corpus/") +
                               (project ? QStringLiteral("fuzz_kstv") : QStringLiteral("fuzz_codecs"));
        writeAll(folder + QStringLiteral("/bomb_") + QLatin1String(bomb.name), bomb.bytes);
    }
}
