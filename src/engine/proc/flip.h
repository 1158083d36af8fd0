#pragma once
// Mirroring a Bitmap (alpha plane included).
#include "engine/pixels/bitmap.h"

namespace kestrova {

enum class FlipDirection : int { Horizontal, Vertical };

struct FlipParams {
    FlipDirection direction = FlipDirection::Horizontal;
};

Bitmap flip(const Bitmap& source, const FlipParams& params);

} // namespace kestrova
