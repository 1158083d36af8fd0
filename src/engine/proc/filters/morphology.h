#pragma once
// Morphology: dilate (local maximum), erode (local minimum), open (erode then dilate) and close
// (dilate then erode), each channel on its own, with a rectangle, ellipse or cross of a radius as
// structuring element (the element of radius r spans 2r+1 pixels each way; the ellipse takes
// round(√(r² − dy²)) pixels either side on the row dy away from the centre). Edges repeat. The
// alpha plane is kept as it was; formats as in filter_support.h.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <array>

namespace kestrova {

enum class MorphologyOp : int { Dilate, Erode, Open, Close };
enum class StructuringShape : int { Rectangle, Ellipse, Cross };

struct MorphologyParams {
    int operation = int(MorphologyOp::Dilate);
    int shape = int(StructuringShape::Rectangle);
    int radius = 2;
};
extern const std::array<ParamField<MorphologyParams>, 3> kMorphologyFields;
Bitmap morphology(const Bitmap& source, const MorphologyParams& p, const OperationHooks& hooks = {});
void registerMorphologyOperation();

} // namespace kestrova
