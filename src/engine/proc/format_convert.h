#pragma once
// Conversions that operations use to bring a Bitmap into a form their kernels read: 8-bit samples
// with 1, 3 or 4 channels. The alpha plane is kept (shared, not copied).
#include "engine/pixels/bitmap.h"

namespace kestrova {

// True when the kernels read the format directly (Gray8, Rgb24, Rgb32).
bool isDirect8Bit(PixelFormat format);

// Rgb24 copy of any Bitmap (palette looked up, Bw1 expanded, CMYK inverted, Rgb48 narrowed);
// returns the Bitmap itself for Rgb24. Alpha plane kept.
Bitmap toRgb24(const Bitmap& source);

// A Bitmap whose format the 8-bit kernels read directly: Gray8, Rgb24 and Rgb32 unchanged, Bw1
// to Gray8, everything else to Rgb24.
Bitmap toDirect8Bit(const Bitmap& source);

} // namespace kestrova
