// Camera photos that no one here made (Debian's goexif samples): they load, their sizes agree
// with ImageMagick and their EXIF with exiftool; the damaged samples fail cleanly.
#include "debian_fixture.h"
#include "engine/io/codec_registry.h"
#include "engine/io/metadata/exif_fields.h"
#include "io_test_support.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

TEST(RealPhotos, CameraJpegsLoadWithTheirSizeAndExif) {
    const DebianPackage pkg = fetchGoexifSamples();
    if (!pkg.ok())
        GTEST_SKIP() << "camera samples not available: " << pkg.error.toStdString();
    const QDir samples(pkg.path(QLatin1String(kGoexifFolder) + QStringLiteral("/samples")));
    const QStringList files = samples.entryList({QStringLiteral("*.jpg")});
    ASSERT_GE(files.size(), 10);
    int withMake = 0, decoded = 0;
    for (const QString& name : files) {
        const QString path = samples.filePath(name);
        auto img = loadImage(path);
        // Most samples are EXIF headers whose picture was cut off: where ImageMagick decodes a
        // picture, we must too; elsewhere we give an error naming the file.
        const ToolResult id = runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), path + QStringLiteral("[0]")});
        if (id.exitCode != 0 || id.out.startsWith("0 ")) {
            if (!img.ok())
                EXPECT_TRUE(img.error().startsWith(path));
            continue;
        }
        ASSERT_TRUE(img.ok()) << img.error().toStdString();
        ++decoded;
        EXPECT_EQ(QStringLiteral("%1 %2").arg(img->originalSize.width()).arg(img->originalSize.height()), QString::fromLatin1(id.out)) << name.toStdString();
        const QString make = exiftoolValue(path, QStringLiteral("EXIF:Make")).trimmed();
        if (!make.isEmpty()) {
            ++withMake;
            EXPECT_EQ(exifRows(img->metadata)[1].value, make) << name.toStdString();
        }
    }
    EXPECT_GE(decoded, 10);
    EXPECT_GE(withMake, 1);
}

TEST(RealPhotos, DamagedExifSamplesNeverCrash) {
    const DebianPackage pkg = fetchGoexifSamples();
    if (!pkg.ok())
        GTEST_SKIP() << "camera samples not available: " << pkg.error.toStdString();
    const QDir corrupt(pkg.path(QLatin1String(kGoexifFolder) + QStringLiteral("/corrupt")));
    for (const QString& name : corrupt.entryList({QStringLiteral("*.jpg")})) {
        auto img = loadImage(corrupt.filePath(name));
        if (!img.ok())
            EXPECT_TRUE(img.error().startsWith(corrupt.filePath(name)));
        (void)exifRows(img.ok() ? img->metadata : ImageMetadata{});
    }
}
