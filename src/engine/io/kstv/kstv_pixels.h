#pragma once
// A Bitmap inside a project record: format, size, alpha presence, palette, then the samples
// (rows packed without padding, then the alpha plane) as one zstd frame, or stored as they are.
//
//   u8 format, i32 width, i32 height, u8 alpha, [256 × u32 palette for Palette8],
//   u8 compression (0 stored, 1 zstd), u64 raw size, u64 stored size, stored bytes
#include "engine/io/kstv/kstv_stream.h"
#include "engine/pixels/bitmap.h"

namespace kestrova::kstv {

inline constexpr std::uint8_t kStored = 0;
inline constexpr std::uint8_t kZstd = 1;

void writeBitmap(Output& out, const Bitmap& bitmap, std::uint8_t compression = kZstd);
// Checks the size against Bitmap's limits and the stored size against the bytes left before it
// allocates anything.
Bitmap readBitmap(Input& in);

} // namespace kestrova::kstv
