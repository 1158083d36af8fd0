// The colour adjustments' entries in the operation table.
//
// GCC's -Warray-bounds and -Wstringop-overflow misread the parameter framework's visit over
// member pointers on small params structs (they follow alternatives a struct cannot hold); the
// two warnings are off for this file only, ahead of the framework's headers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

#include "engine/proc/adjust/adjust_operations.h"

#include "engine/proc/adjust/auto_enhance.h"
#include "engine/proc/adjust/color_adjust.h"
#include "engine/proc/adjust/color_curve.h"
#include "engine/proc/adjust/equalize.h"
#include "engine/proc/adjust/levels.h"
#include "engine/proc/adjust/tone.h"
#include "engine/proc/params/op_registry.h"

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

// The two captions made of three words are shown as the words translated one by one and joined
// by " / " (each word has its own translation), so they are not marked as one text here.

void registerBrightnessContrastExposureOperation() {
    registerOperation(makeOperationInfo<BrightnessContrastExposureParams>(
        "brightnessContrastExposure", QStringLiteral("Brightness / Contrast / Exposure"), 1,
        std::span<const ParamField<BrightnessContrastExposureParams>>(kBrightnessContrastExposureFields),
        brightnessContrastExposure));
}

void registerRgbBalanceOperation() {
    registerOperation(makeOperationInfo<RgbBalanceParams>(
        "rgbBalance", KTR("Color Balance"), 1,
        std::span<const ParamField<RgbBalanceParams>>(kRgbBalanceFields), rgbBalance));
}

void registerTempTintSatOperation() {
    registerOperation(makeOperationInfo<TempTintSatParams>(
        "tempTintSat", QStringLiteral("Temperature / Tint / Saturation"), 1,
        std::span<const ParamField<TempTintSatParams>>(kTempTintSatFields), tempTintSat));
}

void registerHslRangeOperation() {
    registerOperation(makeOperationInfo<HslRangeParams>(
        "hsl", KTR("Color Change (Range)"), 1, std::span<const ParamField<HslRangeParams>>(kHslRangeFields),
        hslRange));
}

void registerColorizeOperation() {
    registerOperation(makeOperationInfo<ColorizeParams>(
        "colorize", KTR("Colorization"), 1, std::span<const ParamField<ColorizeParams>>(kColorizeFields),
        colorize));
}

void registerGrayScaleBalanceOperation() {
    registerOperation(makeOperationInfo<GrayScaleBalanceParams>(
        "grayScaleBalance", KTR("Gray-Scale Balance"), 1,
        std::span<const ParamField<GrayScaleBalanceParams>>(kGrayScaleBalanceFields), grayScaleBalance));
}

void registerReplaceColorOperation() {
    registerOperation(makeOperationInfo<ReplaceColorParams>(
        "replaceColor", KTR("Color Change (Pick)"), 1,
        std::span<const ParamField<ReplaceColorParams>>(kReplaceColorFields), replaceColor));
}

void registerLevelsOperation() {
    registerOperation(makeOperationInfo<LevelsParams>(
        "levels", KTR("Levels"), 1, std::span<const ParamField<LevelsParams>>(kLevelsFields), levels));
}

void registerColorCurveOperation() {
    registerOperation(makeOperationInfo<ColorCurveParams>(
        "colorCurve", KTR("Color Curve"), 1, std::span<const ParamField<ColorCurveParams>>(kColorCurveFields),
        colorCurve));
}

void registerEqualizeOperation() {
    registerOperation(makeOperationInfo<EqualizeParams>(
        "equalize", KTR("Equalization"), 1, std::span<const ParamField<EqualizeParams>>(kEqualizeFields),
        equalize));
}

void registerAutoEnhanceOperation() {
    registerOperation(makeOperationInfo<AutoEnhanceParams>(
        "autoEnhance", KTR("Auto-enhancement"), 1,
        std::span<const ParamField<AutoEnhanceParams>>(kAutoEnhanceFields), autoEnhance));
}

} // namespace kestrova
