#include "engine/io/decode_target.h"

namespace kestrova {

// Bitmap's unset allocation already asks for large pages; these name what decoders do with it.
Bitmap decodeTarget(int width, int height, PixelFormat format) {
    return Bitmap(width, height, format, Bitmap::Uninitialized{});
}

void addDecodeAlpha(Bitmap& bitmap) {
    bitmap.ensureAlpha(Bitmap::Uninitialized{});
}

} // namespace kestrova
