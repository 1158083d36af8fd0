#pragma once
// Lossless coding of one block of pixel rows for project files.
//
// Each channel of the rows is taken apart from the others (a red or blue channel may first have
// green subtracted from it), each sample is replaced by its difference from a prediction made of
// its already-coded neighbours (none, left, up, the mean of left and up, the median edge
// predictor, or the mean of left, up, up-left and up-right; chosen per channel from sampled rows),
// and the differences are entropy-coded per byte plane with an order-0 range coder (rANS), or
// with zstd where long repeats make that smaller, or stored. A block never looks outside its own
// rows, so blocks are coded and decoded independently and on all cores.
//
//   u32 raw bytes, u8 channels, u8 bytes per sample, per channel u8 mode (predictor | 0x10 when
//   green is subtracted), then per byte plane (channel by channel, low byte first):
//   u8 coder (0 stored, 1 rANS, 2 zstd), u32 size, the coded bytes.
//   rANS: 256 frequencies (LEB128, summing to 4096), u32 final state, the bytes.
#include "engine/pixels/pixel_format.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrova::kstv {

// How the bytes of one row are made of samples.
struct SampleLayout {
    int channels = 1;       // interleaved samples per pixel
    int sampleBytes = 1;    // 1, or 2 for native-endian 16-bit samples
    int width = 0;          // pixels per row
    bool greenBase = false; // channels 0 and 2 may be coded as their difference from channel 1
    std::size_t rowBytes() const {
        return std::size_t(width) * std::size_t(channels) * std::size_t(sampleBytes);
    }
    bool operator==(const SampleLayout&) const = default;
};

// The layout of a bitmap's colour rows (packed, without padding), or of its alpha plane.
SampleLayout colourLayout(PixelFormat format, int width);
SampleLayout alphaLayout(int width);

// Largest coded size a block of `rawBytes` may have in a valid file: what the reader accepts
// before it allocates room for a coded block.
std::size_t maxCodedBytes(std::size_t rawBytes, const SampleLayout& layout);

// Codes `rows` rows starting at `first`, `stride` bytes apart.
std::vector<std::uint8_t> encodeRows(const SampleLayout& layout, const std::uint8_t* first,
                                     std::ptrdiff_t stride, int rows);

// Decodes a coded block into `rows` rows at `first`. Empty on success, else what is wrong; never
// reads outside [data, data + size) nor writes outside the rows.
QString decodeRows(const SampleLayout& layout, const std::uint8_t* data, std::size_t size,
                   std::uint8_t* first, std::ptrdiff_t stride, int rows);

// The raw size a coded block states (its first four bytes), or -1 when it is too short. Lets a
// reader check a block before it allocates the picture.
std::int64_t codedRawBytes(const std::uint8_t* data, std::size_t size);

} // namespace kestrova::kstv
