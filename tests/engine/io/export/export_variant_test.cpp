// Writing one variant (the routine shared by the window and kestrova-cli): the flattening rules,
// the new size and the format parameters, checked on the written files with ImageMagick.
#include "engine/document/document.h"
#include "engine/document/polyline_layer.h"
#include "engine/document/raster_layer.h"
#include "engine/io/codec_registry.h"
#include "engine/io/export/export_variant.h"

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

} // namespace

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
    ASSERT_TRUE(exportVariant(png, *doc, {}, {}).ok());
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
    ASSERT_TRUE(exportVariant(psd, *doc, {}, {}).ok());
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
    ASSERT_TRUE(exportVariant(psd, *doc, {}, {}).ok());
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
    ASSERT_TRUE(exportVariant(png, *doc, {}, {}).ok());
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
    ASSERT_TRUE(exportVariant(half, *doc, {false, true, 50, 50}, {}).ok());
    EXPECT_EQ(magick("identify", {"-format", "%w %h", half}), "500 300");
    EXPECT_EQ(pixelAt(half, 250, 100), "0,0,0,255");
    EXPECT_EQ(pixelAt(half, 250, 250), "255,255,255,255");

    const QString px = dir.filePath("px.bmp");
    ASSERT_TRUE(exportVariant(px, *doc, {false, false, 320, 200}, {}).ok());
    EXPECT_EQ(magick("identify", {"-format", "%w %h", px}), "320 200");

    // The same numbers in "px" write exactly what "No Change" writes: no resampling.
    const QString same = dir.filePath("same.png");
    const QString unchanged = dir.filePath("unchanged.png");
    ASSERT_TRUE(exportVariant(same, *doc, {false, false, 1001, 600}, {}).ok());
    ASSERT_TRUE(exportVariant(unchanged, *doc, {}, {}).ok());
    QProcess cmp;
    cmp.start("compare", {"-metric", "AE", same, unchanged, "null:"});
    cmp.waitForFinished();
    EXPECT_EQ(QString::fromUtf8(cmp.readAllStandardError()).trimmed(), "0");

    // A size no picture can have is refused, and nothing is written.
    const QString huge = dir.filePath("huge.png");
    const ExportStatus refused = exportVariant(huge, *doc, {false, false, 100000, 100000}, {});
    ASSERT_EQ(refused.problem, ExportProblem::BadSize);
    EXPECT_EQ(refused.size, QSize(100000, 100000));
    EXPECT_FALSE(QFile::exists(huge));
    // A percentage beyond any int stays refused instead of wrapping around to a small size.
    const ExportStatus tooFar = exportVariant(huge, *doc, {false, true, 1e12, 50}, {});
    EXPECT_EQ(tooFar.problem, ExportProblem::BadSize);
    EXPECT_FALSE(QFile::exists(huge));
}

TEST(ExportImage, ReasonsAreWordedByTheCaller) {
    QTemporaryDir dir;
    const QString target = dir.filePath("x.png");
    ExportStatus bad;
    bad.problem = ExportProblem::BadSize;
    bad.size = QSize(100000, 100000);
    EXPECT_EQ(exportProblemMessage(bad, target),
              QString("Cannot create file \"%1\". Size: 100000 x 100000").arg(target));
    // The window passes its translation: every English piece goes through it.
    const auto bracket = [](const QString& english) { return "[" + english + "]"; };
    EXPECT_EQ(exportProblemMessage(bad, "/a/x.png", bracket), "[Cannot create file \"/a/x.png\". [Size: 100000 x 100000]]");

    Document empty;
    const ExportStatus none = exportVariant(target, empty, {}, {});
    ASSERT_EQ(none.problem, ExportProblem::NoLayers);
    EXPECT_EQ(exportProblemMessage(none, target), QString("Cannot create file \"%1\". No Layers").arg(target));

    // A writer's failure keeps its own message, which names the file.
    auto doc = Document::createBlank(4, 4, PixelFormat::Rgb24, BlankBody::White);
    const QString unwritable = dir.filePath("missing/folder/x.png");
    const ExportStatus failed = exportVariant(unwritable, *doc, {}, {});
    ASSERT_EQ(failed.problem, ExportProblem::WriteFailed);
    EXPECT_TRUE(exportProblemMessage(failed, unwritable).contains(unwritable));
    EXPECT_EQ(exportProblemMessage(ExportStatus{}, target), "");
}

TEST(ExportImage, FormatParametersAndResolutionReachTheFile) {
    QTemporaryDir dir;
    auto doc = layeredVariant();
    doc->settings().dpiX = doc->settings().dpiY = 300;
    FormatParams low, high;
    ASSERT_TRUE(low.set("jpeg.quality", 10));
    ASSERT_TRUE(high.set("jpeg.quality", 95));
    const QString a = dir.filePath("low.jpg"), b = dir.filePath("high.jpg");
    ASSERT_TRUE(exportVariant(a, *doc, {}, low).ok());
    ASSERT_TRUE(exportVariant(b, *doc, {}, high).ok());
    EXPECT_EQ(magick("identify", {"-format", "%Q", a}), "10");
    EXPECT_EQ(magick("identify", {"-format", "%Q", b}), "95");
    EXPECT_EQ(magick("identify", {"-format", "%x", b}), "300");
}
