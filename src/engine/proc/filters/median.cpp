/*
 * Median filter as an operation. median runs medianKernelFormat inside runOnKernelFormat.
 * medianKernelFormat fills a MedianJob with the source and destination rows, strides and sizes,
 * then hands bands of rows to the kernel set's medianRows through parallelChunks.
 */
#include "engine/proc/filters/median.h"

#include "engine/proc/filters/filter_kernels.h"
#include "engine/proc/filters/filter_support.h"
#include "engine/proc/parallel_chunks.h"
#include "engine/proc/params/op_registry.h"

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

const std::array<ParamField<MedianParams>, 1> kMedianFields = {{
    {"radius", KTR("Radius:"), &MedianParams::radius, 1, 50, 0, nullptr, true},
}};

namespace filters {

Bitmap medianKernelFormat(const Bitmap& work, int radius, const OperationHooks& hooks) {
    Bitmap out = sameShape(work);
    MedianJob j;
    j.src = work.constRow(0);
    j.srcStride = work.stride();
    j.dst = out.row(0);
    j.dstStride = out.stride();
    j.width = work.width();
    j.height = work.height();
    j.channels = channelsOf(work.format());
    j.wide = isWide(work.format());
    // Clamped to 1..50, the same range as the parameter table.
    j.radius = std::clamp(radius, 1, 50);
    const FilterKernels& k = filterKernels();
    // parallelChunks counts 4-row chunks: a height of 10 gives 3 chunks. Chunk range [a, b)
    // becomes rows a·4 to min(10, b·4), so the last chunk covers only rows 8 and 9.
    constexpr int kRows = 4;
    if (!parallelChunks((j.height + kRows - 1) / kRows, hooks,
                        [&](int a, int b) { k.medianRows(j, a * kRows, std::min(j.height, b * kRows)); }))
        return {};
    return out;
}

} // namespace filters

Bitmap median(const Bitmap& source, const MedianParams& p, const OperationHooks& hooks) {
    return filters::runOnKernelFormat(source, [&](const Bitmap& work) {
        Bitmap out = filters::medianKernelFormat(work, p.radius, hooks);
        // Sets Rgb32's unused fourth sample to 255 after the kernel has run.
        filters::restoreRgb32Padding(out);
        return out;
    });
}

void registerMedianOperation() {
    registerOperation(makeOperationInfo<MedianParams>(
        "median", KTR("Median"), 1, std::span<const ParamField<MedianParams>>(kMedianFields),
        [](const Bitmap& b, const MedianParams& p, const OperationHooks& h) { return median(b, p, h); }));
}

} // namespace kestrova
