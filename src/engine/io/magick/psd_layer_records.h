#pragma once
// The opacity and visibility bytes of the layer records of a Photoshop file. ImageMagick folds a
// layer's opacity into its pixels on reading and cannot write either value, so the codec reads
// and sets these bytes itself around it.
#include "engine/io/io_result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrova {

struct PsdLayerRecord {
    std::size_t opacityOffset = 0; // of the opacity byte; the flags byte is two further on
    std::uint8_t opacity = 255;
    bool visible = true;
};

// The layer records of a PSD or PSB file in file order (bottom layer first); empty when the file
// has no layers or its layer section is malformed.
std::vector<PsdLayerRecord> psdLayerRecords(ByteSpan data);

// Flag bit of a hidden layer in the record's flags byte.
constexpr std::uint8_t kPsdLayerHidden = 0x02;

} // namespace kestrova
