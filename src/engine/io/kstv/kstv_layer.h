#pragma once
// One layer inside a project record (stream version 12200):
//
//   u64 block size (bytes after this field), u8 kind, the common properties, the kind's content
//   (image: a bitmap block, see kstv_pixels.h), u8 state bits (selected, current).
//
// Every value is checked on reading (ranges, enumerations, finite numbers); the block must end
// exactly where its size says.
#include "engine/document/layer.h"
#include "engine/io/kstv/kstv_stream.h"

#include <memory>

namespace kestrova::kstv {

// State of a layer in its stack that is not a property of the layer.
struct LayerState {
    bool selected = false;
    bool current = false;
};

void writeLayer(Output& out, const Layer& layer, LayerState state, std::uint8_t compression);
std::unique_ptr<Layer> readLayer(Input& in, LayerState& state);

} // namespace kestrova::kstv
