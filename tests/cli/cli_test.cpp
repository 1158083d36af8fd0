// kestrova-cli end to end: info and convert on real and generated pictures, the project verbs
// with the export naming rules, and errors on stderr with a non-zero exit code.
#include "../engine/io/debian_fixture.h"
#include "../engine/io/io_test_support.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/io/codec_registry.h"
#include "engine/io/kstv/project_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

QString cliPath() { return QStringLiteral(KESTROVA_BINARY_DIR "/bin/kestrova-cli"); }

CliResult cli(const QStringList& args) {
    QProcess p;
    p.start(cliPath(), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// photo.kstv with variants Main (two layers), Warm and Cold on a 1001 x 600 canvas.
QString makeProject(const QDir& dir) {
    // The documents stay alive in docs while ProjectFile::write receives them through the raw
    // pointers in list.
    std::vector<std::unique_ptr<Document>> docs;
    const char* names[] = {"Main", "Warm", "Cold"};
    for (int i = 0; i < 3; ++i) {
        auto d = Document::fromBitmap(makeTestPicture(1001, 600), 200);
        d->settings().versionName = QLatin1String(names[i]);
        // Only Main gets the red patch, so it has two layers and Warm and Cold have one each.
        if (i == 0) {
            Bitmap patch(100, 50, PixelFormat::Rgb24);
            patch.fill(Qt::red);
            // The 100 x 50 patch sits at 30,40, covering columns 30 to 129 and rows 40 to 89 of
            // the canvas.
            auto& layer = d->layers().append(std::make_unique<RasterLayer>(patch, 30, 40));
            layer.properties().name = QStringLiteral("Red patch");
        }
        docs.push_back(std::move(d));
    }
    std::vector<const Document*> list;
    for (auto& d : docs)
        list.push_back(d.get());
    const QString path = dir.filePath(QStringLiteral("photo.kstv"));
    QString error;
    // EXPECT, not ASSERT: gtest's ASSERT macros return void and cannot be used in a function that
    // returns a QString. The path is returned even when writing failed.
    EXPECT_TRUE(ProjectFile::write(path, list, &error)) << error.toStdString();
    return path;
}
} // namespace

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(cliPath()))
            GTEST_SKIP() << "kestrova-cli is not built";
    }
};

TEST_F(Cli, InfoAndConvertOnARealPhoto) {
    // The sample photo comes from a Debian package fetched by the fixture; the test skips when it
    // cannot be had.
    const DebianPackage pkg = fetchGoexifSamples();
    if (!pkg.ok())
        GTEST_SKIP() << "camera samples not available: " << pkg.error.toStdString();
    const QString photo = pkg.path(QLatin1String(kGoexifFolder) + QStringLiteral("/sample1.jpg"));
    const CliResult info = cli({QStringLiteral("info"), photo});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    // ImageMagick's identify prints the size in the same W x H form that info uses, so the two can
    // be compared as text.
    const QString size = QString::fromLatin1(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w x %h"), photo}).out);
    EXPECT_TRUE(info.out.contains(QStringLiteral("Format: JPEG")));
    EXPECT_TRUE(info.out.contains(QStringLiteral("Size: ") + size + QStringLiteral(" pixels"))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("Estimated quality: ")));
    // The Make line must carry the camera maker as exiftool reads it, trimmed of surrounding
    // whitespace.
    EXPECT_TRUE(info.out.contains(QStringLiteral("Make: ") + exiftoolValue(photo, QStringLiteral("EXIF:Make")).trimmed()));

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const CliResult conv = cli({QStringLiteral("convert"), photo, png});
    ASSERT_EQ(conv.exitCode, 0) << conv.err.toStdString();
    // PNG is lossless, so the PNG decoded by ImageMagick must match the pixels our own loader gets
    // from the JPEG; a PSNR of at least 99 allows next to no difference.
    EXPECT_GE(psnr(decodeWithImageMagick(png), loadImage(photo)->bitmap), 99);
    const QString small = dir.filePath(QStringLiteral("out.jpg"));
    ASSERT_EQ(cli({QStringLiteral("convert"), png, small, QStringLiteral("--quality"), QStringLiteral("35")}).exitCode, 0);
    // identify's %Q estimates the JPEG quality, which must be within 1 of the 35 asked for.
    EXPECT_NEAR(QString::fromLatin1(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), small}).out).toInt(), 35, 1);
}

