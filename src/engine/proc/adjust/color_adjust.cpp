/*
 * Defines the parameter tables and five colour adjustments. Each function first turns its integer
 * parameters into float constants. It then runs adjust::onNativeFormat and adjust::mapColours,
 * whose kernel receives three float rows of n samples and rewrites them in place. The temperature,
 * grey-scale and replacement kernels loop one sample at a time. The range and colourise kernels
 * handle kLanes samples per step with the adjust::simd helpers.
 */
#include "engine/proc/adjust/color_adjust.h"

#include "engine/proc/adjust/adjust_core.h"

#include <cmath>

#ifndef KTR
#define KTR(text) text
#endif

// Hot pixel loops: written for the vectoriser, which GCC runs at -O3.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace kestrova {

const std::array<ParamField<TempTintSatParams>, 3> kTempTintSatFields = {{
    {"temperature", KTR("Temperature"), &TempTintSatParams::temperature, -100, 100},
    {"tint", KTR("Tint"), &TempTintSatParams::tint, -100, 100},
    {"saturation", KTR("Saturation"), &TempTintSatParams::saturation, -100, 100},
}};

const std::array<ParamField<HslRangeParams>, 6> kHslRangeFields = {{
    {"rangeCenter", KTR("Range Center"), &HslRangeParams::rangeCenter, 0, 359},
    {"rangeWidth", KTR("Range Width"), &HslRangeParams::rangeWidth, 0, 180},
    {"fallOff", KTR("Fall-off"), &HslRangeParams::fallOff, 0, 180},
    {"hue", KTR("Hue"), &HslRangeParams::hue, -180, 180},
    {"saturation", KTR("Saturation"), &HslRangeParams::saturation, -100, 100},
    {"luminosity", KTR("Luminosity"), &HslRangeParams::luminosity, -100, 100},
}};

const std::array<ParamField<ColorizeParams>, 3> kColorizeFields = {{
    {"hue", KTR("Hue"), &ColorizeParams::hue, 0, 359},
    {"saturation", KTR("Saturation"), &ColorizeParams::saturation, 0, 100},
    {"lightness", KTR("Lightness"), &ColorizeParams::lightness, -100, 100},
}};

const std::array<ParamField<GrayScaleBalanceParams>, 3> kGrayScaleBalanceFields = {{
    {"red", KTR("Red"), &GrayScaleBalanceParams::red, -200, 300},
    {"green", KTR("Green"), &GrayScaleBalanceParams::green, -200, 300},
    {"blue", KTR("Blue"), &GrayScaleBalanceParams::blue, -200, 300},
}};

const std::array<ParamField<ReplaceColorParams>, 4> kReplaceColorFields = {{
    {"source", KTR("Source Color"), &ReplaceColorParams::source},
    {"target", KTR("Target Color"), &ReplaceColorParams::target},
    {"tolerance", KTR("Tolerance"), &ReplaceColorParams::tolerance, 0, 100},
    {"softness", KTR("Softness"), &ReplaceColorParams::softness, 0, 100},
}};

namespace {

// Weight of a distance d within [width, width + soft]: 1 inside, falling linearly to 0.
inline float rampWeight(float d, float width, float soft) {
    // Example: width 20, soft 10 and d 25 give 1 − 5/10 = 0.5; from d 30 on the weight is 0.
    if (d <= width)
        return 1.0f;
    // With no softness the edge is hard, and this return also keeps the division below from
    // dividing by zero.
    if (soft <= 0)
        return 0.0f;
    return std::max(0.0f, 1.0f - (d - width) / soft);
}

} // namespace

