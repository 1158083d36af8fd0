#pragma once
// The row and column kernels of the filters, compiled for several instruction set levels
// (filter_kernels.inc) and chosen at run time by cpuLevel(). Every level runs the same arithmetic
// in the same order; AVX2 and AVX-512 may fuse multiply-adds, so their float kernels may differ
// from the baseline by one level where a value falls right between two (median and morphology
// are exact at every level).
//
// A row of a picture is handled as `width · channels` interleaved samples; the neighbour of a
// sample in x is `channels` samples away. Borders repeat the edge pixels.
#include <cstddef>
#include <cstdint>

namespace kestrova::filters {

// Separable convolution with a symmetric kernel w[0..radius] (w[k] weighs the taps at ±k), over
// rows [y0, y1) of the output. With `unsharp`, the output is source + amount·(source − blurred)
// where |source − blurred| reaches the threshold, and the source elsewhere.
struct FirJob {
    const std::uint8_t* src = nullptr;
    std::ptrdiff_t srcStride = 0;
    std::uint8_t* dst = nullptr;
    std::ptrdiff_t dstStride = 0;
    int width = 0;
    int height = 0;
    int channels = 1;
    bool wide = false; // 16-bit samples
    const float* weights = nullptr;
    int radius = 0;
    bool unsharp = false;
    float amount = 0;    // unsharp: 1 = +100 %
    float threshold = 0; // unsharp: in sample units
};

// Recursive Gaussian (third-order forward and backward filters). The vertical pass reads the source
// and writes `mid` (16-bit fixed point with 8 fraction bits for 8-bit pictures, float for 16-bit);
// work items are strips of kIirStrip samples. The horizontal pass reads `mid` and writes the
// output; work items are blocks of kIirBlock rows.
struct IirJob {
    const std::uint8_t* src = nullptr;
    std::ptrdiff_t srcStride = 0;
    std::uint8_t* mid = nullptr;
    std::ptrdiff_t midStride = 0;
    std::uint8_t* dst = nullptr;
    std::ptrdiff_t dstStride = 0;
    int width = 0;
    int height = 0;
    int channels = 1;
    bool wide = false;
    float gain = 1; // B of the recursion
    float a1 = 0, a2 = 0, a3 = 0;
    int tail = 0; // samples of repeated edge past the end, where the forward filter settles
};
inline constexpr int kIirStrip = 256;
inline constexpr int kIirBlock = 8;

// Median over a (2·radius+1)² square, rows [y0, y1) of the output.
struct MedianJob {
    const std::uint8_t* src = nullptr;
    std::ptrdiff_t srcStride = 0;
    std::uint8_t* dst = nullptr;
    std::ptrdiff_t dstStride = 0;
    int width = 0;
    int height = 0;
    int channels = 1;
    bool wide = false;
    int radius = 1;
};

// Maximum (dilate) or minimum (erode) over a structuring element given by the half-width of each
// of its rows: halfWidth[dy + radius] for dy in −radius..radius (−1: the row takes no pixel).
struct MorphJob {
    const std::uint8_t* src = nullptr;
    std::ptrdiff_t srcStride = 0;
    std::uint8_t* dst = nullptr;
    std::ptrdiff_t dstStride = 0;
    int width = 0;
    int height = 0;
    int channels = 1;
    bool wide = false;
    bool dilate = true;
    int radius = 1;
    const int* halfWidth = nullptr;
};

struct FilterKernels {
    void (*firRows)(const FirJob&, int y0, int y1);
    void (*iirColumns)(const IirJob&, int strip0, int strip1);
    void (*iirRows)(const IirJob&, int block0, int block1);
    void (*medianRows)(const MedianJob&, int y0, int y1);
    void (*morphRows)(const MorphJob&, int y0, int y1);
};

// The kernels of the level cpuLevel() allows now.
const FilterKernels& filterKernels();

} // namespace kestrova::filters
