#pragma once
// Resampling a Bitmap to a new size with one of the 19 filters (aspect not kept: the caller
// decides the size). The alpha plane is resampled with the colour, and colour is weighted by
// alpha so that transparent pixels never bleed into their neighbours.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/resample_filter.h"

#include <QSize>

namespace kestrova {

struct ResampleParams {
    QSize size;                                        // new width × height, each ≥ 1
    ResampleFilter filter = ResampleFilter::WicCubicHQ; // the dialog starts on its last entry
};

// Result formats: Gray8, Rgb24, Rgb32, Cmyk32 and Rgb48 keep theirs; Palette8 keeps its indexes
// with the point filters and becomes Rgb24 otherwise; Bw1 stays Bw1 with the point and projection
// filters and becomes Gray8 otherwise. Null for a null source, a size outside the Bitmap limits or
// on cancel.
Bitmap resample(const Bitmap& source, const ResampleParams& params, const OperationHooks& hooks = {});

} // namespace kestrova
