// Compare Images: identical pictures give 100.0 %, a JPEG re-save agrees with ImageMagick's mean
// absolute error, and the dialog compares once both pictures are loaded.
#include "services/translation/translator.h"
#include "project/compare/form_compare.h"
#include "project/compare/image_compare.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Red rises from 0 at x = 0 to 255 at x = 159, green is 2y (0 to 238) and blue is x·y modulo 256,
// so neighbouring pixels differ and a JPEG re-save loses some detail.
QImage gradient() {
    QImage image(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / 159, y * 2, (x * y) % 256));
    return image;
}

TEST(ImageCompare, IdenticalInverseAndCaption) {
    // English translations are loaded so that the caption texts compared below are the English
    // ones.
    LoadTranslationsFrom(QApplication::applicationDirPath() + "/transl.dt", "en");
    const QImage a = gradient();
    const ImageComparison same = compareImages(a, a);
    EXPECT_DOUBLE_EQ(same.similarity, 1.0);
    EXPECT_EQ(same.difference.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(same.difference.pixel(10, 10)), 0);
    // The caption pads the percentage with two spaces on each side and uses one decimal with the
    // locale's separator, so 0.875 becomes "87,5%" in German.
    EXPECT_EQ(similarityCaption(same.similarity, QLocale::c()), "  Similarity: 100.0%  ");
    EXPECT_EQ(similarityCaption(0.875, QLocale(QLocale::German)), "  Similarity: 87,5%  ");
    QImage black(50, 40, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage white = black;
    white.fill(Qt::white);
    // Black against white is the largest possible difference: similarity 0 and a difference pixel
    // of 255.
    const ImageComparison opposite = compareImages(black, white);
    EXPECT_DOUBLE_EQ(opposite.similarity, 0.0);
    EXPECT_EQ(qGray(opposite.difference.pixel(3, 3)), 255);
}

TEST(ImageCompare, JpegResaveAgreesWithImageMagick) {
    QTemporaryDir dir;
    const QString png = dir.filePath("a.png");
    const QString jpg = dir.filePath("a.jpg");
    ASSERT_TRUE(gradient().save(png));
    // ImageMagick's convert and compare must be on the path. compare writes the MAE to standard
    // error as an absolute value followed by a normalised value in brackets. The regex takes the
    // bracketed fraction (0 to 1), so the dialog's similarity should be close to 1 − mae.
    ASSERT_EQ(QProcess::execute("convert", {png, "-quality", "85", jpg}), 0);
    QProcess compare;
    compare.start("compare", {"-metric", "MAE", png, jpg, "null:"});
    ASSERT_TRUE(compare.waitForFinished());
    const QString out = QString::fromUtf8(compare.readAllStandardError());
    const QRegularExpressionMatch m = QRegularExpression(R"(\(([0-9.e+-]+)\))").match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const double mae = m.captured(1).toDouble();

    TFormCompare form;
    form.reset();
    ASSERT_TRUE(form.loadImage(1, png));
    EXPECT_LT(form.similarity(), 0); // nothing compared with one picture
    ASSERT_TRUE(form.loadImage(2, jpg));
    EXPECT_NEAR(form.similarity(), 1.0 - mae, 0.002);
    EXPECT_GT(form.similarity(), 0.9);
    EXPECT_LT(form.similarity(), 1.0);
    // Tab 2 carries the similarity caption, and tab 1 carries the second picture's file name,
    // padded with two spaces like the caption.
    EXPECT_TRUE(form.pageControl()->tabText(2).startsWith("  Similarity: "));
    EXPECT_EQ(form.pageControl()->tabText(1), "  a.jpg  ");

    // After a new showing nothing is loaded: one picture compares nothing.
    form.reset();
    // Only slot 2 is filled, so slot 1 stays empty and no similarity is computed.
    ASSERT_TRUE(form.loadImage(2, jpg));
    EXPECT_LT(form.similarity(), 0);
    EXPECT_FALSE(form.imageLoaded(1));
}

} // namespace
