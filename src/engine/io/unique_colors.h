#pragma once
// Number of distinct colours of a picture, as the image information shows it.
#include "engine/pixels/bitmap.h"

#include <cstdint>

namespace kestrova {

// Distinct colour values (alpha ignored). 16-bit samples are counted at full depth.
std::int64_t countUniqueColors(const Bitmap& bitmap);

} // namespace kestrova
