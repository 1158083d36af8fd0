#pragma once
// Levels: input black and white points, gamma, and output black and white points, for all
// channels together (the master set) and for red, green and blue on their own; each channel runs
// through its own set, then through the master set. Automatic levels take the input points from
// the histogram, clipping a percentage of the darkest and of the brightest pixels.
//
// Per set, on normalised values: t = clamp((v − inBlack) / (inWhite − inBlack), 0, 1),
// t' = t^(1/gamma), v' = outBlack + t'·(outWhite − outBlack) (points in 8-bit levels, ×257 on
// 16-bit samples). Applied by lookup tables (65536 entries for Rgb48). Formats: Gray8, Rgb24,
// Rgb32 and Rgb48 directly; Palette8, Cmyk32 and Bw1 through Rgb24 and back. Alpha is kept.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <array>

namespace kestrova {

struct LevelsSet {
    int inBlack = 0;
    int inWhite = 255;
    double gamma = 1.0;
    int outBlack = 0;
    int outWhite = 255;
};

enum class AutoLevels : int {
    Off = 0,
    Together = 1,  // one pair of input points from the three channels' joint histogram (master set)
    PerChannel = 2 // each channel's input points from its own histogram (removes colour casts)
};

struct LevelsParams {
    // Master set.
    int inBlack = 0; // 0..255
    int inWhite = 255;
    double gamma = 1.0; // 0.1..10
    int outBlack = 0;
    int outWhite = 255;
    // Channel sets.
    int redInBlack = 0, redInWhite = 255;
    double redGamma = 1.0;
    int redOutBlack = 0, redOutWhite = 255;
    int greenInBlack = 0, greenInWhite = 255;
    double greenGamma = 1.0;
    int greenOutBlack = 0, greenOutWhite = 255;
    int blueInBlack = 0, blueInWhite = 255;
    double blueGamma = 1.0;
    int blueOutBlack = 0, blueOutWhite = 255;
    // Automatic input points (AutoLevels), computed from the picture on every run, replacing the
    // input points of the master set (Together) or of the channel sets (PerChannel).
    int autoLevels = 0;
    double clipPercent = 0.1; // of the pixels at each end, 0..10
};
extern const std::array<ParamField<LevelsParams>, 22> kLevelsFields;

// The set of channel 0..2 (red, green, blue) or −1 (master), and its tone on a normalised value.
LevelsSet levelsSet(const LevelsParams& p, int channel);
double levelsTone(const LevelsSet& s, double v);

// `p` with input points computed from the histogram of `source`: the master set's (Together) or
// the channel sets' (PerChannel). The points are 8-bit levels (a 16-bit picture's are rounded
// outwards). A picture whose clipped range is empty keeps its points.
LevelsParams autoLevels(const Bitmap& source, const LevelsParams& p, AutoLevels mode, double clipPercent);

Bitmap levels(const Bitmap& source, const LevelsParams& p, const OperationHooks& hooks = {});

} // namespace kestrova
