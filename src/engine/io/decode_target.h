#pragma once
// The bitmap a decoder writes into: allocated without clearing, since the decoder writes every
// sample (Bitmap backs large unset allocations with 2 MB pages where the system offers them).
#include "engine/pixels/bitmap.h"

namespace kestrova {

// Null Bitmap when the size is not allowed or memory is short. The caller writes every sample
// byte (Rgb32's unused byte included).
Bitmap decodeTarget(int width, int height, PixelFormat format);

// The alpha plane of bitmap created unset, with the same page advice; the caller writes it all.
void addDecodeAlpha(Bitmap& bitmap);

} // namespace kestrova
