// Camera RAW: a small mosaic DNG made here with libtiff is developed through LibRaw.
#include "engine/io/codec_registry.h"
#include "engine/io/raw/raw_codec.h"
#include "io_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/dng_fixture.h"

using namespace kestrova;
using namespace kestrova::test;

// A 128 × 96 mosaic is developed at full size, then at half size, and finally read for camera info
// with the half-size options; all three steps read the same file.
TEST(Raw, SynthesisedDngDevelopsAtFullAndHalfSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mosaic.DNG")); // upper case: extension test ignores case
    ASSERT_TRUE(writeMosaicDng(path, 128, 96));
    ASSERT_TRUE(isRawFileName(path));

    LoadOptions full;
    auto developed = loadImage(path, full);
    ASSERT_TRUE(developed.ok()) << developed.error().toStdString();
    EXPECT_EQ(developed->formatId, QStringLiteral("raw"));
    EXPECT_EQ(developed->bitmap.size(), QSize(128, 96));
    // Red grows to the right, green downwards, as in the mosaic.
    const std::uint8_t* left = developed->bitmap.constRow(48) + 10 * 3;
    const std::uint8_t* right = developed->bitmap.constRow(48) + 117 * 3;
    // The uint8_t value is promoted to int before 30 is added, so the sum cannot wrap. Red must
    // rise by more than 30 from left to right.
    EXPECT_GT(right[0], left[0] + 30);

    LoadOptions half;
    // Half size halves each side, so 128 × 96 becomes 64 × 48.
    half.raw.outputSize = RawOutputSize::HalfSize;
    auto small = loadImage(path, half);
    ASSERT_TRUE(small.ok()) << small.error().toStdString();
    EXPECT_EQ(small->bitmap.size(), QSize(64, 48));

    // LibRaw's own tool agrees on the size.
    if (haveTool(QStringLiteral("raw-identify"))) {
        const ToolResult r = runTool(QStringLiteral("raw-identify"), {QStringLiteral("-v"), path});
        // The test accepts either label followed by the full 128 × 96 size.
        EXPECT_TRUE(r.out.contains("Output size:  128 x 96") || r.out.contains("Image size:  128 x 96")) << r.out.toStdString();
    }

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The camera info is read from the bytes in memory, not from the path. It is given the
    // half-size options, so the width and height it reports are the developed 64 × 48, not the 128
    // × 96 mosaic.
    auto info = readRawCameraInfo(ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())), half.raw);
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(info->camera.contains(QStringLiteral("Kestrova")));
    EXPECT_EQ(QSize(info->width, info->height), QSize(64, 48));
}

// Five interpolations times six colour spaces gives 30 developments. Each one also varies the
// highlight mode, auto brightness and gamma.
TEST(Raw, EverySettingCombinationDevelops) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.dng"));
    ASSERT_TRUE(writeMosaicDng(path, 64, 48));
    for (int interpolation = 0; interpolation <= 4; ++interpolation)
        for (int space = 0; space <= 5; ++space) {
            LoadOptions o;
            o.raw.interpolation = RawInterpolation(interpolation);
            o.raw.colorSpace = RawColorSpace(space);
            // interpolation + space stays between 0 and 9, so the modulo never wraps here.
            o.raw.highlightMode = (interpolation + space) % 10;
            // Odd colour spaces turn auto brightness on.
            o.raw.autoBrightness = space % 2;
            // Gamma runs from 10 when interpolation is 0 down to 2 when it is 4, since 100 / 50 =
            // 2.
            o.raw.gamma = 100.0 / (10 + 10 * interpolation);
            auto r = loadImage(path, o);
            // The first failing combination stops the test, and the message names it as
            // interpolation/space.
            ASSERT_TRUE(r.ok()) << interpolation << "/" << space << ": " << r.error().toStdString();
            EXPECT_EQ(r->bitmap.size(), QSize(64, 48));
        }
}

// The mosaic file carries no embedded JPEG. Asking for one must fail with an error that starts
// with the path and mentions "embedded".
TEST(Raw, NoEmbeddedPictureIsAClearError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.dng"));
    ASSERT_TRUE(writeMosaicDng(path, 64, 48));
    LoadOptions o;
    o.raw.outputSize = RawOutputSize::EmbeddedJpeg;
    auto r = loadImage(path, o);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().startsWith(path));
    EXPECT_TRUE(r.error().contains(QStringLiteral("embedded")));
}
