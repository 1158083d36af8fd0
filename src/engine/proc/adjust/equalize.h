#pragma once
// Histogram equalisation: levels spread so that the cumulative histogram becomes a straight line
// (level v maps to round((C(v) − C(first)) / (N − C(first)) · top), C the cumulative count, first
// the lowest level present, N the pixel count; a one-level picture stays as it is).
//
// On the luminance (the default), the Rec. 601 luma Y of each pixel is equalised and its change
// added to R, G and B alike, which keeps the chroma (Cb, Cr) of the pixel; per channel, R, G and
// B are equalised each on its own histogram. 16-bit samples use 65536 levels. Formats: Gray8,
// Rgb24, Rgb32 and Rgb48 directly; Palette8, Cmyk32 and Bw1 through Rgb24 and back. Alpha is
// kept; every pixel counts, whatever its alpha.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kestrova {

struct EqualizeParams {
    bool perChannel = false;
};
extern const std::array<ParamField<EqualizeParams>, 1> kEqualizeFields;
Bitmap equalize(const Bitmap& source, const EqualizeParams& p, const OperationHooks& hooks = {});

// The equalisation table of a histogram (its size is the number of levels).
std::vector<int> equalizationTable(const std::vector<std::int64_t>& histogram);

} // namespace kestrova
