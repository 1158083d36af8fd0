#pragma once
// Small hand-made files for the tests of hostile and damaged input: headers that declare far more
// than the file holds, and layouts (a TIFF directory before its strips) that keep a file readable
// when its end is cut off. Also written as fuzz seeds.
#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

namespace kestrova::test {

// A GIF89a with a two-colour table, a canvas of canvasW x canvasH and one frame of
// frameW x frameH whose data is one pixel of colour 1 (so the frame needs far more data than
// it has when it is large).
QByteArray craftedGif(int canvasW, int canvasH, int frameW, int frameH);

// A PNG declaring width x height 8-bit RGB with one row of real data.
QByteArray craftedPng(std::uint32_t width, std::uint32_t height);

// A little-endian TIFF with its directory right after the header, then `strips` (raw bytes as
// stored). samplesPerPixel 3, 8 bits, RGB; compression as given (1 = none, 5 = LZW, ...).
QByteArray craftedTiff(std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                       std::uint32_t rowsPerStrip, const std::vector<QByteArray>& strips,
                       std::uint16_t bitsPerSample = 8, std::uint16_t samplesPerPixel = 3);
// The uncompressed strips of a width x height RGB picture with rowsPerStrip rows each:
// R = x * 4, G = y * 4, B = 200.
std::vector<QByteArray> rgbStrips(int width, int height, int rowsPerStrip);

// file with the width and height of its first SOF segment replaced.
QByteArray withJpegSize(QByteArray file, int width, int height);

// The resident memory, in MB, that fn adds at its peak, run in a child process forked from this
// one; -1 when it cannot be measured.
double peakExtraMegabytes(const std::function<void()>& fn);

} // namespace kestrova::test
