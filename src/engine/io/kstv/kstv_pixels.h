#pragma once
// A Bitmap inside a project record: format, size, alpha presence, palette, then the samples
// (rows packed without padding, then the alpha plane) stored as they are, as one zstd frame, or
// as independent zstd frames of a few rows each, which are compressed and decompressed on all
// cores at once.
//
//   u8 format, i32 width, i32 height, u8 alpha, [256 × u32 palette for Palette8],
//   u8 compression (0 stored, 1 zstd, 2 zstd blocks), u64 raw size, u64 stored size, stored bytes
//
// Stored bytes of zstd blocks: u32 colour rows per block, u32 alpha rows per block (0 without
// alpha), u64 size of each frame (colour blocks, then alpha blocks), the frames.
#include "engine/io/kstv/kstv_stream.h"
#include "engine/pixels/bitmap.h"

namespace kestrova::kstv {

inline constexpr std::uint8_t kStored = 0;
inline constexpr std::uint8_t kZstd = 1;
inline constexpr std::uint8_t kZstdBlocks = 2;

void writeBitmap(Output& out, const Bitmap& bitmap, std::uint8_t compression = kZstdBlocks);
// Checks the size against Bitmap's limits and the stored size against the bytes left before it
// allocates anything.
Bitmap readBitmap(Input& in);

} // namespace kestrova::kstv
