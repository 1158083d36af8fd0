#pragma once
// The per-mode filters of the retouch stroke, as pure functions of the pixels before the stroke:
// what a filter must read to produce an output rectangle, and the output itself. Used by
// retouch.cpp only.
#include "engine/paint/retouch.h"

#include <opencv2/core.hpp>

#include <QRect>

namespace kestrova::retouch {

// The layer pixels (clipped to `layer`) the filter of `p` reads to produce the pixels of `out`.
// `depth` is CV_8U or CV_16U. Not for Smudge, Pixelize and Inpaint, which the stroke handles.
QRect filterSource(const RetouchParams& p, const QRect& out, int depth, const QRect& layer);

// The filter of `p` over `out` (layer pixels), from `src`: the colour samples of `srcRect` =
// filterSource(p, out, ...) before the stroke (CV_8UC1, CV_8UC3 or CV_16UC3). The result has
// `out`'s size and `src`'s type. Beyond the layer's edges samples are extrapolated (reflected,
// or repeated for the wave), as OpenCV's filters do on a whole picture.
cv::Mat applyFilter(const RetouchParams& p, const cv::Mat& src, const QRect& srcRect, const QRect& out);

// A matrix over a per-thread buffer kept for reuse (one per `slot`, 0..3), for intermediates
// that die before the next call with the same slot: fresh allocations of a few hundred kilobytes
// per dab would each be mapped and faulted in anew. Never for a result that is kept.
cv::Mat scratchMat(int slot, int rows, int cols, int type);

// The line kernel of the motion blur: (2 radius + 1)² taps, weights falling off along the line
// as a Gaussian of `sigma`, the line turned `angleDegrees` counter-clockwise, sum 1.
cv::Mat motionBlurKernel(int radius, double sigma, double angleDegrees);

} // namespace kestrova::retouch
