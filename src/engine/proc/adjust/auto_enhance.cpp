/*
 * Builds one tone table per channel from an automatic per-channel levels stretch followed by a
 * smoothstep contrast curve, applies it, then passes the result to tempTintSat for saturation.
 * When both passes run, each one reports half of the progress.
 */
#include "engine/proc/adjust/auto_enhance.h"

#include "engine/proc/adjust/adjust_core.h"
#include "engine/proc/adjust/color_adjust.h"
#include "engine/proc/adjust/levels.h"

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

const std::array<ParamField<AutoEnhanceParams>, 3> kAutoEnhanceFields = {{
    {"clipPercent", KTR("Clip"), &AutoEnhanceParams::clipPercent, 0, 5, 2},
    {"contrast", KTR("Contrast"), &AutoEnhanceParams::contrast, 0, 100},
    {"saturation", KTR("Saturation"), &AutoEnhanceParams::saturation, 0, 100},
}};

Bitmap autoEnhance(const Bitmap& source, const AutoEnhanceParams& p, const OperationHooks& hooks) {
    return adjust::onNativeFormat(source, [&](const Bitmap& native) {
        const LevelsParams stretch =
            autoLevels(native, LevelsParams{}, AutoLevels::PerChannel, p.clipPercent);
        const LevelsSet sets[3] = {levelsSet(stretch, 0), levelsSet(stretch, 1), levelsSet(stretch, 2)};
        const double a = p.contrast / 100.0;
        const adjust::ChannelLuts luts =
            adjust::makeLuts(native.format() == PixelFormat::Rgb48, [&](int c, double v) {
                v = std::clamp(levelsTone(sets[c], v), 0.0, 1.0);
                // With the default a = 0.15, v = 0.25 gives s = 0.15625 and 0.25 − 0.15·0.09375 ≈
                // 0.236; 0, 0.5 and 1 stay where they are.
                return v + a * (v * v * (3 - 2 * v) - v);
            });
        // Saturation gets the other half of the progress bar when it runs.
        const bool saturate = p.saturation != 0 && native.format() != PixelFormat::Gray8;
        OperationHooks first = hooks;
        if (saturate && hooks.progress)
            first.progress = [&](int percent) { hooks.report(percent / 2); };
        const Bitmap toned = adjust::applyLuts(native, luts, first);
        // A null result from the first pass is returned as it is, so a cancelled run never reaches
        // the saturation pass.
        if (!saturate || toned.isNull())
            return toned;
        OperationHooks second = hooks;
        if (hooks.progress)
            second.progress = [&](int percent) { hooks.report(50 + percent / 2); };
        // Zero temperature and tint make all three gains 1, so only the saturation step changes
        // the colours.
        return tempTintSat(toned, TempTintSatParams{0, 0, p.saturation}, second);
    });
}

} // namespace kestrova