TEST_F(Cli, ConvertPicksThePage) {
    QTemporaryDir dir;
    const QString tif = dir.filePath(QStringLiteral("m.tif"));
    // ImageMagick writes a two-page TIFF: page 1 is 8 x 8 red and page 2 is 9 x 7 blue, so the
    // output size tells which page was taken.
    runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"), QStringLiteral("-size"),
                                        QStringLiteral("9x7"), QStringLiteral("xc:blue"), tif});
    const QString out = dir.filePath(QStringLiteral("p2.bmp"));
    ASSERT_EQ(cli({QStringLiteral("convert"), tif, out, QStringLiteral("--page"), QStringLiteral("2")}).exitCode, 0);
    EXPECT_EQ(QString::fromLatin1(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), out}).out), QStringLiteral("9 7"));
    // There is no third page, so this is a failure with exit 1 and a message naming the file and
    // the page.
    const CliResult beyond = cli({QStringLiteral("convert"), tif, out, QStringLiteral("--page"), QStringLiteral("3")});
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_TRUE(beyond.err.contains(tif) && beyond.err.contains(QStringLiteral("page 3"))) << beyond.err.toStdString();
}

TEST_F(Cli, ErrorsGoToStderrWithNonZeroExit) {
    QTemporaryDir dir;
    // Exit 2 is wrong usage and exit 1 a failure while working. A missing input file and an
    // unknown output extension are failures, while convert with only one file and a quality of 0
    // are usage errors. The empty text in the last case matches any message, so there only the
    // code and the empty stdout are checked.
    struct Case { QStringList args; int code; const char* text; } cases[] = {
        {{}, 2, "usage"},
        {{QStringLiteral("frobnicate")}, 2, "unknown command"},
        {{QStringLiteral("info"), dir.filePath(QStringLiteral("none.jpg"))}, 1, "not found"},
        {{QStringLiteral("convert"), dir.filePath(QStringLiteral("none.jpg"))}, 2, "usage"},
        {{QStringLiteral("convert"), QStringLiteral("a.png"), QStringLiteral("b.xyz")}, 1, "extension"},
        {{QStringLiteral("convert"), QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("--quality"), QStringLiteral("0")}, 2, "quality"},
        {{QStringLiteral("project"), QStringLiteral("list"), dir.filePath(QStringLiteral("none.kstv"))}, 1, ""},
    };
    for (const auto& c : cases) {
        const CliResult r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.text))) << r.err.toStdString();
    }
}

TEST_F(Cli, ProjectListShowsVariantsAndLayers) {
    QTemporaryDir dir;
    const QString project = makeProject(QDir(dir.path()));
    const CliResult r = cli({QStringLiteral("project"), QStringLiteral("list"), project});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Variants are numbered from 1 and the first is marked default; its line gives canvas size,
    // resolution and layer count.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Variant 1: \"Main\" (default), 1001 x 600 pixels, 200 DPI, 2 layer(s)"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Variant 3: \"Cold\"")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"Red patch\" at 30,40 size 100 x 50")));
}

