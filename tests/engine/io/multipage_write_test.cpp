// Writing several pages: multi-page TIFF, animated GIF and DCX through the codecs and through
// kestrova-cli convert, checked with ImageMagick's identify and decoder.
#include "io_test_support.h"

#include "engine/io/codec_registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {
// One flat colour per page lets the centre pixel show which page was read.
Bitmap flat(int w, int h, QColor c) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    b.fill(c);
    return b;
}

// Number of pages or frames ImageMagick sees in path.
int identifyPages(const QString& path) {
    // identify prints one line per page or frame, so the number of lines after trimming is the
    // page count; a failed run gives -1, which never equals a real count.
    const ToolResult r = runTool(QStringLiteral("identify"), {path});
    return r.exitCode == 0 ? int(r.out.trimmed().split('\n').size()) : -1;
}

QColor centre(const Bitmap& b) {
    // Reads the middle pixel at three bytes per pixel, as in Rgb24: for 64 by 48 that is row 24,
    // byte offset 96.
    const std::uint8_t* p = b.constRow(b.height() / 2) + 3 * (b.width() / 2);
    return QColor(p[0], p[1], p[2]);
}

// Each channel may differ by up to tolerance, so small differences after encoding and decoding
// still pass.
bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The command-line tool is taken from the build directory given by KESTROVA_BINARY_DIR.
QString cliPath() { return QStringLiteral(KESTROVA_BINARY_DIR "/bin/kestrova-cli"); }

// Waits up to 120 seconds. A crash gives -1, and otherwise the tool's exit code is returned;
// stderr is copied into err only when err is given.
int cli(const QStringList& args, QString* err = nullptr) {
    QProcess p;
    p.start(cliPath(), args);
    p.waitForFinished(120000);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
} // namespace

TEST(MultiPageWrite, EveryPageReachesTheFileInOrder) {
    QTemporaryDir dir;
    const QColor colours[] = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(40, 60, 210)};
    DecodedImage image;
    image.bitmap = flat(64, 48, colours[0]);
    // Delays of 200, 300 and 100 ms are set on the three pages, and identify reports them below as
    // 20 30 10 hundredths.
    image.frameDelayMs = 200;
    image.morePages.push_back({flat(64, 48, colours[1]), 300});
    // The third page differs in size and carries alpha; fill then makes it flat blue, so its
    // centre is checked like the others.
    image.morePages.push_back({makeTestPicture(40, 30, true), 100}); // another size, with alpha
    image.morePages.back().bitmap.fill(colours[2]);
    for (const char* ext : {"tif", "gif", "dcx"}) {
        SCOPED_TRACE(ext);
        const QString path = dir.filePath(QStringLiteral("pages.") + QLatin1String(ext));
        ASSERT_TRUE(saveImage(path, image, FormatParams{}).ok());
        EXPECT_EQ(identifyPages(path), 3);
        auto header = readImageHeader(path);
        ASSERT_TRUE(header.ok()) << header.error().toStdString();
        EXPECT_EQ(header->pageCount, 3);
        // Pages are compared by index 0 to 2 with colours in the same order, so pages that come
        // back out of order fail.
        for (int p = 0; p < 3; ++p) {
            const Bitmap theirs = decodeWithImageMagick(path, p);
            ASSERT_FALSE(theirs.isNull()) << p;
            EXPECT_TRUE(near(centre(theirs), colours[p], 8)) << "page " << p;
            LoadOptions o;
            o.page = p;
            auto ours = loadImage(path, o);
            ASSERT_TRUE(ours.ok()) << ours.error().toStdString();
            EXPECT_TRUE(near(centre(ours->bitmap), colours[p], 8)) << "page " << p;
        }
    }
    // Frame delays of the animation, in hundredths of a second.
    const ToolResult delays = runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%T "),
                                                                   dir.filePath(QStringLiteral("pages.gif"))});
    EXPECT_EQ(delays.out.trimmed(), QByteArray("20 30 10"));
}

TEST(MultiPageWrite, SinglePictureFormatsRefuseSeveralPages) {
    DecodedImage image;
    image.bitmap = flat(8, 8, Qt::red);
    image.morePages.push_back({flat(8, 8, Qt::blue), 0});
    // These formats hold one picture, so encodeImage must refuse two pages with an error that
    // names the count.
    for (const char* id : {"png", "jpeg", "bmp"}) {
        auto r = encodeImage(QLatin1String(id), image, FormatParams{});
        ASSERT_FALSE(r.ok()) << id;
        EXPECT_TRUE(r.error().contains(QStringLiteral("2 pages"))) << r.error().toStdString();
    }
    // And a single page stays a plain single-page file.
    image.morePages.clear();
    QTemporaryDir dir;
    const QString tif = dir.filePath(QStringLiteral("one.tif"));
    ASSERT_TRUE(saveImage(tif, image, FormatParams{}).ok());
    EXPECT_EQ(identifyPages(tif), 1);
}

TEST(MultiPageWrite, ConvertJoinsInputsAndCopiesAllPages) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.png")), b = dir.filePath(QStringLiteral("b.jpg"));
    // ImageMagick's convert makes the inputs: a 32 by 24 red PNG and a blue JPEG.
    ASSERT_EQ(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("32x24"), QStringLiteral("xc:red"), a}).exitCode, 0);
    ASSERT_EQ(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("32x24"), QStringLiteral("xc:blue"), b}).exitCode, 0);
    const QString joined = dir.filePath(QStringLiteral("joined.tif"));
    // The inputs a, b, a become three pages in that order, so page 1 is the blue JPEG; tolerance 6
    // allows for its lossy colours.
    ASSERT_EQ(cli({QStringLiteral("convert"), a, b, a, joined}), 0);
    EXPECT_EQ(identifyPages(joined), 3);
    EXPECT_TRUE(near(centre(decodeWithImageMagick(joined, 1)), Qt::blue, 6));

    // Every page of a multi-page file into an animation, and back to one picture by default.
    const QString anim = dir.filePath(QStringLiteral("anim.gif"));
    // --all-pages carries every TIFF page into the GIF, while the convert without it below writes
    // only one picture to DCX.
    ASSERT_EQ(cli({QStringLiteral("convert"), joined, anim, QStringLiteral("--all-pages")}), 0);
    EXPECT_EQ(identifyPages(anim), 3);
    const QString single = dir.filePath(QStringLiteral("single.dcx"));
    ASSERT_EQ(cli({QStringLiteral("convert"), anim, single}), 0);
    EXPECT_EQ(identifyPages(single), 1);

    QString err;
    // Joining two inputs into PNG exits with 1, and stderr names the 2 pages.
    EXPECT_EQ(cli({QStringLiteral("convert"), a, b, dir.filePath(QStringLiteral("two.png"))}, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("2 pages"))) << err.toStdString();
    // Combining --all-pages with --page exits with 2, a code distinct from the 1 for the
    // one-picture format above.
    EXPECT_EQ(cli({QStringLiteral("convert"), joined, anim, QStringLiteral("--all-pages"), QStringLiteral("--page"), QStringLiteral("2")}, &err), 2);
}
