#pragma once
// Gradient map: each pixel's luminance t (Rec. 601 weights, 0..1) picks a colour on a gradient
// from the shadow colour (t = 0) to the highlight colour (t = 1), through the midtone colour at
// t = ½ when it is used; linear in between. Grey pictures get the grey (luma) of that colour.
// The alpha plane is kept as it was; formats as in filter_support.h.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <QColor>

#include <array>

namespace kestrova {

struct GradientMapParams {
    QColor shadow = QColor(0, 0, 0);
    QColor midtone = QColor(200, 90, 40);
    QColor highlight = QColor(255, 255, 255);
    bool useMidtone = false;
};
extern const std::array<ParamField<GradientMapParams>, 4> kGradientMapFields;
Bitmap gradientMap(const Bitmap& source, const GradientMapParams& p, const OperationHooks& hooks = {});
void registerGradientMapOperation();

} // namespace kestrova
