#pragma once
// Pixel formats of image layers and decoded files. Colour samples are stored in memory in the
// order their name gives (Rgb24: R, G, B), so a Bitmap is viewed by QImage and OpenCV without a
// copy. Transparency never lives inside the colour samples: it is the Bitmap's separate 8-bit
// alpha plane (Rgb32's fourth byte is padding).
#include <cstdint>

namespace kestrova {

enum class PixelFormat : std::uint8_t {
    None = 0,
    Bw1,      // 1 bit per pixel, MSB first, 1 = white
    Gray8,    // 8-bit grey
    Palette8, // 8-bit index into a 256-entry RGB palette
    Rgb24,    // R, G, B
    Rgb32,    // R, G, B, X (X unused, kept 255)
    Cmyk32,   // C, M, Y, K, 0 = no ink
    Rgb48,    // R, G, B as 16-bit native-endian samples
};

// Bits one pixel takes in memory.
constexpr int bitsPerPixel(PixelFormat f) {
    switch (f) {
    case PixelFormat::Bw1: return 1;
    case PixelFormat::Gray8:
    case PixelFormat::Palette8: return 8;
    case PixelFormat::Rgb24: return 24;
    case PixelFormat::Rgb32:
    case PixelFormat::Cmyk32: return 32;
    case PixelFormat::Rgb48: return 48;
    case PixelFormat::None: return 0;
    }
    return 0;
}

// Samples per pixel and bits per sample, as image files and the status bar describe depth.
constexpr int samplesPerPixel(PixelFormat f) {
    switch (f) {
    case PixelFormat::Bw1:
    case PixelFormat::Gray8:
    case PixelFormat::Palette8: return 1;
    case PixelFormat::Rgb24:
    case PixelFormat::Rgb32:
    case PixelFormat::Rgb48: return 3;
    case PixelFormat::Cmyk32: return 4;
    case PixelFormat::None: return 0;
    }
    return 0;
}

constexpr int bitsPerSample(PixelFormat f) {
    switch (f) {
    case PixelFormat::Bw1: return 1;
    case PixelFormat::Rgb48: return 16;
    case PixelFormat::None: return 0;
    default: return 8;
    }
}

} // namespace kestrova
