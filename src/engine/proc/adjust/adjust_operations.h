#pragma once
// Registration of the colour adjustments in the operation table (called from
// builtin_operations.cpp, one call per operation).

namespace kestrova {

void registerBrightnessContrastExposureOperation(); // "brightnessContrastExposure"
void registerTempTintSatOperation();                // "tempTintSat"
void registerHslRangeOperation();                   // "hsl"
void registerRgbBalanceOperation();                 // "rgbBalance"
void registerEqualizeOperation();                   // "equalize"
void registerGrayScaleBalanceOperation();           // "grayScaleBalance"
void registerColorizeOperation();                   // "colorize"
void registerAutoEnhanceOperation();                // "autoEnhance"
void registerColorCurveOperation();                 // "colorCurve"
void registerLevelsOperation();                     // "levels"
void registerReplaceColorOperation();               // "replaceColor"

} // namespace kestrova
