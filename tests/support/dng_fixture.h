#pragma once
// A small camera RAW file for tests: no RAW camera file ships in Debian, so a mosaic DNG is
// written with libtiff and developed through LibRaw like a real one.
#include <QString>

namespace kestrova::test {

// Writes a width × height RGGB Bayer DNG of a smooth colour gradient (12-bit values in 16-bit
// samples). False when the file cannot be written.
bool writeMosaicDng(const QString& path, int width, int height);

} // namespace kestrova::test
