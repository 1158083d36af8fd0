#pragma once
// The pages of the preview dialog, in the dialog's order: each shows one operation of the
// engine's operation table (engine/proc/params/op_registry.h) under a caption.
#include <QFlags>
#include <QString>

#include <vector>

namespace kestrova {

enum class PreviewPage : unsigned {
    All, BrightnessContrastExposure, TempTintSat, HSL_, RGB, UserFilt, Equalize, BumpMap, GradientMap, Morph,
    Rotate, GrayScaleBalance, HSLCol, Sharpen, Resize, SoftShadow, AutoEnhance, Crop, ColorCurve, Levels,
    Smoothing, ReplaceColor, OtherEffects,
};
using PreviewPages = std::vector<PreviewPage>;

struct PreviewPageInfo {
    PreviewPage page;
    const char* operation; // operation id
    const char* caption;   // English tab caption
};

const PreviewPageInfo& previewPageInfo(PreviewPage page);
// The pages of `pages` whose operation the engine has, in the dialog's order.
PreviewPages availablePages(const PreviewPages& pages);

} // namespace kestrova
