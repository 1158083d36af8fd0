#pragma once
// Soft shadow: the shape of the picture, blurred (Gaussian of σ = radius), moved by the offset and
// drawn in the shadow colour at the opacity, beneath the shape, inside the picture's own size.
//
// The shape is the alpha plane when there is one; the shadow then shows through the transparent
// parts, so this operation (unlike the other filters) changes the alpha plane: alpha becomes
// a + s·(1 − a), colour (c·a + shadow·s·(1 − a)) / that, with s the shadow's strength there.
// Without an alpha plane the shape is the picture's darkness (1 − luminance: dark figures on a
// light ground) and the shadow is blended into the ground: c·k + (c·(1 − s) + shadow·s)·(1 − k)
// with k the shape's strength. Formats as in filter_support.h.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <QColor>

#include <array>

namespace kestrova {

struct SoftShadowParams {
    double radius = 8;
    int offsetX = 8;
    int offsetY = 8;
    QColor colour = QColor(0, 0, 0);
    int opacity = 60; // percent
};
extern const std::array<ParamField<SoftShadowParams>, 5> kSoftShadowFields;
Bitmap softShadow(const Bitmap& source, const SoftShadowParams& p, const OperationHooks& hooks = {});
void registerSoftShadowOperation();

} // namespace kestrova
