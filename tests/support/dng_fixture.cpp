/*
 * Writes a synthetic single-image DNG: an uncompressed 16-bit one-sample colour filter array TIFF
 * with DNG tags, then fills it row by row with a Bayer mosaic of a gradient. Returns false if the
 * file cannot be opened or a row fails to write.
 */
#include "support/dng_fixture.h"

#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace kestrova::test {

bool writeMosaicDng(const QString& path, int width, int height) {
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!t)
        return false;
    const uint8_t dngVersion[4] = {1, 4, 0, 0};
    const uint16_t cfaDim[2] = {2, 2};
    // The codes 0, 1, 1, 2 stand for red, green, green, blue over the 2×2 repeat set by cfaDim,
    // matching the even/odd choice in the loop.
    const uint8_t cfaPattern[4] = {0, 1, 1, 2};
    const float colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float neutral[3] = {1, 1, 1};
    // The loop's largest value, r just under 3400, stays below this 12-bit white level.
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
            // Red grows left to right and green top to bottom; for width 100 and x 50, r is 400 +
            // 150000 / 100 = 1900.
            const int r = 400 + 3000 * x / width, g = 400 + 3000 * y / height, b = 1500;
            row[std::size_t(x)] = uint16_t(redRow ? (redCol ? r : g) : (redCol ? g : b));
        }
        // On failure the file is closed but the partly written file stays on disk.
        if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) {
            TIFFClose(t);
            return false;
        }
    }
    TIFFClose(t);
    return true;
}

} // namespace kestrova::test
