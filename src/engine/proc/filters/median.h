#pragma once
// Median filter over a square of (2·radius+1)² pixels, each channel on its own; edges repeat.
// Radius 1 and 2 run selection networks across whole rows; larger radii a running histogram.
// The alpha plane is kept as it was; formats as in filter_support.h.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <array>

namespace kestrova {

struct MedianParams {
    int radius = 2;
};
extern const std::array<ParamField<MedianParams>, 1> kMedianFields;
Bitmap median(const Bitmap& source, const MedianParams& p, const OperationHooks& hooks = {});
void registerMedianOperation();

namespace filters {
// The median of a bitmap in a kernel format, alpha not handled; null when cancelled.
Bitmap medianKernelFormat(const Bitmap& work, int radius, const OperationHooks& hooks);
} // namespace filters

} // namespace kestrova
