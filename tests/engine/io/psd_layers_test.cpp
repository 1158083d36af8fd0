// Photoshop layers: names, positions, opacity and visibility written and read back, checked
// with ImageMagick (which folds a layer's opacity into its alpha) and exiftool.
#include "io_test_support.h"

#include "engine/io/codec_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {
ImageLayer layer(QColor c, QPoint at, const char* name, int opacity, bool visible) {
    Bitmap b(40, 30, PixelFormat::Rgb24);
    b.fill(c);
    b.ensureAlpha(255);
    return ImageLayer{b, at, QString::fromLatin1(name), visible, opacity};
}

// exiftool's list of one Photoshop layer tag, as numbers or texts joined by spaces.
QString exiftoolLayerList(const QString& path, const char* tag) {
    const ToolResult r = runTool(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-n"), path});
    const QJsonArray values = QJsonDocument::fromJson(r.out).array().first().toObject().value(QLatin1String(tag)).toArray();
    QStringList out;
    for (const auto& v : values)
        out << (v.isDouble() ? QString::number(qRound(v.toDouble())) : v.toString());
    return out.join(u' ');
}
} // namespace

TEST(PsdLayers, OpacityAndVisibilitySurviveARoundTrip) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layers.psd"));
    DecodedImage image;
    image.bitmap = makeTestPicture(80, 60);
    image.layers.push_back(layer(Qt::red, QPoint(0, 0), "Base", 255, true));
    image.layers.push_back(layer(Qt::green, QPoint(10, 5), "Half", 128, true));
    image.layers.push_back(layer(Qt::blue, QPoint(30, 20), "Hidden", 200, false));
    ASSERT_TRUE(saveImage(path, image, FormatParams{}).ok());

    // ImageMagick: composite plus three layers; a layer's opacity shows as the alpha of its
    // opaque pixels.
    const ToolResult alpha = runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[fx:minima.a] "), path});
    const QList<QByteArray> minima = alpha.out.trimmed().split(' ');
    ASSERT_EQ(minima.size(), 4) << alpha.out.toStdString();
    EXPECT_NEAR(minima[1].toDouble(), 1.0, 0.01);
    EXPECT_NEAR(minima[2].toDouble(), 128 / 255.0, 0.01);
    EXPECT_NEAR(minima[3].toDouble(), 200 / 255.0, 0.01);
    if (haveTool(QStringLiteral("exiftool"))) {
        EXPECT_EQ(exiftoolLayerList(path, "LayerNames"), QStringLiteral("Base Half Hidden"));
        EXPECT_EQ(exiftoolLayerList(path, "LayerOpacities"), QStringLiteral("100 50 78")); // percent
        EXPECT_EQ(exiftoolLayerList(path, "LayerVisible"), QStringLiteral("0 0 2"));      // flag bit of hidden
    }

    auto back = loadImage(path);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    ASSERT_EQ(back->layers.size(), 3u);
    const int opacity[] = {255, 128, 200};
    const bool visible[] = {true, true, false};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ImageLayer& l = back->layers[i];
        EXPECT_EQ(l.name, image.layers[i].name);
        EXPECT_EQ(l.position, image.layers[i].position);
        EXPECT_EQ(l.opacity, opacity[i]);
        EXPECT_EQ(l.visible, visible[i]);
        // The pixels keep their own alpha: the opacity is not folded into them.
        ASSERT_TRUE(l.bitmap.hasAlpha());
        EXPECT_EQ(l.bitmap.alphaView().row(15)[20], 255);
    }
}
