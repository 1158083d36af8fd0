#pragma once
// Gaussian blur and unsharp-mask sharpening.
//
// Small radii (σ below 3) use the exact separable kernel, taps out to ⌈3σ⌉; larger ones a
// third-order recursive filter run forward and backward along each axis, whose cost does not
// grow with σ. Colour samples are filtered; the alpha plane is kept as it was. Formats as in
// filter_support.h (Palette8, Cmyk32 and Bw1 through Rgb24).
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <array>

namespace kestrova {

struct GaussianBlurParams {
    double sigma = 2.0; // standard deviation in pixels
};
extern const std::array<ParamField<GaussianBlurParams>, 1> kGaussianBlurFields;
Bitmap gaussianBlur(const Bitmap& source, const GaussianBlurParams& p, const OperationHooks& hooks = {});

// Unsharp mask: source + amount · (source − blurred) wherever |source − blurred| reaches the
// threshold (in 8-bit levels; 16-bit pictures scale it by 257), the source elsewhere.
struct SharpenParams {
    int amount = 100;     // percent
    double radius = 1.0;  // σ of the blur
    int threshold = 0;    // levels
};
extern const std::array<ParamField<SharpenParams>, 3> kSharpenFields;
Bitmap sharpen(const Bitmap& source, const SharpenParams& p, const OperationHooks& hooks = {});

void registerGaussianBlurOperation();
void registerSharpenOperation();

namespace filters {
// The blur of a bitmap already in a kernel format (filter_support.h), without alpha handling;
// null when cancelled. With `unsharp`, sharpens instead (amount 1 = 100 %, threshold in samples).
struct UnsharpSpec {
    float amount = 1;
    float threshold = 0;
};
Bitmap blurKernelFormat(const Bitmap& work, double sigma, const UnsharpSpec* unsharp, const OperationHooks& hooks);
} // namespace filters

} // namespace kestrova
