#pragma once
// The PNG encoder proper (libpng), shared by the PNG codec and the layer-less formats built on it.
#include "engine/io/decoded_image.h"
#include "engine/io/io_result.h"

#include <QByteArray>

namespace kestrova {

IoResult<QByteArray> writePng(const DecodedImage& image, int compressionLevel, bool interlaced);

} // namespace kestrova
