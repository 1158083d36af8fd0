// Large pictures are encoded in bands on several cores and joined at restart markers: the file
// must decode, in an independent decoder, to exactly what libjpeg's own one-pass encoder gives.
#include "io_test_support.h"

#include "engine/io/codec_registry.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

TEST(JpegEncode, BandedFileDecodesLikeAOnePassEncoding) {
    QTemporaryDir dir;
    const Bitmap picture = makeTestPicture(2000, 1203); // 2.4 MP, height not a multiple of 16
    const QString ppm = dir.filePath("p.ppm");
    ASSERT_TRUE(QImage(picture.toQImage()).convertToFormat(QImage::Format_RGB888).save(ppm, "PPM"));
    struct Case {
        const char* subsampling;
        const char* cjpegSample;
    };
    for (const Case c : {Case{"4:2:0", "2x2"}, Case{"4:4:4", "1x1"}}) {
        SCOPED_TRACE(c.subsampling);
        DecodedImage doc;
        doc.bitmap = picture;
        FormatParams params;
        params.set(QStringLiteral("jpeg.quality"), 90);
        params.set(QStringLiteral("jpeg.subsampling"), QString::fromLatin1(c.subsampling));
        auto bytes = encodeImage(QStringLiteral("jpeg"), doc, params);
        ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
        const QString ours = dir.filePath("ours.jpg");
        QFile f(ours);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*bytes);
        f.close();
        const QString reference = dir.filePath("reference.jpg");
        ASSERT_EQ(runTool("cjpeg", {"-quality", "90", "-sample", c.cjpegSample, "-outfile", reference, ppm}).exitCode, 0);
        const QString oursPpm = dir.filePath("ours.ppm"), referencePpm = dir.filePath("reference.ppm");
        ASSERT_EQ(runTool("djpeg", {"-outfile", oursPpm, ours}).exitCode, 0);
        ASSERT_EQ(runTool("djpeg", {"-outfile", referencePpm, reference}).exitCode, 0);
        QFile a(oursPpm), b(referencePpm);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_TRUE(a.readAll() == b.readAll()) << "decoded pixels differ from a one-pass encoding";
        // And ImageMagick reads it as one picture of the full size.
        const Bitmap magick = decodeWithImageMagick(ours);
        EXPECT_EQ(magick.size(), picture.size());
    }
}
