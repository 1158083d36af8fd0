// Export naming, sizes and the OK state of the folder-and-format dialog, and the flattening rules
// of writing one variant, checked on the written files with ImageMagick.
#include "engine/document/document.h"
#include "engine/document/polyline_layer.h"
#include "engine/document/raster_layer.h"
#include "engine/io/codec_registry.h"
#include "project/export/export_image.h"
#include "engine/io/export/export_naming.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

QString magick(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000))
        return "<timeout>";
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// One pixel of a file as ImageMagick reads it, "r,g,b,a" in 0..255.
QString pixelAt(const QString& file, int x, int y) {
    return magick("convert", {file + "[0]", "-alpha", "on", "-depth", "8", "-format",
                              QString("%[fx:int(255*p{%1,%2}.r+0.5)],%[fx:int(255*p{%1,%2}.g+0.5)],"
                                      "%[fx:int(255*p{%1,%2}.b+0.5)],%[fx:int(255*p{%1,%2}.a+0.5)]")
                                  .arg(x)
                                  .arg(y),
                              "info:"});
}

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(ExportNaming, TargetsOfTheVariantsOfAProject) {
    const QStringList names{"Main", "Warm", "Cold"};
    QStringList both, othersOnly;
    for (int i = 0; i < names.size(); ++i) {
        if (variantIsExported(i, true, true))
            both << variantTargetPath("/out", "photo", ".jpg", i, names[i]);
        if (variantIsExported(i, false, true))
            othersOnly << variantTargetPath("/out/", "photo", ".jpg", i, names[i]);
    }
    EXPECT_EQ(both, QStringList({"/out/photo.jpg", "/out/photo_Warm.jpg", "/out/photo_Cold.jpg"}));
    EXPECT_EQ(othersOnly, QStringList({"/out/photo_Warm.jpg", "/out/photo_Cold.jpg"}));
    EXPECT_FALSE(variantIsExported(0, false, true));
    EXPECT_FALSE(variantIsExported(2, true, false));

    // Names are typed or taken from the project file without folder and extension.
    EXPECT_EQ(withoutExtension("photo.jpg"), "photo");
    EXPECT_EQ(withoutExtension("a.b.jpg"), "a.b");
    EXPECT_EQ(withoutExtension("photo"), "photo");
    EXPECT_EQ(withoutExtension(".jpg"), "");
    EXPECT_EQ(baseNameOfPath("/home/u/projects/photo.kstv"), "photo");
    EXPECT_EQ(baseNameOfPath("/home/u.v/beach"), "beach");
    EXPECT_EQ(projectBaseName("/p/photo.kstv", "Original"), "photo");
    EXPECT_EQ(projectBaseName("", "Original"), "Original"); // never saved: named after its variant
    EXPECT_EQ(projectBaseName("", "a/b"), "Untitled");
}

TEST(ExportNaming, KeepBothAddsNewUntilTheNameIsFree) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.jpg");
    EXPECT_EQ(keepBothPath(a, ".jpg"), a); // nothing there yet
    touch(a);
    EXPECT_EQ(keepBothPath(a, ".jpg"), dir.filePath("a New.jpg"));
    touch(dir.filePath("a New.jpg"));
    EXPECT_EQ(keepBothPath(a, ".jpg"), dir.filePath("a New New.jpg"));
    touch(dir.filePath("p.kstv"));
    EXPECT_EQ(keepBothPath(dir.filePath("p.kstv"), ".kstv"), dir.filePath("p New.kstv"));
}

