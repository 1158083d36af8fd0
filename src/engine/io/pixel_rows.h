#pragma once
// Row conversions that encoders and decoders share: any PixelFormat to 8-bit RGB/RGBA/grey and
// back, one row at a time, so no codec needs a whole converted copy of a large picture.
#include "engine/pixels/bitmap.h"

#include <cstdint>

namespace kestrova {

// Writes width × 3 bytes of R, G, B for row y of bitmap (16-bit samples are scaled to 8 bits,
// CMYK is converted naively, palettes are looked up).
void rowToRgb(const Bitmap& bitmap, int y, std::uint8_t* out);
// Writes width × 4 bytes of R, G, B, A (A from the alpha plane, 255 without one).
void rowToRgba(const Bitmap& bitmap, int y, std::uint8_t* out);
// Writes width bytes of grey (Rec. 601 luma for colour formats).
void rowToGray(const Bitmap& bitmap, int y, std::uint8_t* out);

// Rgb24 bitmap plus alpha plane from interleaved RGBA rows; null when the size is not allowed.
Bitmap bitmapFromRgba(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride,
                      bool keepAlpha);

// True when every pixel of a colour bitmap has R = G = B (palettes: every used entry grey).
bool isGrayscale(const Bitmap& bitmap);

// Turns bitmap (and its alpha) by an EXIF orientation value 1..8 so it shows upright.
Bitmap applyExifOrientation(const Bitmap& bitmap, int orientation);

} // namespace kestrova
