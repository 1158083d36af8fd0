// The registration functions of the operations, called once before the registry's first lookup.
// Each operation adds its one line here.
#include "engine/proc/params/op_registry.h"

#include "engine/proc/adjust/adjust_operations.h"
#include "engine/proc/effects/effects.h"
#include "engine/proc/filters/filter_operations.h"

#include <mutex>

namespace kestrova {

void registerBuiltInOperations() {
    static std::once_flag once;
    std::call_once(once, [] {
        // (registration calls, one per operation)
        registerBrightnessContrastExposureOperation();
        registerTempTintSatOperation();
        registerHslRangeOperation();
        registerRgbBalanceOperation();
        registerEqualizeOperation();
        registerGrayScaleBalanceOperation();
        registerColorizeOperation();
        registerAutoEnhanceOperation();
        registerColorCurveOperation();
        registerLevelsOperation();
        registerReplaceColorOperation();
        registerGaussianBlurOperation();
        registerSharpenOperation();
        registerMedianOperation();
        registerMorphologyOperation();
        registerCustomFilterOperation();
        registerBumpMapOperation();
        registerGradientMapOperation();
        registerSoftShadowOperation();
        registerDenoiseOperation();
        registerResizeOperation();
        registerRotateOperation();
        registerCropOperation();
        registerEffectsOperation();
    });
}

} // namespace kestrova
