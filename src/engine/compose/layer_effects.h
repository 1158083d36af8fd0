#pragma once
// Layer effects drawn from a layer's pixels already placed in output space.
#include "engine/compose/composite_layer.h"
#include "engine/compose/layer_source.h"

namespace kestrova::compose {

bool hasEffects(const CompositeLayer& layer);

// Output pixels around the layer that its effects may reach or read (shadow blur and offset,
// feathering and glow distances), at the given scale.
int effectMargin(const CompositeLayer& layer, double scale);
QPoint shadowOffset(const CompositeLayer& layer, double scale);

// Feathers the edges and adds the inner glow to `pixels` in place. Distances are measured from
// the outline of the layer's coverage (alpha > 0); the buffer must extend past the visible area
// by effectMargin() so that the outline is seen where it matters.
void applyEdgeEffects(const CompositeLayer& layer, double scale, RgbaBuffer& pixels);

// The soft shadow of `pixels` (the layer before feathering): the coverage blurred, tinted and
// offset; empty when the shadow is off.
RgbaBuffer softShadow(const CompositeLayer& layer, double scale, const RgbaBuffer& pixels);

} // namespace kestrova::compose
