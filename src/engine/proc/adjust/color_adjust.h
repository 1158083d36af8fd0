#pragma once
// Colour adjustments computed per pixel in floats: temperature / tint / saturation, hue /
// saturation / luminosity within a hue range, colourisation, grey-scale balance and colour
// replacement. Formats: Gray8, Rgb24, Rgb32 and Rgb48 directly (16-bit samples at 16 bits);
// Palette8, Cmyk32 and Bw1 through Rgb24 and back. A Gray8 picture is adjusted as the RGB grey
// it shows and keeps the grey of the result. Alpha is kept as it was; a cancelled run returns a
// null Bitmap.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <array>

namespace kestrova {

// White balance gains, then saturation around the Rec. 601 luma L:
//   R·(1 + 0.25·t), G·(1 − 0.25·n), B·(1 − 0.25·t) with t = temperature/100, n = tint/100
//   (warm is positive, magenta is positive), then c' = L + (c − L)·(1 + saturation/100).
// The whole is one linear map of R, G, B, clipped at the end.
struct TempTintSatParams {
    int temperature = 0; // −100..100
    int tint = 0;        // −100..100
    int saturation = 0;  // −100..100 (−100: grey)
};
extern const std::array<ParamField<TempTintSatParams>, 3> kTempTintSatFields;
Bitmap tempTintSat(const Bitmap& source, const TempTintSatParams& p, const OperationHooks& hooks = {});

// Hue, saturation and luminosity changed for the colours whose hue lies within a range. In the
// HSL model, with d the angular distance of a pixel's hue from rangeCenter:
//   weight w = 1 for d ≤ rangeWidth, falling linearly to 0 at rangeWidth + fallOff;
//   hue' = hue + w·hue, saturation' = s·(1 + w·saturation/100),
//   lightness' = l + (1 − l)·k for k = w·luminosity/100 ≥ 0, l·(1 + k) below.
// Grey pixels have no hue: only a range of 180° (every hue) reaches them.
struct HslRangeParams {
    int rangeCenter = 0; // degrees, 0..359 (0 red, 120 green, 240 blue)
    int rangeWidth = 30; // degrees either side, 0..180
    int fallOff = 30;    // degrees, 0..180
    int hue = 0;         // degrees, −180..180
    int saturation = 0;  // −100..100
    int luminosity = 0;  // −100..100
};
extern const std::array<ParamField<HslRangeParams>, 6> kHslRangeFields;
Bitmap hslRange(const Bitmap& source, const HslRangeParams& p, const OperationHooks& hooks = {});

// Every pixel takes the given hue and saturation and keeps its HSL lightness l (max + min) / 2,
// moved by `lightness`: l + (1 − l)·k for k = lightness/100 ≥ 0, l·(1 + k) below.
struct ColorizeParams {
    int hue = 30;        // degrees, 0..359
    int saturation = 50; // 0..100
    int lightness = 0;   // −100..100
};
extern const std::array<ParamField<ColorizeParams>, 3> kColorizeFields;
Bitmap colorize(const Bitmap& source, const ColorizeParams& p, const OperationHooks& hooks = {});

// Grey = (red·R + green·G + blue·B) / 100, clipped, written to all three channels. The weights are
// not normalised: a sum above 100 brightens.
struct GrayScaleBalanceParams {
    int red = 30; // per cent, −200..300
    int green = 59;
    int blue = 11;
};
extern const std::array<ParamField<GrayScaleBalanceParams>, 3> kGrayScaleBalanceFields;
Bitmap grayScaleBalance(const Bitmap& source, const GrayScaleBalanceParams& p,
                        const OperationHooks& hooks = {});

// Colours near `source` move by (target − source): the source colour becomes the target and the
// shading around it is kept. The distance is the Euclidean RGB distance in per cent of black to
// white; weight 1 up to `tolerance`, falling linearly to 0 at tolerance + softness.
struct ReplaceColorParams {
    QColor source = QColor(255, 0, 0);
    QColor target = QColor(0, 0, 255);
    int tolerance = 20; // per cent, 0..100
    int softness = 10;  // per cent, 0..100
};
extern const std::array<ParamField<ReplaceColorParams>, 4> kReplaceColorFields;
Bitmap replaceColor(const Bitmap& source, const ReplaceColorParams& p, const OperationHooks& hooks = {});

} // namespace kestrova
