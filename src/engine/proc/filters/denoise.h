#pragma once
// Noise reduction by one of three methods, with one strength (1..100):
//  - bilateral: a bilateral filter of 7 × 7 pixels (σ space 3) whose colour σ is 2·strength
//    levels;
//  - median: the median filter (median.h) of radius 1 + strength / 34;
//  - non-local means: OpenCV's fast non-local means (7 × 7 patches, 21 × 21 search; colour
//    pictures in its Lab variant, h = strength / 3 for luminance and colour). 16-bit pictures use
//    the per-channel variant with an L1 distance and h scaled by 257.
// The picture is processed in bands of rows with overlapping margins, so progress and cancel
// work between bands. The alpha plane is kept as it was; formats as in filter_support.h.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <array>

namespace kestrova {

enum class DenoiseMethod : int { Bilateral, Median, NonLocalMeans };

struct DenoiseParams {
    int method = int(DenoiseMethod::NonLocalMeans);
    int strength = 20;
};
extern const std::array<ParamField<DenoiseParams>, 2> kDenoiseFields;
Bitmap denoise(const Bitmap& source, const DenoiseParams& p, const OperationHooks& hooks = {});
void registerDenoiseOperation();

} // namespace kestrova
