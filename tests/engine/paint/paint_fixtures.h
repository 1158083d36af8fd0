#pragma once
// Fixtures the painting tests share.
#include "engine/pixels/bitmap.h"

#include <cstdint>
#include <random>

namespace kestrova::test {

// A bitmap of random samples (every byte of the colour rows), with a random alpha plane of
// 64..255 when `alpha` is set: no two neighbours alike, so a misplaced pixel shows.
inline Bitmap noise(int w, int h, PixelFormat format, unsigned seed, bool alpha = false) {
    Bitmap b(w, h, format);
    std::mt19937 rng(seed);
    const int bytes = w * bitsPerPixel(format) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < bytes; ++x)
            b.row(y)[x] = std::uint8_t(rng());
    if (alpha) {
        b.ensureAlpha();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.alphaView().row(y)[x] = std::uint8_t(64 + rng() % 192);
    }
    return b;
}

} // namespace kestrova::test
