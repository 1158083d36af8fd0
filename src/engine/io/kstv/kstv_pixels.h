#pragma once
// A Bitmap inside a project record: format, size, alpha presence, palette, then the samples
// (rows packed without padding, then the alpha plane) stored as they are, as one zstd frame, as
// independent zstd frames of a few rows each, or as independent predicted blocks of a few rows
// each (kstv_codec.h), which may refer to an identical block stored earlier in the file. Blocks
// are compressed and decompressed on all cores at once.
//
//   u8 format, i32 width, i32 height, u8 alpha, [256 × u32 palette for Palette8],
//   u8 compression (0 stored, 1 zstd, 2 zstd blocks, 3 shared predicted blocks), u64 raw size,
//   u64 stored size, stored bytes
//
// Stored bytes of zstd blocks: u32 colour rows per block, u32 alpha rows per block (0 without
// alpha), u64 size of each frame (colour blocks, then alpha blocks), the frames.
//
// Stored bytes of shared predicted blocks: u32 colour rows per block, u32 alpha rows per block,
// then for each block (colour blocks, then alpha blocks) a 33-byte entry
//   u8 kind (0 coded here, 1 shared), u64 offset (0 for kind 0; for kind 1 the absolute file
//   position of the coded block it shares, which lies before the end of this picture's data),
//   u64 coded size, 16 bytes XXH3-128 of the block's raw bytes (low half first),
// then the coded blocks of kind 0 in order. The hash of every decoded block is checked.
// Readers before this code stop with "unknown compression 3".
#include "engine/io/kstv/kstv_codec.h"
#include "engine/io/kstv/kstv_stream.h"
#include "engine/pixels/bitmap.h"

#include <unordered_map>

namespace kestrova::kstv {

inline constexpr std::uint8_t kStored = 0;
inline constexpr std::uint8_t kZstd = 1;
inline constexpr std::uint8_t kZstdBlocks = 2;
inline constexpr std::uint8_t kSharedBlocks = 3;

// The blocks of pixel rows written so far to one file, by content, so that a block identical to
// one of them (in another layer or variant) is written as a reference to it. A hash match alone
// never makes a reference: the rows are compared byte for byte. Holds a shared (copy-on-write)
// copy of every bitmap it indexes, so it lives no longer than one save.
class BlockIndex {
public:
    struct Hash {
        std::uint64_t low = 0, high = 0;
        bool operator==(const Hash&) const = default;
    };
    struct Block {
        Bitmap source;
        bool alpha = false;
        int firstRow = 0;
        int rows = 0;
        SampleLayout layout;
        qint64 offset = 0; // of the coded block in the file
        qint64 size = 0;
    };
    // The stored block with these exact rows, or null.
    const Block* find(const Hash& hash, const SampleLayout& layout, const std::uint8_t* first,
                      std::ptrdiff_t stride, int rows) const;
    void add(const Hash& hash, Block block);
    // Blocks that were written as references to an earlier one.
    int sharedCount() const { return m_shared; }
    void countShared() { ++m_shared; }
    // Tests only: index every block under one key, as if all hashes collided.
    bool collideForTesting = false;

private:
    struct KeyHash {
        std::size_t operator()(const Hash& h) const {
            return std::size_t(h.low ^ (h.high * 0x9E3779B97F4A7C15ull));
        }
    };
    std::unordered_map<Hash, std::vector<Block>, KeyHash> m_blocks;
    int m_shared = 0;
};

void writeBitmap(Output& out, const Bitmap& bitmap, std::uint8_t compression = kSharedBlocks);
// Checks the size against Bitmap's limits and the stored size against the bytes left before it
// allocates anything.
Bitmap readBitmap(Input& in);

} // namespace kestrova::kstv
