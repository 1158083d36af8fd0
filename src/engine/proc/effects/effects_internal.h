#pragma once
// What effects.cpp dispatches to: the operation effects 0..30 and the overlay effects 31..129.
// Parameters arrive clamped (clampedEffectParams).
#include "engine/pixels/bitmap.h"
#include "engine/proc/effects/effects.h"
#include "engine/proc/operation_hooks.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <initializer_list>

namespace kestrova {
struct RetouchParams;
}

namespace kestrova::effects {

inline bool among(int n, std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

// Effects 0..22 (drawing, shadows, morphology, tiling, pixelization; drawing_effects.cpp) and
// 23..30 (lens corrections and distortions; distort_effects.cpp).
Bitmap drawingEffect(const Bitmap& source, const EffectParams& p, double scale, const OperationHooks& hooks);
Bitmap distortEffect(const Bitmap& source, const EffectParams& p, double scale, const OperationHooks& hooks);

// Effects 31..129 with their picture (any format, alpha plane optional).
Bitmap overlayEffect(const Bitmap& source, const EffectParams& p, const Bitmap& picture);

// Sets the Simple Sketch flag (simpleSketchFlag()).
void markSimpleSketch();

// A size-like value times the scale, rounded, at least `atLeast`.
int scaled(int value, double scale, int atLeast = 1);

// Source in a format the kernels read (Gray8, Rgb24, Rgb32, Rgb48): itself, or an Rgb24 copy.
Bitmap workFormat(const Bitmap& source);

// A filter of the retouch tool (sharpen, auto-sharpen, wave) run over the whole of a
// kernel-format bitmap (Rgb32 worked as Rgb24); alpha not handled.
Bitmap retouchWhole(const Bitmap& work, const RetouchParams& rp);

// Remaps every pixel of a kernel-format bitmap through maps (cv::remap, bilinear; samples outside
// repeat the edge unless `constantBlack`). The alpha plane follows the colour.
Bitmap remapBitmap(const Bitmap& work, const cv::Mat& mapX, const cv::Mat& mapY, bool constantBlack = false);

} // namespace kestrova::effects
