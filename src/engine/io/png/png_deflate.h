#pragma once
// The PNG encoder proper (libpng), shared by the PNG codec and the layer-less formats built on it.
#include "engine/io/decoded_image.h"
#include "engine/io/io_result.h"

#include <QByteArray>

namespace kestrova {

// Non-interlaced pictures go through the parallel encoder (png_parallel.cpp); interlaced ones
// through libpng.
IoResult<QByteArray> writePng(const DecodedImage& image, int compressionLevel, bool interlaced);
IoResult<QByteArray> writePngWithLibpng(const DecodedImage& image, int compressionLevel, bool interlaced);
IoResult<QByteArray> writePngParallel(const DecodedImage& image, int compressionLevel);

} // namespace kestrova