TEST_F(Cli, ProjectExportNamesFilesAfterProjectAndVariant) {
    QTemporaryDir dir;
    const QString project = makeProject(QDir(dir.path()));
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    ASSERT_EQ(cli({QStringLiteral("project"), QStringLiteral("export"), project, out}).exitCode, 0);
    // Default naming: the default variant takes the project's base name alone, and each other
    // variant adds an underscore and its name. JPEG is the format when none is given.
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("photo.jpg"), QStringLiteral("photo_Cold.jpg"), QStringLiteral("photo_Warm.jpg")}));
    // Flattened: the red patch is in the picture.
    const Bitmap main = decodeWithImageMagick(out + QStringLiteral("/photo.jpg"));
    ASSERT_FALSE(main.isNull());
    // Pixel 60,60 lies inside the patch, so with three bytes per pixel its red byte must be high
    // and its green byte low; the margins leave room for JPEG loss.
    EXPECT_GT(main.constRow(60)[3 * 60], 200);
    EXPECT_LT(main.constRow(60)[3 * 60 + 1], 60);

    // Existing files: an error, or "keep both" names.
    EXPECT_EQ(cli({QStringLiteral("project"), QStringLiteral("export"), project, out}).exitCode, 1);
    // With --keep-both each run picks a free name by adding " New" before the extension, once per
    // clash: the first run gives photo New.jpg and the second photo New New.jpg. --only-default
    // limits each run to one file.
    ASSERT_EQ(cli({QStringLiteral("project"), QStringLiteral("export"), project, out, QStringLiteral("--keep-both"), QStringLiteral("--only-default")}).exitCode, 0);
    ASSERT_EQ(cli({QStringLiteral("project"), QStringLiteral("export"), project, out, QStringLiteral("--keep-both"), QStringLiteral("--only-default")}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/photo New.jpg")));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/photo New New.jpg")));

    // Only the other variants, 50 % (1001 x 600 gives 500 x 300, halves to even), PNG.
    const QString half = dir.filePath(QStringLiteral("half"));
    QDir().mkpath(half);
    // --only-others leaves out the default variant, and --name x replaces the project name at the
    // start of each file name.
    ASSERT_EQ(cli({QStringLiteral("project"), QStringLiteral("export"), project, half, QStringLiteral("--only-others"), QStringLiteral("--format"),
                   QStringLiteral("png"), QStringLiteral("--size"), QStringLiteral("50%"), QStringLiteral("--name"), QStringLiteral("x")})
                  .exitCode,
              0);
    EXPECT_EQ(QDir(half).entryList(QDir::Files, QDir::Name), QStringList({QStringLiteral("x_Cold.png"), QStringLiteral("x_Warm.png")}));
    EXPECT_EQ(QString::fromLatin1(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), half + QStringLiteral("/x_Cold.png")}).out),
              QStringLiteral("500 300"));
}

TEST_F(Cli, ProjectExportToPsdKeepsTheLayers) {
    QTemporaryDir dir;
    const QString project = makeProject(QDir(dir.path()));
    // The PSD goes straight into the temporary folder, beside the project, and only for the
    // default variant, which has the two layers.
    ASSERT_EQ(cli({QStringLiteral("project"), QStringLiteral("export"), project, dir.path(), QStringLiteral("--format"), QStringLiteral("psd"),
                   QStringLiteral("--only-default")})
                  .exitCode,
              0);
    const QString psd = dir.filePath(QStringLiteral("photo.psd"));
    // ImageMagick lists the composite and then one image per layer.
    const QString frames = QString::fromLatin1(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %X %Y\n"), psd}).out);
    const QStringList lines = frames.split(u'\n', Qt::SkipEmptyParts);
    // Three lines: the composite, the background layer and the patch, which must keep its size and
    // its offset of 30,40.
    ASSERT_EQ(lines.size(), 3) << frames.toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("100 50 +30 +40"));
    auto ours = loadImage(psd);
    ASSERT_TRUE(ours.ok());
    ASSERT_EQ(ours->layers.size(), 2u);
    EXPECT_EQ(ours->layers[1].name, QStringLiteral("Red patch"));
    EXPECT_EQ(ours->layers[1].position, QPoint(30, 40));
}

