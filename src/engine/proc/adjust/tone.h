#pragma once
// Tone adjustments that map each channel on its own: brightness / contrast / exposure, and the
// R, G, B offsets of the colour balance. Both run as lookup tables (65536 entries for Rgb48).
// Formats: Gray8, Rgb24, Rgb32 and Rgb48 directly; Palette8, Cmyk32 and Bw1 through Rgb24 and
// back. Alpha is kept as it was; a cancelled run returns a null Bitmap.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <array>

namespace kestrova {

// On normalised values v (0..1), per channel, in this order:
//   exposure:   in linear light, lin(v) · 2^exposure, back to sRGB (clipped at white);
//   brightness: v + brightness / 200 (±100 moves by half the range);
//   contrast:   (v − ½) · tan((contrast / 100 + 1) · π/4) + ½ (−100 gives flat grey, 0 nothing,
//               100 a threshold at mid grey).
struct BrightnessContrastExposureParams {
    int brightness = 0;  // −100..100
    int contrast = 0;    // −100..100
    double exposure = 0; // stops, −5..5
};
extern const std::array<ParamField<BrightnessContrastExposureParams>, 3> kBrightnessContrastExposureFields;
Bitmap brightnessContrastExposure(const Bitmap& source, const BrightnessContrastExposureParams& p,
                                  const OperationHooks& hooks = {});
// The tone function itself (v, result in 0..1): what the tables hold.
double brightnessContrastExposureTone(const BrightnessContrastExposureParams& p, double v);

// Adds an offset to each channel, in 8-bit levels (×257 on 16-bit samples), clipped.
struct RgbBalanceParams {
    int red = 0; // −255..255
    int green = 0;
    int blue = 0;
};
extern const std::array<ParamField<RgbBalanceParams>, 3> kRgbBalanceFields;
Bitmap rgbBalance(const Bitmap& source, const RgbBalanceParams& p, const OperationHooks& hooks = {});

} // namespace kestrova
