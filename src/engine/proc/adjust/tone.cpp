/*
 * Brightness, contrast and exposure, and the R, G, B balance offsets, as per-channel tone
 * functions. Each one is turned into lookup tables by adjust::makeLuts on the native-format
 * picture and applied by adjust::applyLuts.
 */
#include "engine/proc/adjust/tone.h"

#include "engine/proc/adjust/adjust_core.h"

#include <cmath>

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

const std::array<ParamField<BrightnessContrastExposureParams>, 3> kBrightnessContrastExposureFields = {{
    {"brightness", KTR("Brightness"), &BrightnessContrastExposureParams::brightness, -100, 100},
    {"contrast", KTR("Contrast"), &BrightnessContrastExposureParams::contrast, -100, 100},
    {"exposure", KTR("Exposure"), &BrightnessContrastExposureParams::exposure, -5, 5, 2},
}};

const std::array<ParamField<RgbBalanceParams>, 3> kRgbBalanceFields = {{
    {"red", KTR("Red"), &RgbBalanceParams::red, -255, 255},
    {"green", KTR("Green"), &RgbBalanceParams::green, -255, 255},
    {"blue", KTR("Blue"), &RgbBalanceParams::blue, -255, 255},
}};

namespace {

// The sRGB transfer function and its inverse, on values in 0..1.
double srgbToLinear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double linearToSrgb(double v) {
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

bool isWide(const Bitmap& native) {
    return native.format() == PixelFormat::Rgb48;
}

} // namespace

double brightnessContrastExposureTone(const BrightnessContrastExposureParams& p, double v) {
    // Exposure scales linear light by 2^exposure. The min clips at white before converting back,
    // so +1 stop on v = 0.5 gives 1 in linear light and then 1 in sRGB.
    if (p.exposure != 0)
        v = linearToSrgb(std::min(1.0, srgbToLinear(v) * std::exp2(p.exposure)));
    v += p.brightness / 200.0;
    if (p.contrast != 0) {
        // Slope from the angle of the tone line: 0 at −100, 1 at 0, vertical (a threshold) at 100.
        const double angle = std::clamp((p.contrast / 100.0 + 1) * M_PI / 4, 0.0, M_PI / 2 - 1e-6);
        v = (v - 0.5) * std::tan(angle) + 0.5;
    }
    return std::clamp(v, 0.0, 1.0);
}

Bitmap brightnessContrastExposure(const Bitmap& source, const BrightnessContrastExposureParams& p,
                                  const OperationHooks& hooks) {
    return adjust::onNativeFormat(source, [&](const Bitmap& native) {
        const adjust::ChannelLuts luts = adjust::makeLuts(
            isWide(native), [&](int, double v) { return brightnessContrastExposureTone(p, v); });
        return adjust::applyLuts(native, luts, hooks);
    });
}

Bitmap rgbBalance(const Bitmap& source, const RgbBalanceParams& p, const OperationHooks& hooks) {
    const int offsets[3] = {p.red, p.green, p.blue};
    return adjust::onNativeFormat(source, [&](const Bitmap& native) {
        const adjust::ChannelLuts luts =
            adjust::makeLuts(isWide(native), [&](int c, double v) { return v + offsets[c] / 255.0; });
        return adjust::applyLuts(native, luts, hooks);
    });
}

} // namespace kestrova
