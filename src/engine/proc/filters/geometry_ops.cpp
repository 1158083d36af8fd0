/*
 * Offers resize, rotate and crop as registered operations. Each has a parameter table for the
 * dialog, a function that turns those parameters into a call to resample, rotate or crop, and a
 * register function that files both under a name. A width or height of 0 means the source's own
 * size; in crop it means the rest of the picture from x or y. Enum indices are clamped before they
 * are cast.
 */
#include "engine/proc/filters/geometry_ops.h"

#include "engine/proc/crop.h"
#include "engine/proc/params/op_registry.h"
#include "engine/proc/resample.h"
#include "engine/proc/rotate.h"

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

// Width and height accept 0 (keep the source's value) up to Bitmap::kMaxSide.
const std::array<ParamField<ResizeOpParams>, 3> kResizeOpFields = {{
    {"width", KTR("Width:"), &ResizeOpParams::width, 0, Bitmap::kMaxSide},
    {"height", KTR("Height:"), &ResizeOpParams::height, 0, Bitmap::kMaxSide},
    {"filter", KTR("Filter:"), &ResizeOpParams::filter, 0, kResampleFilterCount - 1},
}};

const std::array<ParamField<RotateOpParams>, 4> kRotateOpFields = {{
    {"angle", KTR("Angle:"), &RotateOpParams::angle, -360, 360, 2},
    {"interpolation", KTR("Interpolation:"), &RotateOpParams::interpolation, 0, 2, 0,
     KTR("None") "|" KTR("Bilinear") "|" KTR("Bicubic")},
    {"transparent", KTR("Transparent corners"), &RotateOpParams::transparent},
    {"fill", KTR("Fill colour:"), &RotateOpParams::fill},
}};

const std::array<ParamField<CropOpParams>, 4> kCropOpFields = {{
    {"x", KTR("Left:"), &CropOpParams::x, 0, Bitmap::kMaxSide},
    {"y", KTR("Top:"), &CropOpParams::y, 0, Bitmap::kMaxSide},
    {"width", KTR("Width:"), &CropOpParams::width, 0, Bitmap::kMaxSide},
    {"height", KTR("Height:"), &CropOpParams::height, 0, Bitmap::kMaxSide},
}};

Bitmap resizeOperation(const Bitmap& source, const ResizeOpParams& p, const OperationHooks& hooks) {
    if (source.isNull())
        return {};
    ResampleParams r;
    // Each side is replaced on its own, so the aspect ratio is not kept: width 0 and height 300 on
    // an 800×600 picture asks for 800×300.
    r.size = QSize(p.width > 0 ? p.width : source.width(), p.height > 0 ? p.height : source.height());
    // Clamping keeps an out-of-range stored index from becoming an invalid ResampleFilter.
    r.filter = ResampleFilter(std::clamp(p.filter, 0, kResampleFilterCount - 1));
    return resample(source, r, hooks);
}

Bitmap rotateOperation(const Bitmap& source, const RotateOpParams& p, const OperationHooks& hooks) {
    RotateParams r;
    r.angle = p.angle;
    r.interpolation = RotateInterpolation(std::clamp(p.interpolation, 0, 2));
    // When transparent is set, fill is ignored.
    r.background = p.transparent ? QColor(Qt::transparent) : p.fill;
    return rotate(source, r, hooks);
}

Bitmap cropOperation(const Bitmap& source, const CropOpParams& p, const OperationHooks& hooks) {
    if (source.isNull() || hooks.isCancelled())
        return {};
    // Example: x 100 with width 0 on a 640-wide picture gives w 540, which reaches the right edge.
    const int w = p.width > 0 ? p.width : source.width() - p.x;
    const int h = p.height > 0 ? p.height : source.height() - p.y;
    Bitmap out = crop(source, {QRect(p.x, p.y, w, h)});
    // Crop is a single step, so progress goes straight to 100.
    hooks.report(100);
    return out;
}

// The lambda adapts resizeOperation to the callable makeOperationInfo takes; the same pattern
// follows for rotate and crop.
void registerResizeOperation() {
    registerOperation(makeOperationInfo<ResizeOpParams>(
        "resize", KTR("Resize"), 1, std::span<const ParamField<ResizeOpParams>>(kResizeOpFields),
        [](const Bitmap& b, const ResizeOpParams& p, const OperationHooks& h) { return resizeOperation(b, p, h); }));
}

void registerRotateOperation() {
    registerOperation(makeOperationInfo<RotateOpParams>(
        "rotate", KTR("Rotate"), 1, std::span<const ParamField<RotateOpParams>>(kRotateOpFields),
        [](const Bitmap& b, const RotateOpParams& p, const OperationHooks& h) { return rotateOperation(b, p, h); }));
}

void registerCropOperation() {
    registerOperation(makeOperationInfo<CropOpParams>(
        "crop", KTR("Crop"), 1, std::span<const ParamField<CropOpParams>>(kCropOpFields),
        [](const Bitmap& b, const CropOpParams& p, const OperationHooks& h) { return cropOperation(b, p, h); }));
}

} // namespace kestrova