TEST(ExportNaming, FormatListExtensionsAndParametersButton) {
    // Every offered format is one the codec registry can write, under the caption's extension.
    for (const ExportFormatEntry& e : exportFormatEntries()) {
        const QString ext = extensionOfFormatCaption(QString::fromLatin1(e.caption));
        EXPECT_EQ(ext, QString::fromLatin1(e.extension)) << e.caption;
        const Codec* codec = CodecRegistry::instance().byExtension(ext);
        ASSERT_TRUE(codec) << e.caption;
        EXPECT_TRUE(codec->info().canWrite) << e.caption;
    }
    EXPECT_EQ(exportFormatEntries().size(), 23u);
    EXPECT_EQ(extensionOfFormatCaption("JPG - JPG/JPEG Format(*.jpg)"), ".jpg");
    EXPECT_EQ(extensionOfFormatCaption("no pattern"), "");
    EXPECT_EQ(nativeFormatCaption(), ".KSTV - Kestrova");

    for (const char* ext : {".jpg", ".tif", ".gif", ".bmp", ".j2k", ".pdf"}) {
        EXPECT_TRUE(formatHasParametersButton(ext, false)) << ext;
        EXPECT_FALSE(formatHasParametersButton(ext, true)) << ext; // never with the project format
        EXPECT_FALSE(formatParamsPrefix(ext).isEmpty()) << ext;
    }
    for (const char* ext : {".png", ".webp", ".psd", ".jp2", ".ppm"})
        EXPECT_FALSE(formatHasParametersButton(ext, false)) << ext;
}

TEST(ExportNaming, SizesRoundHalvesToEven) {
    EXPECT_EQ(exportSize({1001, 600}, 50, 50, true), QSize(500, 300)); // 500.5 -> 500
    EXPECT_EQ(exportSize({1003, 600}, 50, 50, true), QSize(502, 300)); // 501.5 -> 502
    EXPECT_EQ(exportSize({1001, 600}, 640, 480, false), QSize(640, 480));
    EXPECT_EQ(exportSize({1001, 600}, 100, 100, true), QSize(1001, 600));

    // Linked edits: "%" copies the text, "px" keeps the picture's proportions.
    EXPECT_EQ(linkedSizeText("37", true, 1001, 600), "37");
    EXPECT_EQ(linkedSizeText("500", false, 1000, 601), "300"); // 300.5 -> 300
    EXPECT_EQ(linkedSizeText("500", false, 1000, 603), "302"); // 301.5 -> 302
    EXPECT_EQ(linkedSizeText(" 200 ", false, 100, 50), "100");
    EXPECT_FALSE(linkedSizeText("12x", false, 100, 50));
    EXPECT_FALSE(linkedSizeText("", true, 100, 50));
    EXPECT_FALSE(linkedSizeText("10", false, 0, 50));
}

