// The brush pictures drawn at build time: the three built-in shapes beside the program, the
// picture shapes (white paints, black does not) and the colour textures, and their seeding into
// a new documents folder.
#include "app/window/documents_folder.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace kestrova;

namespace {

QString programFile(const QString& name) {
    return QDir(QApplication::applicationDirPath()).filePath(name);
}

// Share of pixels brighter than 200 and darker than 50 (grey level of any colour).
std::pair<double, double> brightAndDark(const QImage& image) {
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    double bright = 0, dark = 0;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) {
            const int v = g.constScanLine(y)[x];
            bright += v > 200;
            dark += v < 50;
        }
    const double n = double(g.width()) * g.height();
    return {bright / n, dark / n};
}

double spread(const QImage& image) {
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0, sq = 0;
    const double n = double(g.width()) * g.height();
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) {
            const double v = g.constScanLine(y)[x];
            sum += v;
            sq += v * v;
        }
    return std::sqrt(sq / n - (sum / n) * (sum / n));
}

} // namespace

TEST(BrushPictures, BuiltInShapesAreWhiteWhereTheyPaint) {
    // Centre painted by all three; a corner pixel only by the rectangle.
    const struct {
        const char* file;
        bool cornerPainted;
    } cases[] = {{"circle.jpg", false}, {"rect.jpg", true}, {"roundrect.jpg", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QImage image(programFile(c.file));
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(qGray(image.pixel(image.width() / 2, image.height() / 2)), 240);
        EXPECT_EQ(qGray(image.pixel(8, 8)) > 128, c.cornerPainted);
        EXPECT_LT(qGray(image.pixel(1, 1)), 30); // a black margin all round
    }
}

TEST(BrushPictures, ShapesAndTexturesAreUsefulPictures) {
    const QDir shapes(programFile("brushes_shapes")), textures(programFile("brushes_textures"));
    const QStringList shapeFiles = shapes.entryList({"*.jpg"}, QDir::Files);
    const QStringList textureFiles = textures.entryList({"*.jpg"}, QDir::Files);
    EXPECT_GE(shapeFiles.size(), 12);
    EXPECT_GE(textureFiles.size(), 12);
    for (const QString& f : shapeFiles) {
        SCOPED_TRACE(f.toStdString());
        const QImage image(shapes.filePath(f));
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.isGrayscale());
        const auto [bright, dark] = brightAndDark(image);
        EXPECT_GT(bright, 0.02); // something to paint with
        EXPECT_GT(dark, 0.2);    // and room around it
    }
    for (const QString& f : textureFiles) {
        SCOPED_TRACE(f.toStdString());
        const QImage image(textures.filePath(f));
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 128);
        EXPECT_GT(spread(image), 6.0); // not a flat colour
    }
}

TEST(BrushPictures, ANewDocumentsFolderGetsBothFolders) {
    QTemporaryDir documents;
    const QString target = QDir(documents.path()).filePath("Kestrova");
    const DocumentsSeedResult seeded = seedDocumentsFolderFrom(QApplication::applicationDirPath(), target);
    EXPECT_TRUE(seeded.seededFolders.contains("brushes_shapes"));
    EXPECT_TRUE(seeded.seededFolders.contains("brushes_textures"));
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath("brushes_shapes/Star.jpg")));
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath("brushes_textures/Canvas.jpg")));
}
