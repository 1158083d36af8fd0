#pragma once
// Automatic enhancement in three steps:
//  1. levels: each channel stretched from its own input points to 0..255, the points taken from
//     the channel's histogram clipping `clipPercent` of the pixels at each end (this also takes
//     out an overall colour cast); a channel whose clipped range is empty is left as it is;
//  2. contrast: an S curve through black, mid grey and white, v + a·(s(v) − v) with
//     s(v) = v²·(3 − 2v) and a = contrast / 100;
//  3. saturation: c' = L + (c − L)·(1 + saturation / 100) around the Rec. 601 luma L.
// Steps 1 and 2 are one lookup table per channel; step 3 runs per pixel. Formats: Gray8, Rgb24,
// Rgb32 and Rgb48 directly; Palette8, Cmyk32 and Bw1 through Rgb24 and back. Alpha is kept.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <array>

namespace kestrova {

struct AutoEnhanceParams {
    double clipPercent = 0.5; // 0..5
    int contrast = 15;        // 0..100
    int saturation = 15;      // 0..100
};
extern const std::array<ParamField<AutoEnhanceParams>, 3> kAutoEnhanceFields;
Bitmap autoEnhance(const Bitmap& source, const AutoEnhanceParams& p, const OperationHooks& hooks = {});

} // namespace kestrova