TEST(ExportNaming, OkState) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        OkStateInput in;
        bool ok;
    };
    const auto make = [&](auto change) {
        OkStateInput in;
        in.fileName = "photo";
        in.folderExists = true;
        in.noChange = false;
        in.widthText = "640";
        in.heightText = "480";
        change(in);
        return in;
    };
    const Case cases[] = {
        {"all valid", make([](OkStateInput&) {}), true},
        {"no folder", make([](OkStateInput& i) { i.folderExists = false; }), false},
        {"empty name", make([](OkStateInput& i) { i.fileName = ""; }), false},
        {"only an extension", make([](OkStateInput& i) { i.fileName = ".jpg"; }), false},
        {"name with a folder", make([](OkStateInput& i) { i.fileName = "a/b"; }), false},
        {"name hidden", make([](OkStateInput& i) { i.fileNameShown = false; i.fileName = ""; }), true},
        {"width not a number", make([](OkStateInput& i) { i.widthText = "6x"; }), false},
        {"height zero", make([](OkStateInput& i) { i.heightText = "0"; }), false},
        {"width negative", make([](OkStateInput& i) { i.widthText = "-5"; }), false},
        {"no variant", make([](OkStateInput& i) { i.defaultVariant = i.otherVariants = false; }), false},
        {"others only", make([](OkStateInput& i) { i.defaultVariant = false; }), true},
        {"bad size but No Change", make([](OkStateInput& i) { i.widthText = "x"; i.noChange = true; }), true},
        {"bad size, panel hidden", make([](OkStateInput& i) { i.widthText = "x"; i.sizeShown = false; }), true},
        {"bad size, not showing", make([](OkStateInput& i) { i.widthText = "x"; i.showing = false; }), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(okStateEnabled(c.in), c.ok) << c.what;
    EXPECT_TRUE(folderNameIsUsable("New folder"));
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_FALSE(folderNameIsUsable(bad)) << bad;
}

namespace {

// A 40 × 30 white background, a blue 10 × 10 square at (5, 5) and a red path across the canvas.
std::unique_ptr<Document> layeredVariant() {
    auto doc = Document::createBlank(40, 30, PixelFormat::Rgb24, BlankBody::White);
    Bitmap square(10, 10, PixelFormat::Rgb24);
    square.fill(QColor(0, 0, 255));
    auto layer = std::make_unique<RasterLayer>(square, 5, 5);
    layer->properties().name = "Square";
    doc->layers().append(std::move(layer));
    auto path = std::make_unique<PolylineLayer>();
    path->style().isPath = true;
    path->style().border.width = 6;
    path->setCanvasPoints({QPointF(0, 20), QPointF(40, 20)});
    doc->layers().append(std::move(path));
    return doc;
}

} // namespace

TEST(ExportImage, FlatFormatsMergeAndPathsAreNeverWritten) {
    QTemporaryDir dir;
    auto doc = layeredVariant();
    const QString png = dir.filePath("flat.png");
    ASSERT_TRUE(writeVariantImage(png, *doc, {}, {}).ok());
    EXPECT_EQ(magick("identify", {"-format", "%w %h %n|", png}), "40 30 1|");
    EXPECT_EQ(pixelAt(png, 10, 10), "0,0,255,255");   // the square
    EXPECT_EQ(pixelAt(png, 30, 20), "255,255,255,255"); // under the path: white, the path left out
    EXPECT_EQ(pixelAt(png, 1, 1), "255,255,255,255");
    // The variant is untouched: its path still there and visible.
    EXPECT_EQ(doc->layers().count(), 3);
    EXPECT_TRUE(doc->layers().at(2).properties().visible);
}

TEST(ExportImage, PsdKeepsTheLayersWithoutThePath) {
    QTemporaryDir dir;
    auto doc = layeredVariant();
    const QString psd = dir.filePath("layers.psd");
    ASSERT_TRUE(writeVariantImage(psd, *doc, {}, {}).ok());
    // ImageMagick lists the composite, then one image per layer: background and square.
    EXPECT_EQ(magick("identify", {"-format", "%wx%h%X%Y ", psd}), "40x30+0+0 40x30+0+0 10x10+5+5");
    EXPECT_EQ(pixelAt(psd, 10, 10), "0,0,255,255");
    EXPECT_EQ(pixelAt(psd, 30, 20), "255,255,255,255");
}

TEST(ExportImage, LayersOutsideTheCanvasAreCroppedForPsd) {
    QTemporaryDir dir;
    auto doc = Document::createBlank(20, 20, PixelFormat::Rgb24, BlankBody::White);
    Bitmap big(30, 10, PixelFormat::Rgb24);
    big.fill(QColor(0, 255, 0));
    doc->layers().append(std::make_unique<RasterLayer>(big, -5, 15)); // sticks out left and below
    const QString psd = dir.filePath("crop.psd");
    ASSERT_TRUE(writeVariantImage(psd, *doc, {}, {}).ok());
    EXPECT_EQ(magick("identify", {"-format", "%wx%h%X%Y ", psd}), "20x20+0+0 20x20+0+0 20x5+0+15");
}

TEST(ExportImage, MaskOnTheBackgroundMakesItTransparent) {
    QTemporaryDir dir;
    auto doc = Document::createBlank(20, 10, PixelFormat::Rgb24, BlankBody::White);
    Bitmap red(20, 10, PixelFormat::Rgb24);
    red.fill(QColor(255, 0, 0));
    doc->layers().at(0).properties().locked = true;
    static_cast<RasterLayer&>(doc->layers().at(0)).setBitmap(red);
    // The mask shows the left half only (white shows, black hides).
    Bitmap mask(20, 10, PixelFormat::Gray8);
    mask.fill(QColor(0, 0, 0));
    for (int y = 0; y < 10; ++y)
        std::fill_n(mask.row(y), 10, std::uint8_t(255));
    auto maskLayer = std::make_unique<RasterLayer>(mask);
    maskLayer->properties().isMask = true;
    doc->layers().append(std::move(maskLayer));
    const QString png = dir.filePath("masked.png");
    ASSERT_TRUE(writeVariantImage(png, *doc, {}, {}).ok());
    EXPECT_EQ(pixelAt(png, 2, 5), "255,0,0,255");
    EXPECT_EQ(pixelAt(png, 17, 5).section(',', 3), "0");
    EXPECT_EQ(doc->layers().count(), 2); // the variant keeps its layers
}

TEST(ExportImage, ResizeByPercentAndPixels) {
    QTemporaryDir dir;
    auto doc = Document::createBlank(1001, 600, PixelFormat::Rgb24, BlankBody::White);
    Bitmap stripe(1001, 300, PixelFormat::Rgb24);
    stripe.fill(QColor(0, 0, 0));
    doc->layers().append(std::make_unique<RasterLayer>(stripe, 0, 0));

    const QString half = dir.filePath("half.png");
    ASSERT_TRUE(writeVariantImage(half, *doc, {false, true, 50, 50}, {}).ok());
    EXPECT_EQ(magick("identify", {"-format", "%w %h", half}), "500 300");
    EXPECT_EQ(pixelAt(half, 250, 100), "0,0,0,255");
    EXPECT_EQ(pixelAt(half, 250, 250), "255,255,255,255");

    const QString px = dir.filePath("px.bmp");
    ASSERT_TRUE(writeVariantImage(px, *doc, {false, false, 320, 200}, {}).ok());
    EXPECT_EQ(magick("identify", {"-format", "%w %h", px}), "320 200");

    // The same numbers in "px" write exactly what "No Change" writes: no resampling.
    const QString same = dir.filePath("same.png");
    const QString unchanged = dir.filePath("unchanged.png");
    ASSERT_TRUE(writeVariantImage(same, *doc, {false, false, 1001, 600}, {}).ok());
    ASSERT_TRUE(writeVariantImage(unchanged, *doc, {}, {}).ok());
    QProcess cmp;
    cmp.start("compare", {"-metric", "AE", same, unchanged, "null:"});
    cmp.waitForFinished();
    EXPECT_EQ(QString::fromUtf8(cmp.readAllStandardError()).trimmed(), "0");

    // A size no picture can have is refused, and nothing is written.
    const QString huge = dir.filePath("huge.png");
    const IoStatus refused = writeVariantImage(huge, *doc, {false, false, 100000, 100000}, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains("100000 x 100000")) << refused.error().toStdString();
    EXPECT_TRUE(refused.error().contains(huge)) << refused.error().toStdString();
    EXPECT_FALSE(QFile::exists(huge));
}

TEST(ExportImage, FormatParametersAndResolutionReachTheFile) {
    QTemporaryDir dir;
    auto doc = layeredVariant();
    doc->settings().dpiX = doc->settings().dpiY = 300;
    FormatParams low, high;
    ASSERT_TRUE(low.set("jpeg.quality", 10));
    ASSERT_TRUE(high.set("jpeg.quality", 95));
    const QString a = dir.filePath("low.jpg"), b = dir.filePath("high.jpg");
    ASSERT_TRUE(writeVariantImage(a, *doc, {}, low).ok());
    ASSERT_TRUE(writeVariantImage(b, *doc, {}, high).ok());
    EXPECT_EQ(magick("identify", {"-format", "%Q", a}), "10");
    EXPECT_EQ(magick("identify", {"-format", "%Q", b}), "95");
    EXPECT_EQ(magick("identify", {"-format", "%x", b}), "300");
}
