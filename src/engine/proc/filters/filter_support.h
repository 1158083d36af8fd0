#pragma once
// What the filter operations share: the formats their kernels read, the alpha plane carried over,
// progress split over several passes, and the run-time choice of kernels.
//
// The kernels read Gray8, Rgb24, Rgb32 (four interleaved samples, the unused one restored to 255
// afterwards) and Rgb48 (16-bit samples, processed at 16 bits). Palette8, Cmyk32 and Bw1 are
// filtered as Rgb24 and converted back to their own format afterwards (Palette8 through a new
// palette, Bw1 by thresholding), so those formats may lose colours.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"

#include <functional>

namespace kestrova::filters {

// Samples per pixel of a format the kernels read (Gray8 1, Rgb24 3, Rgb32 4, Rgb48 3).
int channelsOf(PixelFormat format);
inline bool isWide(PixelFormat format) { return format == PixelFormat::Rgb48; }
inline bool isKernelFormat(PixelFormat format) {
    return format == PixelFormat::Gray8 || format == PixelFormat::Rgb24 || format == PixelFormat::Rgb32 ||
           format == PixelFormat::Rgb48;
}

// Runs `fn` on `source` in a format the kernels read and returns its result in source's format,
// with source's alpha plane. `fn` returns a Bitmap of the format it was given (its alpha plane is
// replaced), or a null Bitmap when cancelled, which is passed on.
Bitmap runOnKernelFormat(const Bitmap& source, const std::function<Bitmap(const Bitmap&)>& fn);

// A new Bitmap of source's size and format, samples unset, no alpha plane.
Bitmap sameShape(const Bitmap& source);

// Sets the unused fourth sample of Rgb32 pixels back to 255.
void restoreRgb32Padding(Bitmap& bitmap);

// Hooks for one pass of several: its progress 0..100 maps onto [from, to] of the whole.
OperationHooks phaseHooks(const OperationHooks& hooks, int from, int to);

} // namespace kestrova::filters
