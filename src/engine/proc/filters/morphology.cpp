/*
 * Dilate, erode, open and close as an operation. morphology clamps its parameters and builds a
 * table of half-widths, one per row of the structuring element. Inside runOnKernelFormat it runs
 * one or two passes. Each pass fills a MorphJob and has parallelChunks hand 8-row bands to
 * morphRows. Open and close chain two passes, the second reading the first's output, and split
 * progress into 0–50 and 50–100.
 */
#include "engine/proc/filters/morphology.h"

#include "engine/proc/filters/filter_kernels.h"
#include "engine/proc/filters/filter_support.h"
#include "engine/proc/parallel_chunks.h"
#include "engine/proc/params/op_registry.h"

#include <cmath>
#include <vector>

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

// operation: 0 dilate, 1 erode, 2 open, 3 close; shape: 0 rectangle, 1 ellipse, 2 cross.
const std::array<ParamField<MorphologyParams>, 3> kMorphologyFields = {{
    {"operation", KTR("Operation:"), &MorphologyParams::operation, 0, 3, 0,
     KTR("Dilate") "|" KTR("Erode") "|" KTR("Open") "|" KTR("Close")},
    {"shape", KTR("Shape:"), &MorphologyParams::shape, 0, 2, 0, KTR("Rectangle") "|" KTR("Ellipse") "|" KTR("Cross")},
    {"radius", KTR("Radius:"), &MorphologyParams::radius, 1, 100, 0, nullptr, true},
}};

namespace {

// w[dy + r] is how far the element reaches left and right on row dy; a rectangle keeps r on every
// row. Example r = 2: the ellipse gives 2 at dy 0, round(√3) = 2 at dy ±1 and 0 at dy ±2. The
// cross gives 2 at dy 0 and 0 elsewhere, leaving only the centre column.
std::vector<int> halfWidths(StructuringShape shape, int r) {
    std::vector<int> w(2 * r + 1, r);
    for (int dy = -r; dy <= r; ++dy) {
        if (shape == StructuringShape::Cross)
            w[dy + r] = dy == 0 ? r : 0;
        else if (shape == StructuringShape::Ellipse)
            w[dy + r] = int(std::lround(std::sqrt(double(r * r - dy * dy))));
    }
    return w;
}

Bitmap pass(const Bitmap& work, bool dilate, int radius, const std::vector<int>& widths, const OperationHooks& hooks) {
    Bitmap out = filters::sameShape(work);
    filters::MorphJob j;
    j.src = work.constRow(0);
    j.srcStride = work.stride();
    j.dst = out.row(0);
    j.dstStride = out.stride();
    j.width = work.width();
    j.height = work.height();
    j.channels = filters::channelsOf(work.format());
    j.wide = filters::isWide(work.format());
    j.dilate = dilate;
    j.radius = radius;
    // The kernel reads the widths through a pointer, so the vector must outlive the pass;
    // morphology holds it across both passes.
    j.halfWidth = widths.data();
    const filters::FilterKernels& k = filters::filterKernels();
    // Chunks are 8 rows: chunk range [a, b) covers rows a·8 up to min(height, b·8).
    constexpr int kRows = 8;
    if (!parallelChunks((j.height + kRows - 1) / kRows, hooks,
                        [&](int a, int b) { k.morphRows(j, a * kRows, std::min(j.height, b * kRows)); }))
        return {};
    return out;
}

} // namespace

Bitmap morphology(const Bitmap& source, const MorphologyParams& p, const OperationHooks& hooks) {
    const int radius = std::clamp(p.radius, 1, 100);
    const auto shape = StructuringShape(std::clamp(p.shape, 0, 2));
    const auto op = MorphologyOp(std::clamp(p.operation, 0, 3));
    const std::vector<int> widths = halfWidths(shape, radius);
    return filters::runOnKernelFormat(source, [&](const Bitmap& work) {
        Bitmap out;
        if (op == MorphologyOp::Dilate || op == MorphologyOp::Erode) {
            out = pass(work, op == MorphologyOp::Dilate, radius, widths, hooks);
        } else {
            // Open erodes first (first is false) and close dilates first; the second pass does the
            // opposite.
            const bool first = op == MorphologyOp::Close; // close dilates first
            const Bitmap mid = pass(work, first, radius, widths, filters::phaseHooks(hooks, 0, 50));
            // A cancelled first pass returns null before the second pass starts.
            if (mid.isNull())
                return Bitmap();
            out = pass(mid, !first, radius, widths, filters::phaseHooks(hooks, 50, 100));
        }
        filters::restoreRgb32Padding(out);
        return out;
    });
}

void registerMorphologyOperation() {
    registerOperation(makeOperationInfo<MorphologyParams>(
        "morphology", KTR("Morphology"), 1, std::span<const ParamField<MorphologyParams>>(kMorphologyFields),
        [](const Bitmap& b, const MorphologyParams& p, const OperationHooks& h) { return morphology(b, p, h); }));
}

} // namespace kestrova