Bitmap tempTintSat(const Bitmap& source, const TempTintSatParams& p, const OperationHooks& hooks) {
    // Temperature 100 gives a red gain of 1.25 and a blue gain of 0.75; tint 100 gives a green
    // gain of 0.75, which leans towards magenta.
    const float gr = 1 + 0.25f * p.temperature / 100.0f;
    const float gg = 1 - 0.25f * p.tint / 100.0f;
    const float gb = 1 - 0.25f * p.temperature / 100.0f;
    // Saturation −100 makes s 0, so every channel becomes the luma l.
    const float s = 1 + p.saturation / 100.0f;
    return adjust::onNativeFormat(source, [&](const Bitmap& native) {
        return adjust::mapColours(
            native,
            [=](float* r, float* g, float* b, int n) {
                for (int i = 0; i < n; ++i) {
                    const float vr = r[i] * gr, vg = g[i] * gg, vb = b[i] * gb;
                    // The luma is taken after the gains, so saturation works around the brightness
                    // of the balanced colour.
                    const float l = adjust::kLumaR * vr + adjust::kLumaG * vg + adjust::kLumaB * vb;
                    r[i] = l + (vr - l) * s;
                    g[i] = l + (vg - l) * s;
                    b[i] = l + (vb - l) * s;
                }
            },
            hooks);
    });
}

Bitmap hslRange(const Bitmap& source, const HslRangeParams& p, const OperationHooks& hooks) {
    // Angles become fractions of a turn, matching the 0..1 hue that the kernel wraps with vfloor:
    // a centre of 90° becomes 0.25.
    const float center = p.rangeCenter / 360.0f;
    const float width = p.rangeWidth / 360.0f;
    const float soft = p.fallOff / 360.0f;
    // 180° is the largest distance one hue can be from another, so this width gives every pixel,
    // grey ones included, weight 1.
    const bool everyHue = p.rangeWidth >= 180;
    const float shift = p.hue / 360.0f;
    const float sat = p.saturation / 100.0f;
    const float lum = p.luminosity / 100.0f;
    return adjust::onNativeFormat(source, [&](const Bitmap& native) {
        return adjust::mapColours(
            native,
            [=](float* r, float* g, float* b, int n) {
                using namespace adjust::simd;
                // Constants as locals: stores through the float rows could otherwise alias the
                // closure's copies and force a reload every step.
                const vf vCenter = splat(center), vWidth = splat(width),
                         vInvSoft = splat(soft > 0 ? 1 / soft : 0);
                const vf vShift = splat(shift), vSat = splat(sat), vLum = splat(lum);
                const vf zero = splat(0), one = splat(1);
                // With no fall-off the reciprocal above is 0, and the step test below is used
                // instead of the ramp.
                const bool hard = soft <= 0;
                for (int i = 0; i < n; i += kLanes) {
                    vf h, s, l;
                    rgbToHsl(load(r + i), load(g + i), load(b + i), h, s, l);
                    // Takes the shorter way round the circle: hue 0.95 against centre 0.05 gives
                    // min(0.9, 0.1) = 0.1, that is 36°.
                    vf d = vabs(h - vCenter);
                    d = vmin(d, one - d);
                    // Weight: 1 within the range, linear over the fall-off; greys only for every hue.
                    vf w = one;
                    if (!everyHue) {
                        w = hard ? (d <= vWidth ? one : zero)
                                 : vmax(zero, vmin(one, one - (d - vWidth) * vInvSoft));
                        // A pixel with zero saturation has no hue of its own, so unless every hue
                        // is chosen it gets weight 0.
                        w = s > zero ? w : zero;
                    }
                    h += w * vShift;
                    // Wraps the shifted hue back into 0..1: 1.1 becomes 0.1 and −0.2 becomes 0.8.
                    h -= vfloor(h);
                    // Saturation is capped at 1; −100 at full weight takes it to 0.
                    s = vmin(one, s * (one + w * vSat));
                    const vf k = w * vLum;
                    // Positive k moves l towards 1 and negative k towards 0: l 0.4 with k 0.5
                    // gives 0.7, and with k −0.5 gives 0.2.
                    l = k >= zero ? l + (one - l) * k : l * (one + k);
                    vf vr, vg, vb;
                    hslToRgb(h, s, l, vr, vg, vb);
                    store(r + i, vr);
                    store(g + i, vg);
                    store(b + i, vb);
                }
            },
            hooks);
    });
}

