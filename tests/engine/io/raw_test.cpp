// Camera RAW: a small mosaic DNG made here with libtiff is developed through LibRaw.
#include "engine/io/codec_registry.h"
#include "engine/io/raw/raw_codec.h"
#include "io_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tiffio.h>

#include <vector>

using namespace kestrova;
using namespace kestrova::test;

namespace {
// Writes a width × height RGGB Bayer DNG of a smooth colour gradient (16-bit samples).
bool writeMosaicDng(const QString& path, int width, int height) {
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!t)
        return false;
    const uint8_t dngVersion[4] = {1, 4, 0, 0};
    const uint16_t cfaDim[2] = {2, 2};
    const uint8_t cfaPattern[4] = {0, 1, 1, 2};
    const float colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float neutral[3] = {1, 1, 1};
    const uint32_t white = 4095;
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 32803); // colour filter array
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_MAKE, "Kestrova");
    TIFFSetField(t, TIFFTAG_MODEL, "Synthetic Mosaic");
    TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, cfaDim);
    TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, cfaPattern);
    TIFFSetField(t, TIFFTAG_DNGVERSION, dngVersion);
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Kestrova Synthetic Mosaic");
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, colorMatrix);
    TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<uint16_t> row(static_cast<std::size_t>(width), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool redRow = y % 2 == 0, redCol = x % 2 == 0;
            const int r = 400 + 3000 * x / width, g = 400 + 3000 * y / height, b = 1500;
            row[std::size_t(x)] = uint16_t(redRow ? (redCol ? r : g) : (redCol ? g : b));
        }
        if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) {
            TIFFClose(t);
            return false;
        }
    }
    TIFFClose(t);
    return true;
}
} // namespace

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
    EXPECT_GT(right[0], left[0] + 30);

    LoadOptions half;
    half.raw.outputSize = RawOutputSize::HalfSize;
    auto small = loadImage(path, half);
    ASSERT_TRUE(small.ok()) << small.error().toStdString();
    EXPECT_EQ(small->bitmap.size(), QSize(64, 48));

    // LibRaw's own tool agrees on the size.
    if (haveTool(QStringLiteral("raw-identify"))) {
        const ToolResult r = runTool(QStringLiteral("raw-identify"), {QStringLiteral("-v"), path});
        EXPECT_TRUE(r.out.contains("Output size:  128 x 96") || r.out.contains("Image size:  128 x 96")) << r.out.toStdString();
    }

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    auto info = readRawCameraInfo(ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())), half.raw);
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(info->camera.contains(QStringLiteral("Kestrova")));
    EXPECT_EQ(QSize(info->width, info->height), QSize(64, 48));
}

TEST(Raw, EverySettingCombinationDevelops) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.dng"));
    ASSERT_TRUE(writeMosaicDng(path, 64, 48));
    for (int interpolation = 0; interpolation <= 4; ++interpolation)
        for (int space = 0; space <= 5; ++space) {
            LoadOptions o;
            o.raw.interpolation = RawInterpolation(interpolation);
            o.raw.colorSpace = RawColorSpace(space);
            o.raw.highlightMode = (interpolation + space) % 10;
            o.raw.autoBrightness = space % 2;
            o.raw.gamma = 100.0 / (10 + 10 * interpolation);
            auto r = loadImage(path, o);
            ASSERT_TRUE(r.ok()) << interpolation << "/" << space << ": " << r.error().toStdString();
            EXPECT_EQ(r->bitmap.size(), QSize(64, 48));
        }
}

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
