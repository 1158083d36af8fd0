#pragma once
// Resize, rotate and crop as operations of the dialog: parameter tables over resample.h,
// rotate.h and crop.h. Unlike the filters, these change the picture's size.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <QColor>

#include <array>

namespace kestrova {

struct ResizeOpParams {
    int width = 0;  // 0: the source's width
    int height = 0; // 0: the source's height
    int filter = 18; // ResampleFilter (the last entry, WicCubicHQ)
};
extern const std::array<ParamField<ResizeOpParams>, 3> kResizeOpFields;
Bitmap resizeOperation(const Bitmap& source, const ResizeOpParams& p, const OperationHooks& hooks = {});

struct RotateOpParams {
    double angle = 0;        // degrees, counter-clockwise
    int interpolation = 2;   // RotateInterpolation: none, bilinear, bicubic
    bool transparent = true; // corners transparent (else filled with `fill`)
    QColor fill = QColor(255, 255, 255);
};
extern const std::array<ParamField<RotateOpParams>, 4> kRotateOpFields;
Bitmap rotateOperation(const Bitmap& source, const RotateOpParams& p, const OperationHooks& hooks = {});

struct CropOpParams {
    int x = 0;
    int y = 0;
    int width = 0;  // 0: to the right edge
    int height = 0; // 0: to the bottom edge
};
extern const std::array<ParamField<CropOpParams>, 4> kCropOpFields;
// Null when the rectangle misses the picture.
Bitmap cropOperation(const Bitmap& source, const CropOpParams& p, const OperationHooks& hooks = {});

void registerResizeOperation();
void registerRotateOperation();
void registerCropOperation();

} // namespace kestrova
