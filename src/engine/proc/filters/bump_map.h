#pragma once
// Bump map: the picture's own luminance taken as a height field, lit by a distant light. With
// L the luminance in 0..1 and (gx, gy) its Sobel gradient per pixel (the 3 × 3 sums divided by 8),
// the surface normal is N = (−depth·gx, −depth·gy, 1); the light comes from azimuth a
// (counter-clockwise from the right, on screen) at elevation e: V = (cos e·cos a, −cos e·sin a,
// sin e). Every channel is multiplied by max(0, N·V) / (|N| · sin e), so flat areas keep their
// colour, slopes facing the light brighten and slopes turned away darken. Edges repeat; the alpha
// plane is kept as it was; formats as in filter_support.h.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <array>

namespace kestrova {

struct BumpMapParams {
    int azimuth = 135;  // degrees
    int elevation = 45; // degrees above the picture
    int depth = 10;
};
extern const std::array<ParamField<BumpMapParams>, 3> kBumpMapFields;
Bitmap bumpMap(const Bitmap& source, const BumpMapParams& p, const OperationHooks& hooks = {});
void registerBumpMapOperation();

} // namespace kestrova