// The command line writes through the window's export routine: a mask over the background makes
// it transparent, path layers are left out, and saved format parameters are honoured.
TEST_F(Cli, ProjectExportFollowsTheWindowsFlatteningRulesAndParameters) {
    QTemporaryDir dir;
    // A 20 x 10 white picture whose single layer is then replaced with plain red.
    auto doc = Document::createBlank(20, 10, PixelFormat::Rgb24, BlankBody::White);
    Bitmap red(20, 10, PixelFormat::Rgb24);
    red.fill(Qt::red);
    static_cast<RasterLayer&>(doc->layers().at(0)).setBitmap(red);
    Bitmap mask(20, 10, PixelFormat::Gray8);
    // The mask is 0 everywhere except the left 10 columns, which are set to 255.
    mask.fill(Qt::black);
    for (int y = 0; y < 10; ++y)
        std::fill_n(mask.row(y), 10, std::uint8_t(255)); // the left half shows
    doc->layers().append(std::make_unique<RasterLayer>(mask)).properties().isMask = true;
    doc->settings().versionName = QStringLiteral("Main");
    const QString project = dir.filePath(QStringLiteral("masked.kstv"));
    QString error;
    const std::vector<const Document*> variants{doc.get()};
    ASSERT_TRUE(ProjectFile::write(project, variants, &error)) << error.toStdString();

    const CliResult png = cli({QStringLiteral("project"), QStringLiteral("export"), project, dir.path(),
                               QStringLiteral("--format"), QStringLiteral("png")});
    ASSERT_EQ(png.exitCode, 0) << png.err.toStdString();
    // ImageMagick's fx values run from 0 to 1. Pixel 2,5 is in the left half, where the mask
    // shows, and must be fully opaque; pixel 17,5 is in the right half and must be fully
    // transparent.
    const QString alpha = QString::fromLatin1(
        runTool(QStringLiteral("convert"), {dir.filePath(QStringLiteral("masked.png")), QStringLiteral("-alpha"), QStringLiteral("extract"),
                                            QStringLiteral("-format"), QStringLiteral("%[fx:p{2,5}] %[fx:p{17,5}]"), QStringLiteral("info:")})
            .out);
    EXPECT_EQ(alpha.trimmed(), QStringLiteral("1 0"));

    // Parameters saved by the window's export dialog, and --quality over them.
    FormatParams params;
    // The quality is stored under the key jpeg.quality. The export below has no --format, so it
    // writes JPEG and must take 23 from the file.
    ASSERT_TRUE(params.set(QStringLiteral("jpeg.quality"), 23));
    const QString paramsFile = dir.filePath(QStringLiteral("formatparams.dt"));
    ASSERT_TRUE(params.saveToFile(paramsFile));
    const QString jpg = dir.filePath(QStringLiteral("masked.jpg"));
    ASSERT_EQ(cli({QStringLiteral("project"), QStringLiteral("export"), project, dir.path(), QStringLiteral("--params"), paramsFile}).exitCode, 0);
    EXPECT_EQ(QString::fromLatin1(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), jpg}).out).trimmed(),
              QStringLiteral("23"));
    // masked.jpg exists from the run before, so --overwrite is needed; --quality 77 wins over the
    // 23 in the file.
    ASSERT_EQ(cli({QStringLiteral("project"), QStringLiteral("export"), project, dir.path(), QStringLiteral("--params"), paramsFile,
                   QStringLiteral("--quality"), QStringLiteral("77"), QStringLiteral("--overwrite")})
                  .exitCode,
              0);
    EXPECT_EQ(QString::fromLatin1(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), jpg}).out).trimmed(),
              QStringLiteral("77"));

    // A size no picture can have: an English message naming the file, nothing written.
    const CliResult huge = cli({QStringLiteral("project"), QStringLiteral("export"), project, dir.path(), QStringLiteral("--format"),
                                QStringLiteral("bmp"), QStringLiteral("--size"), QStringLiteral("100000x100000")});
    EXPECT_EQ(huge.exitCode, 1);
    EXPECT_TRUE(huge.err.contains(QStringLiteral("Cannot create file \"%1\". Size: 100000 x 100000").arg(dir.filePath(QStringLiteral("masked.bmp")))))
        << huge.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("masked.bmp"))));
}