Bitmap colorize(const Bitmap& source, const ColorizeParams& p, const OperationHooks& hooks) {
    const float hue = p.hue / 360.0f;
    const float sat = p.saturation / 100.0f;
    const float k = p.lightness / 100.0f;
    return adjust::onNativeFormat(source, [&](const Bitmap& native) {
        return adjust::mapColours(
            native,
            [=](float* r, float* g, float* b, int n) {
                using namespace adjust::simd;
                // l' = l·(1 − k) + k above zero, l·(1 + k) below: one multiply-add either way.
                const vf scale = splat(k >= 0 ? 1 - k : 1 + k), offset = splat(k >= 0 ? k : 0);
                const vf vHue = splat(hue), vSat = splat(sat), half = splat(0.5f);
                for (int i = 0; i < n; i += kLanes) {
                    const vf vr = load(r + i), vg = load(g + i), vb = load(b + i);
                    // Lightness 50 gives scale 0.5 and offset 0.5, so l 0.2 becomes 0.6; lightness
                    // −50 gives scale 0.5 and no offset, so 0.2 becomes 0.1.
                    const vf l = half * (vmax(vr, vmax(vg, vb)) + vmin(vr, vmin(vg, vb))) * scale + offset;
                    vf outR, outG, outB;
                    // Hue and saturation are the same for every pixel, so only l carries the
                    // picture.
                    hslToRgb(vHue, vSat, l, outR, outG, outB);
                    store(r + i, outR);
                    store(g + i, outG);
                    store(b + i, outB);
                }
            },
            hooks);
    });
}

Bitmap grayScaleBalance(const Bitmap& source, const GrayScaleBalanceParams& p, const OperationHooks& hooks) {
    // The weights are per cent over 100: the defaults 0.30, 0.59 and 0.11 sum to 1, so white stays
    // 1, and a negative weight subtracts its channel.
    const float wr = p.red / 100.0f, wg = p.green / 100.0f, wb = p.blue / 100.0f;
    return adjust::onNativeFormat(source, [&](const Bitmap& native) {
        return adjust::mapColours(
            native,
            [=](float* r, float* g, float* b, int n) {
                for (int i = 0; i < n; ++i) {
                    const float v = wr * r[i] + wg * g[i] + wb * b[i];
                    // All three rows take the same value, so the result is grey in every format.
                    r[i] = g[i] = b[i] = v;
                }
            },
            hooks);
    });
}

Bitmap replaceColor(const Bitmap& source, const ReplaceColorParams& p, const OperationHooks& hooks) {
    // Takes the QColor components as 0..1 floats, the same scale as the rows.
    const float sr = float(p.source.redF()), sg = float(p.source.greenF()), sb = float(p.source.blueF());
    const float dr = float(p.target.redF()) - sr, dg = float(p.target.greenF()) - sg,
                db = float(p.target.blueF()) - sb;
    // Distances in per cent of the black–white diagonal (√3 in normalised RGB).
    const float scale = 100.0f / std::sqrt(3.0f);
    // Tolerance and softness stay in per cent, the unit that d is scaled to.
    const float tol = float(p.tolerance), soft = float(p.softness);
    return adjust::onNativeFormat(source, [&](const Bitmap& native) {
        return adjust::mapColours(
            native,
            [=](float* r, float* g, float* b, int n) {
                for (int i = 0; i < n; ++i) {
                    const float er = r[i] - sr, eg = g[i] - sg, eb = b[i] - sb;
                    const float d = std::sqrt(er * er + eg * eg + eb * eb) * scale;
                    const float w = rampWeight(d, tol, soft);
                    // Adding w times the offset keeps each pixel's difference from the source
                    // colour: with full weight, a pixel 0.1 darker in red than the source ends 0.1
                    // below the target in red.
                    r[i] += w * dr;
                    g[i] += w * dg;
                    b[i] += w * db;
                }
            },
            hooks);
    });
}

} // namespace kestrova
