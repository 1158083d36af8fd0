// Restricting an operation's result to the selection.
#include "engine/document/selection.h"

#include <cstring>

namespace kestrova {

namespace {
// Rounded blend from a (t = 0) to b (t = 255). For example, mix(0, 255, 128) = (32640 + 127) / 255
// = 128.
inline std::uint8_t mix(int a, int b, int t) { return std::uint8_t((a * (255 - t) + b * t + 127) / 255); }
} // namespace

Bitmap restrictToSelection(const Bitmap& original, const Bitmap& result, const Selection& selection, QPoint offset) {
    if (selection.isNull() || selection.isEmpty())
        return result;
    if (original.isNull() || result.isNull() || original.size() != result.size() || original.format() != result.format())
        return original;
    const PixelFormat f = original.format();
    if (f == PixelFormat::Bw1 || f == PixelFormat::Palette8 || f == PixelFormat::None)
        return original; // no blend of indexes: callers convert these first
    // out starts as a copy of result, so fully selected pixels (t = 255) can simply be skipped.
    Bitmap out = result;
    const bool alpha = original.hasAlpha() || result.hasAlpha();
    if (alpha)
        out.ensureAlpha();
    const int w = original.width(), h = original.height();
    const int bytesPerPixel = bitsPerPixel(f) / 8;
    // Rgb48 blends three 16-bit samples instead of bytes. 65535 × 255 still fits in an int.
    const bool wide = f == PixelFormat::Rgb48;
    const ConstPlaneView ao = original.alphaView();
    const ConstPlaneView ar = result.alphaView();
    PlaneView aout = out.alphaView();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* o = original.constRow(y);
        std::uint8_t* d = out.row(y);
        for (int x = 0; x < w; ++x) {
            // Pixels that fall outside the selection's canvas read 0 and go back to the original.
            const int t = selection.valueAt(x + offset.x(), y + offset.y());
            if (t == 255)
                continue;
            if (wide) {
                auto* dd = reinterpret_cast<std::uint16_t*>(d) + 3 * x;
                const auto* oo = reinterpret_cast<const std::uint16_t*>(o) + 3 * x;
                for (int c = 0; c < 3; ++c)
                    dd[c] = std::uint16_t((oo[c] * (255 - t) + dd[c] * t + 127) / 255);
            } else {
                for (int c = 0; c < bytesPerPixel; ++c)
                    d[x * bytesPerPixel + c] = mix(o[x * bytesPerPixel + c], d[x * bytesPerPixel + c], t);
            }
            if (alpha) {
                // A missing alpha plane counts as opaque, so one side with alpha still blends
                // against 255.
                const int a0 = ao.isNull() ? 255 : ao.row(y)[x];
                const int a1 = ar.isNull() ? 255 : ar.row(y)[x];
                aout.row(y)[x] = mix(a0, a1, t);
            }
        }
    }
    return out;
}

} // namespace kestrova
