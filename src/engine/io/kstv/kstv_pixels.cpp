/*
 * Writes and reads a bitmap: a header (format, width, height, alpha flag, a 256-entry palette for
 * Palette8, compression code, raw size, stored size), then the colour rows packed without padding
 * followed by the alpha rows. The pixel bytes are either stored as they are, sent through one zstd
 * stream, cut into independently compressed zstd blocks listed in a size table, or cut into
 * predicted blocks coded by encodeRows that may refer to an equal block written earlier, found
 * through BlockIndex by hash and then byte comparison. Before the picture is allocated, the reader
 * checks every stated size against the header. Blocks are compressed and decompressed in batches
 * on all cores with cv::parallel_for_ and written and read in file order. 16-bit Rgb48 samples are
 * little-endian in the file, so big-endian hosts swap them.
 */
#include "engine/io/kstv/kstv_pixels.h"

#include "engine/io/image_limits.h"

#include <QThread>
#include <QtEndian>

#include <xxhash.h>
#include <zstd.h>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace kestrova::kstv {

namespace {

// 1 MiB: the slice size for reading stored data and the zstd stream, and the largest input buffer
// readBitmap allocates for those paths.
constexpr std::size_t kChunk = 1 << 20;
// zstd cannot shrink data more than this (a 128 KiB run in a 3-byte block), so a frame promising
// more is damaged; checking it first keeps a small file from demanding a huge allocation.
constexpr std::uint64_t kMaxZstdRatio = 1 << 15;

// Rounds the bits of a row up to whole bytes, using 64-bit arithmetic; for example, width 10 at 1
// bit per pixel gives (10 + 7) / 8 = 2 bytes.
std::size_t packedRowBytes(int width, PixelFormat f) {
    return std::size_t((std::int64_t(width) * bitsPerPixel(f) + 7) / 8);
}

// Lets unique_ptr free zstd contexts on every exit path, including a thrown KstvError.
struct ZstdCCtxDeleter {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct ZstdDCtxDeleter {
    void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};

// Rows of colour samples, then rows of alpha, as one sequence of byte spans.
template <typename Fn> void forEachSpan(const Bitmap& bitmap, Fn&& fn) {
    // Row length without stride padding: exactly the bytes each row contributes to the raw size.
    const std::size_t rowBytes = packedRowBytes(bitmap.width(), bitmap.format());
    for (int y = 0; y < bitmap.height(); ++y)
        fn(bitmap.constRow(y), rowBytes);
    if (bitmap.hasAlpha()) {
        const ConstPlaneView a = bitmap.alphaView();
        for (int y = 0; y < bitmap.height(); ++y)
            fn(a.row(y), std::size_t(bitmap.width()));
    }
}

// On little-endian hosts this does nothing. On big-endian hosts it swaps each of the `bytes / 2`
// 16-bit values in place.
void swapRgb48IfBigEndian([[maybe_unused]] std::uint8_t* row, [[maybe_unused]] std::size_t bytes) {
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    auto* p = reinterpret_cast<std::uint16_t*>(row);
    for (std::size_t i = 0; i < bytes / 2; ++i)
        p[i] = qbswap(p[i]);
#endif
}

// Raw bytes per block of independent zstd frames: small enough that a layer gives every core
// work, large enough that the frame headers and the table cost nothing.
constexpr std::size_t kBlockBytes = 2 << 20;
// Cap on the number of blocks a reader accepts, checked before the size table is allocated.
constexpr std::uint64_t kMaxBlocks = 1 << 20;

// Rows per block, so that a block holds about kBlockBytes (2 MiB). Example: 8000-byte rows give
// 2097152 / 8000 = 262 rows, clamped to the picture height. A row wider than 2 MiB gets a block of
// its own, and the max(1, …) avoids dividing by zero.
int rowsPerBlock(std::size_t rowBytes, int height) {
    return int(
        std::clamp<std::size_t>(kBlockBytes / std::max<std::size_t>(1, rowBytes), 1, std::size_t(height)));
}

// One plane of a bitmap as rows of packed bytes: the colour samples or the alpha plane.
struct PlaneRows {
    std::uint8_t* base = nullptr;
    std::ptrdiff_t stride = 0;
    std::size_t rowBytes = 0;
    int rows = 0;
    int rowsPerBlock = 1;
    // Ceiling division. Example: 1000 rows at 262 per block make 4 blocks, and the last one holds
    // 1000 − 786 = 214 rows.
    int blocks() const { return rows == 0 ? 0 : (rows + rowsPerBlock - 1) / rowsPerBlock; }
    int firstRow(int block) const { return block * rowsPerBlock; }
    int rowCount(int block) const { return std::min(rowsPerBlock, rows - firstRow(block)); }
    std::size_t blockBytes(int block) const { return rowBytes * std::size_t(rowCount(block)); }
    // Rows without padding follow each other, so a block is one span of memory.
    bool contiguous() const { return stride == std::ptrdiff_t(rowBytes); }
    // Multiplies in ptrdiff_t, so the offsets of large planes do not overflow int.
    std::uint8_t* row(int y) const { return base + y * stride; }
};

// The planes of a bitmap that is only read (the writer never stores through these pointers).
std::vector<PlaneRows> planesOf(const Bitmap& bitmap) {
    // Colour plane first, alpha plane second. The alpha plane is addressed with a stride equal to
    // its width, the same stride that aimPlanesAt and BlockIndex::find use.
    std::vector<PlaneRows> planes;
    const std::size_t rowBytes = packedRowBytes(bitmap.width(), bitmap.format());
    planes.push_back({const_cast<std::uint8_t*>(bitmap.constRow(0)), bitmap.stride(), rowBytes,
                      bitmap.height(), rowsPerBlock(rowBytes, bitmap.height())});
    if (bitmap.hasAlpha()) {
        const ConstPlaneView a = bitmap.alphaView();
        planes.push_back({const_cast<std::uint8_t*>(a.row(0)), std::ptrdiff_t(bitmap.width()),
                          std::size_t(bitmap.width()), bitmap.height(),
                          rowsPerBlock(std::size_t(bitmap.width()), bitmap.height())});
    }
    return planes;
}

// Every block of every plane as (plane, block) in file order.
std::vector<std::pair<int, int>> blockList(const std::vector<PlaneRows>& planes) {
    // The colour plane's blocks come first, then the alpha plane's; the writer's table and the
    // reader's table both follow this order.
    std::vector<std::pair<int, int>> list;
    for (int p = 0; p < int(planes.size()); ++p)
        for (int b = 0; b < planes[p].blocks(); ++b)
            list.emplace_back(p, b);
    return list;
}

// Big-endian hosts swap 16-bit samples on their way to and from the file.
bool needsSwap([[maybe_unused]] PixelFormat format, [[maybe_unused]] int plane) {
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    return format == PixelFormat::Rgb48 && plane == 0;
#else
    return false;
#endif
}

// Layout: two u32 rows-per-block values (0 for alpha when there is none), one u64 frame size per
// block, then the frames. The table is written as zeros first and filled in by seeking back, so
// the output device must be seekable.
void writeBlocks(Output& out, const Bitmap& bitmap) {
    const std::vector<PlaneRows> planes = planesOf(bitmap);
    const auto list = blockList(planes);
    out.u32(std::uint32_t(planes[0].rowsPerBlock));
    out.u32(planes.size() > 1 ? std::uint32_t(planes[1].rowsPerBlock) : 0u);
    const qint64 tableAt = out.pos();
    for (std::size_t i = 0; i < list.size(); ++i)
        out.u64(0); // frame sizes, patched below
    // A batch of blocks is compressed on all cores, then written in order; batches keep the
    // memory held at once to a few dozen compressed blocks.
    const int batch = std::max(8, 4 * QThread::idealThreadCount());
    // One frame buffer per batch slot, reused by every batch; slot k holds block start + k.
    std::vector<std::vector<std::uint8_t>> frames{std::size_t(batch)};
    std::vector<std::uint64_t> sizes(list.size());
    for (int start = 0; start < int(list.size()); start += batch) {
        const int count = std::min(batch, int(list.size()) - start);
        std::atomic<bool> failed{false};
        cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
            std::vector<std::uint8_t> packed;
            // Each worker has its own compression context, because a context cannot be shared
            // between threads.
            std::unique_ptr<ZSTD_CCtx, ZstdCCtxDeleter> cctx(ZSTD_createCCtx());
            ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 1);
            ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1); // damage is found, not shown
            for (int k = range.start; k < range.end; ++k) {
                const auto [p, b] = list[std::size_t(start + k)];
                const PlaneRows& plane = planes[std::size_t(p)];
                const std::size_t n = plane.blockBytes(b);
                const std::uint8_t* src = plane.row(plane.firstRow(b));
                // Rows with stride padding, or samples that must be swapped, are first copied into
                // one packed buffer, because ZSTD_compress2 takes a single span.
                if (!plane.contiguous() || needsSwap(bitmap.format(), p)) {
                    packed.resize(n);
                    for (int r = 0; r < plane.rowCount(b); ++r) {
                        std::memcpy(packed.data() + std::size_t(r) * plane.rowBytes,
                                    plane.row(plane.firstRow(b) + r), plane.rowBytes);
                        if (needsSwap(bitmap.format(), p))
                            swapRgb48IfBigEndian(packed.data() + std::size_t(r) * plane.rowBytes,
                                                 plane.rowBytes);
                    }
                    src = packed.data();
                }
                std::vector<std::uint8_t>& frame = frames[std::size_t(k)];
                // Sized to ZSTD_compressBound, so the output can never run out of room.
                frame.resize(ZSTD_compressBound(n));
                const std::size_t size = ZSTD_compress2(cctx.get(), frame.data(), frame.size(), src, n);
                if (ZSTD_isError(size))
                    failed = true;
                else
                    frame.resize(size);
            }
        });
        if (failed)
            throw KstvError{QStringLiteral("compression failed"), out.pos()};
        // The frames are written in block order, whatever order the workers finished in, so the
        // table order matches the file order.
        for (int k = 0; k < count; ++k) {
            out.bytes(frames[std::size_t(k)].data(), qint64(frames[std::size_t(k)].size()));
            sizes[std::size_t(start + k)] = frames[std::size_t(k)].size();
        }
    }
    const qint64 end = out.pos();
    // Goes back to the zero table, fills in the real sizes, and returns to the end so that later
    // writes follow the frames.
    out.device().seek(tableAt);
    for (std::uint64_t size : sizes)
        out.u64(size);
    out.device().seek(end);
}

// ---- shared predicted blocks ------------------------------------------------------------------

constexpr qint64 kEntryBytes = 33;

struct XxhStateDeleter {
    void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};

// XXH3-128 of a block's rows as the file holds them (16-bit samples little-endian).
BlockIndex::Hash hashRows(const std::uint8_t* first, std::ptrdiff_t stride, std::size_t rowBytes, int rows,
                          [[maybe_unused]] bool swap16) {
    // Two ways give the same hash: one call over contiguous bytes, or a streaming state fed row by
    // row when there is padding. On big-endian hosts, swapped Rgb48 rows are first copied and
    // swapped, so both byte orders hash the file's bytes.
    XXH128_hash_t h;
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    if (swap16) {
        std::vector<std::uint8_t> copy(rowBytes * std::size_t(rows));
        for (int r = 0; r < rows; ++r) {
            std::memcpy(copy.data() + std::size_t(r) * rowBytes, first + r * stride, rowBytes);
            swapRgb48IfBigEndian(copy.data() + std::size_t(r) * rowBytes, rowBytes);
        }
        h = XXH3_128bits(copy.data(), copy.size());
        return {h.low64, h.high64};
    }
#endif
    // A single row is contiguous whatever the stride.
    if (stride == std::ptrdiff_t(rowBytes) || rows == 1) {
        h = XXH3_128bits(first, rowBytes * std::size_t(rows));
    } else {
        std::unique_ptr<XXH3_state_t, XxhStateDeleter> state(XXH3_createState());
        XXH3_128bits_reset(state.get());
        for (int r = 0; r < rows; ++r)
            XXH3_128bits_update(state.get(), first + r * stride, rowBytes);
        h = XXH3_128bits_digest(state.get());
    }
    return {h.low64, h.high64};
}

// Byte comparison row by row. A block is only shared when this confirms the match, so equal hashes
// alone never make two blocks the same.
bool sameRows(const std::uint8_t* a, std::ptrdiff_t aStride, const std::uint8_t* b, std::ptrdiff_t bStride,
              std::size_t rowBytes, int rows) {
    for (int r = 0; r < rows; ++r)
        if (std::memcmp(a + r * aStride, b + r * bStride, rowBytes) != 0)
            return false;
    return true;
}

// One table entry of 33 bytes: u8 kind, u64 offset (0 for a block coded here), u64 size, and the
// hash as two u64 halves.
struct SharedEntry {
    std::uint8_t kind = 0; // 0 coded here, 1 shared
    qint64 offset = 0;     // of the coded block in the file
    qint64 size = 0;
    BlockIndex::Hash hash;
};

// Layout: two u32 rows-per-block values, a zeroed table of 33-byte entries, then the blocks coded
// here. A block equal to one already written is not coded again; its entry refers to the earlier
// block's offset and size.
void writeShared(Output& out, const Bitmap& bitmap) {
    const std::vector<PlaneRows> planes = planesOf(bitmap);
    const SampleLayout layouts[2] = {colourLayout(bitmap.format(), bitmap.width()),
                                     alphaLayout(bitmap.width())};
    const auto list = blockList(planes);
    out.u32(std::uint32_t(planes[0].rowsPerBlock));
    out.u32(planes.size() > 1 ? std::uint32_t(planes[1].rowsPerBlock) : 0u);
    const qint64 tableAt = out.pos();
    // Placeholder table, overwritten with the entries once every block's offset is known.
    const std::vector<char> zeros(list.size() * std::size_t(kEntryBytes), 0);
    out.bytes(zeros.data(), qint64(zeros.size())); // patched below
    BlockIndex local;
    // The output's own index reaches back to blocks of bitmaps written before this one; without
    // it, only blocks of this bitmap can be shared.
    BlockIndex& index = out.blockIndex() ? *out.blockIndex() : local;
    std::vector<SharedEntry> entries(list.size());
    const int batch = std::max(8, 4 * QThread::idealThreadCount());
    std::vector<std::vector<std::uint8_t>> coded{std::size_t(batch)};
    for (int start = 0; start < int(list.size()); start += batch) {
        const int count = std::min(batch, int(list.size()) - start);
        // For batch slot k: the plane, the pointer to its first row, the stride, the row count and
        // the number of its first row.
        auto rowsOf = [&](int k) {
            const auto [p, b] = list[std::size_t(start + k)];
            const PlaneRows& plane = planes[std::size_t(p)];
            return std::tuple{p, plane.row(plane.firstRow(b)), plane.stride, plane.rowCount(b),
                              plane.firstRow(b)};
        };
        // Hashes are computed in parallel; each worker writes only its own entries.
        cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
            for (int k = range.start; k < range.end; ++k) {
                const auto [p, first, stride, rows, firstRow] = rowsOf(k);
                entries[std::size_t(start + k)].hash =
                    hashRows(first, stride, layouts[p].rowBytes(), rows, needsSwap(bitmap.format(), p));
            }
        });
        // Blocks equal to one written before, or to an earlier one of this batch, are not coded.
        std::vector<const BlockIndex::Block*> earlier(std::size_t(count), nullptr);
        std::vector<int> sameAs(std::size_t(count), -1);
        // Runs on one thread, because it reads the decisions made for earlier slots. The index is
        // searched first (blocks written before this batch), then earlier slots of this batch.
        for (int k = 0; k < count; ++k) {
            const auto [p, first, stride, rows, firstRow] = rowsOf(k);
            const BlockIndex::Hash& hash = entries[std::size_t(start + k)].hash;
            earlier[std::size_t(k)] = index.find(hash, layouts[p], first, stride, rows);
            if (earlier[std::size_t(k)])
                continue;
            for (int j = 0; j < k; ++j) {
                const auto [pj, firstJ, strideJ, rowsJ, firstRowJ] = rowsOf(j);
                // The target must be a block coded here, not one that is itself a reference, so
                // every reference points at bytes that were actually written. collideForTesting
                // skips the hash test and leaves the decision to layout, row count and byte
                // comparison.
                if (sameAs[std::size_t(j)] < 0 && !earlier[std::size_t(j)] &&
                    (index.collideForTesting || entries[std::size_t(start + j)].hash == hash) &&
                    layouts[pj] == layouts[p] && rowsJ == rows &&
                    sameRows(firstJ, strideJ, first, stride, layouts[p].rowBytes(), rows)) {
                    sameAs[std::size_t(k)] = j;
                    break;
                }
            }
        }
        // Only blocks that found no earlier match are coded.
        cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
            for (int k = range.start; k < range.end; ++k) {
                if (earlier[std::size_t(k)] || sameAs[std::size_t(k)] >= 0)
                    continue;
                const auto [p, first, stride, rows, firstRow] = rowsOf(k);
                coded[std::size_t(k)] = encodeRows(layouts[p], first, stride, rows);
            }
        });
        // Runs in slot order, so the offset of a slot j < k is already set when slot k copies it.
        for (int k = 0; k < count; ++k) {
            SharedEntry& e = entries[std::size_t(start + k)];
            if (const BlockIndex::Block* b = earlier[std::size_t(k)]) {
                e.kind = 1;
                e.offset = b->offset;
                e.size = b->size;
                index.countShared();
            } else if (const int j = sameAs[std::size_t(k)]; j >= 0) {
                e.kind = 1;
                e.offset = entries[std::size_t(start + j)].offset;
                e.size = entries[std::size_t(start + j)].size;
                index.countShared();
            } else {
                const auto [p, first, stride, rows, firstRow] = rowsOf(k);
                e.offset = out.pos();
                e.size = qint64(coded[std::size_t(k)].size());
                out.bytes(coded[std::size_t(k)].data(), e.size);
                // Swapping with an empty vector releases the coded bytes now, not when the slot is
                // reused.
                std::vector<std::uint8_t>().swap(coded[std::size_t(k)]);
                // Recorded after writing, so later blocks and later bitmaps can refer to this
                // block; find uses the recorded bitmap, plane and rows to compare bytes.
                index.add(e.hash, {bitmap, p == 1, firstRow, rows, layouts[p], e.offset, e.size});
            }
        }
    }
    const qint64 end = out.pos();
    out.device().seek(tableAt);
    for (const SharedEntry& e : entries) {
        out.u8(e.kind);
        // Blocks coded here store offset 0; readShared rejects any other value for them.
        out.u64(e.kind == 1 ? std::uint64_t(e.offset) : 0u);
        out.u64(std::uint64_t(e.size));
        out.u64(e.hash.low);
        out.u64(e.hash.high);
    }
    out.device().seek(end);
}

// A failed allocation is reported at the bitmap header's position.
Bitmap allocateBitmap(const Input& in, qint64 headerAt, int width, int height, PixelFormat format,
                      const QVector<QRgb>& palette, bool alpha) {
    // Every sample is written by the decoder (or the read fails), so no zero-filling first.
    Bitmap bitmap(width, height, format, Bitmap::Uninitialized{});
    if (bitmap.isNull())
        in.failAt(headerAt, QStringLiteral("not enough memory for the picture"));
    if (format == PixelFormat::Palette8)
        bitmap.setPalette(palette);
    if (alpha)
        bitmap.ensureAlpha(Bitmap::Uninitialized{});
    return bitmap;
}

// Points the colour plane (and the alpha plane, when there is one) at the rows of `bitmap`, which
// the decoders then fill directly.
void aimPlanesAt(std::vector<PlaneRows>& planes, Bitmap& bitmap) {
    // Until this call the planes hold only the layout taken from the header, with no memory behind
    // them.
    planes[0].base = bitmap.row(0);
    planes[0].stride = bitmap.stride();
    if (planes.size() > 1) {
        planes[1].base = bitmap.alphaView().row(0);
        planes[1].stride = bitmap.width();
    }
}

// Reader for writeBlocks' layout. Everything is checked from the header and table first: rows per
// block in 1..height, the block count, every frame size non-zero and at most `stored`, and the
// total. Only then is the picture allocated.
Bitmap readBlocks(Input& in, int width, int height, PixelFormat format, const QVector<QRgb>& palette,
                  bool alpha, std::uint64_t stored) {
    const qint64 headerAt = in.pos();
    const qint64 end = in.pos() + qint64(stored);
    const std::size_t rowBytes = packedRowBytes(width, format);
    const std::uint32_t colourRows = in.u32();
    const std::uint32_t alphaRows = in.u32();
    // Rows per block set the block count, so a value of 0 or one larger than the height fails. The
    // alpha count must be 0 exactly when there is no alpha.
    if (colourRows == 0 || colourRows > std::uint32_t(height) ||
        (alpha ? alphaRows == 0 || alphaRows > std::uint32_t(height) : alphaRows != 0))
        in.failAt(headerAt, QStringLiteral("damaged pixel data (block rows)"));
    // The block layout first, from the header alone, to check the table before allocating.
    std::vector<PlaneRows> planes{{nullptr, 0, rowBytes, height, int(colourRows)}};
    if (alpha)
        planes.push_back({nullptr, 0, std::size_t(width), height, int(alphaRows)});
    const auto list = blockList(planes);
    // Fails when the block count exceeds kMaxBlocks or the table alone cannot fit in the remaining
    // data, before the sizes vector is allocated.
    if (list.size() > kMaxBlocks || qint64(list.size()) * 8 > in.bytesLeft())
        in.failAt(headerAt, QStringLiteral("damaged pixel data (block table)"));
    const qint64 tableAt = in.pos();
    std::vector<std::uint64_t> sizes(list.size());
    // Starts with the 8 bytes of the two u32 rows-per-block fields and the 8-byte table entries,
    // so the sum must equal `stored` exactly.
    std::uint64_t total = 8 + 8 * std::uint64_t(list.size());
    for (std::uint64_t& size : sizes) {
        size = in.u64();
        if (size == 0 || size > stored)
            in.failAt(tableAt, QStringLiteral("damaged pixel data (block table)"));
        total += size;
    }
    if (total != stored)
        in.failAt(tableAt, QStringLiteral("damaged pixel data (block sizes)"));

    Bitmap bitmap = allocateBitmap(in, headerAt, width, height, format, palette, alpha);
    aimPlanesAt(planes, bitmap);

    // Batches of frames are read in order, then decompressed on all cores straight into the rows.
    const int batch = std::max(8, 4 * QThread::idealThreadCount());
    std::vector<std::uint8_t> input;
    std::vector<std::size_t> offsets;
    for (int start = 0; start < int(list.size()); start += batch) {
        const int count = std::min(batch, int(list.size()) - start);
        const qint64 batchAt = in.pos();
        // Prefix sums of the batch's frame sizes; for example, sizes 10 and 20 give offsets 0, 10
        // and 30, and the last one is the bytes to read.
        offsets.assign(std::size_t(count) + 1, 0);
        for (int k = 0; k < count; ++k)
            offsets[std::size_t(k) + 1] =
                offsets[std::size_t(k)] + std::size_t(sizes[std::size_t(start + k)]);
        input.resize(offsets.back());
        in.bytes(input.data(), qint64(input.size()));
        std::atomic<int> failedBlock{-1};
        cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
            // One decompression context per worker, reused for every block in its range.
            std::unique_ptr<ZSTD_DCtx, ZstdDCtxDeleter> dctx(ZSTD_createDCtx());
            std::vector<std::uint8_t> packed;
            for (int k = range.start; k < range.end; ++k) {
                const auto [p, b] = list[std::size_t(start + k)];
                const PlaneRows& plane = planes[std::size_t(p)];
                const std::size_t n = plane.blockBytes(b);
                const std::uint8_t* src = input.data() + offsets[std::size_t(k)];
                const std::size_t srcSize = offsets[std::size_t(k) + 1] - offsets[std::size_t(k)];
                // Contiguous planes are decoded straight into the bitmap; padded ones go through
                // `packed` and are copied row by row.
                const bool direct = plane.contiguous();
                std::uint8_t* dst = plane.row(plane.firstRow(b));
                if (!direct) {
                    packed.resize(n);
                    dst = packed.data();
                }
                // The frame header must state exactly the block's byte count, and decompression
                // must produce that many bytes. A zstd error code never equals n, so it fails too.
                if (ZSTD_getFrameContentSize(src, srcSize) != n ||
                    ZSTD_decompressDCtx(dctx.get(), dst, n, src, srcSize) != n) {
                    // When several blocks fail, the one reported is whichever worker stored its
                    // number last.
                    failedBlock = start + k;
                    continue;
                }
                if (!direct)
                    for (int r = 0; r < plane.rowCount(b); ++r)
                        std::memcpy(plane.row(plane.firstRow(b) + r),
                                    packed.data() + std::size_t(r) * plane.rowBytes, plane.rowBytes);
                if (needsSwap(format, p))
                    for (int r = 0; r < plane.rowCount(b); ++r)
                        swapRgb48IfBigEndian(plane.row(plane.firstRow(b) + r), plane.rowBytes);
            }
        });
        if (failedBlock >= 0) {
            // The failing frame's file offset is the batch start plus the sizes of the frames
            // before it.
            qint64 at = batchAt;
            for (int k = start; k < failedBlock; ++k)
                at += qint64(sizes[std::size_t(k)]);
            in.failAt(at, QStringLiteral("damaged pixel data (block %1)").arg(failedBlock.load()));
        }
    }
    // After the last batch, the read position must be exactly `stored` bytes past the header.
    if (in.pos() != end)
        in.failAt(in.pos(), QStringLiteral("damaged pixel data (block sizes)"));
    return bitmap;
}

// Reader for writeShared's layout. Each entry is checked: kind 0 or 1, offset 0 for a block coded
// here, size from 1 to maxCodedBytes, and a shared range that ends before this bitmap's data ends.
// Shared blocks' heads are checked before allocation, and every decoded block must match its hash.
Bitmap readShared(Input& in, int width, int height, PixelFormat format, const QVector<QRgb>& palette,
                  bool alpha, std::uint64_t raw, std::uint64_t stored) {
    const qint64 headerAt = in.pos();
    const qint64 end = in.pos() + qint64(stored);
    const SampleLayout layouts[2] = {colourLayout(format, width), alphaLayout(width)};
    const std::uint32_t colourRows = in.u32();
    const std::uint32_t alphaRows = in.u32();
    if (colourRows == 0 || colourRows > std::uint32_t(height) ||
        (alpha ? alphaRows == 0 || alphaRows > std::uint32_t(height) : alphaRows != 0))
        in.failAt(headerAt, QStringLiteral("damaged pixel data (block rows)"));
    std::vector<PlaneRows> planes{{nullptr, 0, layouts[0].rowBytes(), height, int(colourRows)}};
    if (alpha)
        planes.push_back({nullptr, 0, layouts[1].rowBytes(), height, int(alphaRows)});
    const auto list = blockList(planes);
    // Each entry is kEntryBytes (33) bytes, so a table longer than the remaining data fails before
    // the entries are allocated.
    if (list.size() > kMaxBlocks || qint64(list.size()) * kEntryBytes > in.bytesLeft())
        in.failAt(headerAt, QStringLiteral("damaged pixel data (block table)"));
    const qint64 tableAt = in.pos();
    std::vector<SharedEntry> entries(list.size());
    std::uint64_t own = 0, all = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const qint64 entryAt = in.pos();
        SharedEntry& e = entries[i];
        e.kind = in.u8();
        const std::uint64_t offset = in.u64();
        const std::uint64_t size = in.u64();
        e.hash.low = in.u64();
        e.hash.high = in.u64();
        const auto [p, b] = list[i];
        const std::size_t limit = maxCodedBytes(planes[std::size_t(p)].blockBytes(b), layouts[p]);
        if (e.kind > 1 || (e.kind == 0 && offset != 0))
            in.failAt(entryAt, QStringLiteral("damaged pixel data (block %1 kind)").arg(i));
        if (size == 0 || size > limit)
            in.failAt(entryAt, QStringLiteral("damaged pixel data (block %1 of %2 bytes)").arg(i).arg(size));
        // Written as size > end − offset, so offset + size cannot overflow. Shared offsets are
        // file positions, so they may point before this bitmap.
        if (e.kind == 1 && (offset > std::uint64_t(end) || size > std::uint64_t(end) - offset))
            in.failAt(entryAt, QStringLiteral("reference to missing pixel data at byte %1").arg(offset));
        e.offset = qint64(offset);
        e.size = qint64(size);
        if (e.kind == 0)
            own += size;
        all += size;
    }
    // Only blocks coded here lie inside `stored`: 8 header bytes + 33 per entry + their sizes must
    // equal it.
    if (std::uint64_t(8 + qint64(list.size()) * kEntryBytes) + own != stored)
        in.failAt(tableAt, QStringLiteral("damaged pixel data (block sizes)"));
    // All coded bytes, shared included, bound the raw size. Example: 100 coded bytes allow at most
    // 100 × 32768 + 4096 raw bytes.
    if (raw > all * kMaxZstdRatio + 4096)
        in.failAt(headerAt, QStringLiteral("pixel data size %1 does not match the picture").arg(raw));
    // A shared block must state the size and layout of the block that refers to it before the
    // picture is allocated.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const SharedEntry& e = entries[i];
        if (e.kind != 1)
            continue;
        const qint64 entryAt = tableAt + qint64(i) * kEntryBytes;
        std::uint8_t head[6];
        // Reads the referenced block's first six bytes: per the codec layout, a u32 raw size, then
        // the channel count and the bytes per sample, which are compared with what this block
        // needs.
        in.bytesAt(e.offset, head, std::min<qint64>(6, e.size), end, entryAt);
        const auto [p, b] = list[i];
        const std::uint64_t expected = planes[std::size_t(p)].blockBytes(b);
        // A referenced block shorter than six bytes states no size (-1), so it fails.
        const std::int64_t stated = e.size >= 6 ? codedRawBytes(head, 6) : -1;
        if (stated != std::int64_t(expected) || head[4] != layouts[p].channels ||
            head[5] != layouts[p].sampleBytes)
            in.failAt(entryAt, QStringLiteral("shared pixel block at byte %1 is not a block of %2 bytes")
                                   .arg(e.offset)
                                   .arg(expected));
    }

    Bitmap bitmap = allocateBitmap(in, headerAt, width, height, format, palette, alpha);
    aimPlanesAt(planes, bitmap);

    const int batch = std::max(8, 4 * QThread::idealThreadCount());
    std::vector<std::uint8_t> input;
    std::vector<std::size_t> offsets;
    for (int start = 0; start < int(list.size()); start += batch) {
        const int count = std::min(batch, int(list.size()) - start);
        offsets.assign(std::size_t(count) + 1, 0);
        for (int k = 0; k < count; ++k)
            offsets[std::size_t(k) + 1] =
                offsets[std::size_t(k)] + std::size_t(entries[std::size_t(start + k)].size);
        input.resize(offsets.back());
        // A block coded here reports failures at its own bytes; a shared one reports them at its
        // table entry.
        std::vector<qint64> at(static_cast<std::size_t>(count)); // where a failure of each block is reported
        for (int k = 0; k < count; ++k) {
            const SharedEntry& e = entries[std::size_t(start + k)];
            std::uint8_t* dst = input.data() + offsets[std::size_t(k)];
            if (e.kind == 0) {
                at[std::size_t(k)] = in.pos();
                in.bytes(dst, e.size);
            } else {
                at[std::size_t(k)] = tableAt + qint64(start + k) * kEntryBytes;
                // Shared bytes are fetched by offset, bounded by `end`, into the same batch buffer
                // as the blocks coded here.
                in.bytesAt(e.offset, dst, e.size, end, at[std::size_t(k)]);
            }
        }
        std::vector<QString> errors(static_cast<std::size_t>(count));
        cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
            for (int k = range.start; k < range.end; ++k) {
                const auto [p, b] = list[std::size_t(start + k)];
                const PlaneRows& plane = planes[std::size_t(p)];
                std::uint8_t* first = plane.row(plane.firstRow(b));
                // Decodes straight into the bitmap's rows, then rehashes them. A shared reference
                // that decodes to other content than the hash recorded for this block fails.
                QString error = decodeRows(layouts[p], input.data() + offsets[std::size_t(k)],
                                           offsets[std::size_t(k) + 1] - offsets[std::size_t(k)], first,
                                           plane.stride, plane.rowCount(b));
                if (error.isEmpty() &&
                    !(hashRows(first, plane.stride, plane.rowBytes, plane.rowCount(b),
                               needsSwap(format, p)) == entries[std::size_t(start + k)].hash))
                    error = QStringLiteral("content does not match its hash");
                errors[std::size_t(k)] = error;
            }
        });
        for (int k = 0; k < count; ++k)
            if (!errors[std::size_t(k)].isEmpty())
                in.failAt(at[std::size_t(k)], QStringLiteral("damaged pixel data (block %1: %2)")
                                                  .arg(start + k)
                                                  .arg(errors[std::size_t(k)]));
    }
    // The reads of blocks coded here must end exactly `stored` bytes after the header.
    if (in.pos() != end)
        in.failAt(in.pos(), QStringLiteral("damaged pixel data (block sizes)"));
    return bitmap;
}

} // namespace

const BlockIndex::Block* BlockIndex::find(const Hash& hash, const SampleLayout& layout,
                                          const std::uint8_t* first, std::ptrdiff_t stride, int rows) const {
    // With collideForTesting every block is filed under the empty Hash{}, so one bucket holds them
    // all and only layout, row count and bytes decide.
    const auto it = m_blocks.find(collideForTesting ? Hash{} : hash);
    if (it == m_blocks.end())
        return nullptr;
    for (const Block& b : it->second) {
        if (!(b.layout == layout) || b.rows != rows)
            continue;
        const std::uint8_t* other =
            b.alpha ? b.source.alphaView().row(b.firstRow) : b.source.constRow(b.firstRow);
        // Alpha rows are addressed with a stride equal to the bitmap's width, as in planesOf.
        const std::ptrdiff_t otherStride = b.alpha ? std::ptrdiff_t(b.source.width()) : b.source.stride();
        if (sameRows(other, otherStride, first, stride, layout.rowBytes(), rows))
            return &b;
    }
    return nullptr;
}

void BlockIndex::add(const Hash& hash, Block block) {
    // Several different blocks may share a bucket; find compares bytes to tell them apart.
    m_blocks[collideForTesting ? Hash{} : hash].push_back(std::move(block));
}

// Writes the header and then the pixel data in the chosen mode. The stored size is written as 0
// and filled in at the end, so the device must be seekable.
void writeBitmap(Output& out, const Bitmap& bitmap, std::uint8_t compression) {
    if (compression > kSharedBlocks)
        throw KstvError{QStringLiteral("unknown compression %1").arg(compression), out.pos()};
    out.u8(std::uint8_t(bitmap.format()));
    out.i32(bitmap.width());
    out.i32(bitmap.height());
    out.u8(bitmap.hasAlpha() ? 1 : 0);
    // A null bitmap writes kStored with raw and stored sizes of 0 and no palette, which readBitmap
    // accepts only for an empty picture.
    if (bitmap.isNull()) {
        out.u8(kStored);
        out.u64(0);
        out.u64(0);
        return;
    }
    if (bitmap.format() == PixelFormat::Palette8) {
        const QVector<QRgb>& pal = bitmap.palette();
        // The palette is always 256 entries, with zeros after the bitmap's last colour.
        for (int i = 0; i < 256; ++i)
            out.u32(i < pal.size() ? pal[i] : 0u);
    }
    // Example: 100 × 50 pixels with 24-bit colour and alpha give 300 × 50 + 100 × 50 = 20000 raw
    // bytes.
    const std::uint64_t raw =
        std::uint64_t(packedRowBytes(bitmap.width(), bitmap.format())) * bitmap.height() +
        (bitmap.hasAlpha() ? std::uint64_t(bitmap.width()) * bitmap.height() : 0);
    out.u8(compression);
    out.u64(raw);
    const qint64 sizeAt = out.pos();
    out.u64(0); // stored size, patched below
    const qint64 start = out.pos();
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    std::vector<std::uint8_t> swapped;
#endif
    // On big-endian hosts the pointer returned refers to `swapped`, which the next call
    // overwrites, so each span must be used before the next one is prepared.
    auto prepare = [&](const std::uint8_t* data, std::size_t n) -> const std::uint8_t* {
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        if (bitmap.format() == PixelFormat::Rgb48) {
            swapped.assign(data, data + n);
            swapRgb48IfBigEndian(swapped.data(), n);
            return swapped.data();
        }
#endif
        return data;
    };
    if (compression == kStored) {
        forEachSpan(bitmap,
                    [&](const std::uint8_t* data, std::size_t n) { out.bytes(prepare(data, n), qint64(n)); });
    } else if (compression == kZstdBlocks) {
        writeBlocks(out, bitmap);
    } else if (compression == kSharedBlocks) {
        writeShared(out, bitmap);
    } else {
        std::unique_ptr<ZSTD_CCtx, ZstdCCtxDeleter> cctx(ZSTD_createCCtx());
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 1);
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
        // Worker threads when the library has them (an error here just means single-threaded).
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_nbWorkers, std::clamp(QThread::idealThreadCount(), 1, 4));
        // The pledged size makes the frame header state the raw size, which readBitmap checks
        // against `raw` before allocating.
        ZSTD_CCtx_setPledgedSrcSize(cctx.get(), raw);
        std::vector<char> buffer(ZSTD_CStreamOutSize());
        // Feeds one span and writes whatever output the call gives. With ZSTD_e_continue it stops
        // once the input is consumed; with ZSTD_e_end it stops once zstd reports nothing left to
        // flush.
        auto pump = [&](const void* data, std::size_t n, ZSTD_EndDirective mode) {
            ZSTD_inBuffer input{data, n, 0};
            for (;;) {
                ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
                const std::size_t left = ZSTD_compressStream2(cctx.get(), &output, &input, mode);
                if (ZSTD_isError(left))
                    throw KstvError{QStringLiteral("compression failed: %1").arg(ZSTD_getErrorName(left)),
                                    out.pos()};
                out.bytes(buffer.data(), qint64(output.pos));
                const bool done = mode == ZSTD_e_end ? left == 0 : input.pos == input.size;
                if (done)
                    break;
            }
        };
        forEachSpan(bitmap, [&](const std::uint8_t* data, std::size_t n) {
            pump(prepare(data, n), n, ZSTD_e_continue);
        });
        // Ends the frame after the last span, writing the last block and the checksum.
        pump(nullptr, 0, ZSTD_e_end);
    }
    out.patchU64(sizeAt, std::uint64_t(out.pos() - start));
}

// Reads the header and checks the format, the size limit, the stored size against the remaining
// data, and the raw size against the dimensions. The block modes are handed to their own readers;
// stored and single-stream zstd data are then read in 1 MiB slices.
Bitmap readBitmap(Input& in) {
    const qint64 headerAt = in.pos();
    const std::uint8_t formatValue = in.u8();
    if (formatValue > std::uint8_t(PixelFormat::Rgb48))
        in.failAt(headerAt, QStringLiteral("unknown pixel format %1").arg(formatValue));
    const auto format = PixelFormat(formatValue);
    const std::int32_t width = in.i32();
    const std::int32_t height = in.i32();
    const bool alpha = in.flag();
    // An empty picture has no palette and must state raw and stored sizes of 0; it returns a
    // default Bitmap.
    const bool empty = format == PixelFormat::None || (width == 0 && height == 0);
    if (!empty)
        if (const QString tooLarge = checkImageSize(width, height); !tooLarge.isEmpty())
            in.failAt(headerAt, tooLarge);
    QVector<QRgb> palette;
    if (!empty && format == PixelFormat::Palette8) {
        palette.resize(256);
        for (int i = 0; i < 256; ++i)
            palette[i] = in.u32();
    }
    const qint64 compressionAt = in.pos();
    const std::uint8_t compression = in.u8();
    if (compression > kSharedBlocks)
        in.failAt(compressionAt, QStringLiteral("unknown compression %1").arg(compression));
    const std::uint64_t raw = in.u64();
    const qint64 storedAt = in.pos();
    const std::uint64_t stored = in.u64();
    if (stored > std::uint64_t(in.bytesLeft()))
        in.failAt(storedAt, QStringLiteral("pixel data of %1 bytes past the end of data").arg(stored));
    if (empty) {
        if (raw != 0 || stored != 0)
            in.failAt(storedAt, QStringLiteral("pixel data for an empty picture"));
        return {};
    }
    const std::size_t rowBytes = packedRowBytes(width, format);
    const std::uint64_t expected = std::uint64_t(rowBytes) * std::uint64_t(height) +
                                   (alpha ? std::uint64_t(width) * std::uint64_t(height) : 0);
    if (raw != expected)
        in.failAt(storedAt, QStringLiteral("pixel data size %1 does not match the picture").arg(raw));
    // Stored data must be exactly `raw` bytes. The zstd modes must be large enough for `raw` at
    // the highest possible ratio. Shared blocks are checked in readShared, where the sizes of
    // shared blocks are known.
    if ((compression == kStored && stored != raw) ||
        (compression != kStored && compression != kSharedBlocks && raw > stored * kMaxZstdRatio + 4096))
        in.failAt(storedAt, QStringLiteral("pixel data size %1 does not match the picture").arg(stored));
    // Counts the pixels against the input's limit before any allocation of the picture.
    in.chargePixels(std::int64_t(width) * height, headerAt);
    if (compression == kZstdBlocks)
        return readBlocks(in, width, height, format, palette, alpha, stored);
    if (compression == kSharedBlocks)
        return readShared(in, width, height, format, palette, alpha, raw, stored);

    // The zstd frame states its decompressed size in its header: read that before allocating, so
    // data that is not a frame of this size costs no allocation of the picture's size.
    const qint64 dataAt = in.pos();
    std::vector<std::uint8_t> input(std::min<std::uint64_t>(stored, kChunk));
    std::size_t preread = 0;
    // The first slice, up to 1 MiB, is read now for the frame header and later reused by the
    // decoding loop.
    if (compression == kZstd) {
        preread = input.size();
        in.bytes(input.data(), qint64(preread));
        const unsigned long long content = ZSTD_getFrameContentSize(input.data(), preread);
        if (content != raw)
            in.failAt(dataAt, QStringLiteral("damaged pixel data (frame header)"));
    }

    Bitmap bitmap = allocateBitmap(in, headerAt, width, height, format, palette, alpha);

    // Where decompressed bytes go: colour rows, then alpha rows.
    const ImageView colour = bitmap.view();
    const PlaneView alphaPlane = bitmap.alphaView();
    std::uint64_t written = 0;
    // Maps the running byte count onto colour rows, then alpha rows. Example: 30-byte rows and
    // written = 65 give row 2, offset 5, with 25 bytes of room left in that row.
    auto sink = [&](const std::uint8_t* data, std::size_t n) {
        while (n > 0) {
            const std::uint64_t colourBytes = std::uint64_t(rowBytes) * height;
            std::uint8_t* dst;
            std::size_t room;
            if (written < colourBytes) {
                const auto y = int(written / rowBytes);
                const std::size_t x = std::size_t(written % rowBytes);
                dst = colour.row(y) + x;
                room = rowBytes - x;
            } else {
                const std::uint64_t a = written - colourBytes;
                const auto y = int(a / std::uint64_t(width));
                const std::size_t x = std::size_t(a % std::uint64_t(width));
                dst = alphaPlane.row(y) + x;
                room = std::size_t(width) - x;
            }
            const std::size_t take = std::min(room, n);
            std::memcpy(dst, data, take);
            data += take;
            n -= take;
            written += take;
        }
    };

    if (compression == kStored) {
        std::uint64_t left = stored;
        while (left > 0) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left, kChunk));
            in.bytes(input.data(), qint64(n));
            sink(input.data(), n);
            left -= n;
        }
    } else {
        std::unique_ptr<ZSTD_DCtx, ZstdDCtxDeleter> dctx(ZSTD_createDCtx());
        // A frame may ask for a window of at most 128 MiB; larger ones are refused.
        ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, 27);
        std::vector<std::uint8_t> output(ZSTD_DStreamOutSize());
        std::uint64_t left = stored;
        // Starts non-zero, so that data which never completes a frame is reported as incomplete.
        std::size_t last = 1;
        while (left > 0) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left, kChunk));
            if (preread) // the first chunk was read with the frame header
                preread = 0;
            else
                in.bytes(input.data(), qint64(n));
            left -= n;
            ZSTD_inBuffer src{input.data(), n, 0};
            while (src.pos < src.size) {
                ZSTD_outBuffer dst{output.data(), output.size(), 0};
                last = ZSTD_decompressStream(dctx.get(), &dst, &src);
                if (ZSTD_isError(last))
                    in.failAt(dataAt, QStringLiteral("damaged pixel data (%1)").arg(ZSTD_getErrorName(last)));
                // Checked before sink, so sink never writes past the last alpha row.
                if (written + dst.pos > expected)
                    in.failAt(dataAt, QStringLiteral("damaged pixel data (too long)"));
                sink(output.data(), dst.pos);
                // A return of 0 means the frame is complete; any input left in the slice after it
                // is rejected.
                if (last == 0 && src.pos < src.size)
                    in.failAt(dataAt, QStringLiteral("damaged pixel data (data after the frame)"));
            }
        }
        // Flush whatever the decoder still holds.
        while (last != 0 && written < expected) {
            ZSTD_inBuffer src{nullptr, 0, 0};
            ZSTD_outBuffer dst{output.data(), output.size(), 0};
            last = ZSTD_decompressStream(dctx.get(), &dst, &src);
            if (ZSTD_isError(last) || dst.pos == 0)
                break;
            if (written + dst.pos > expected)
                in.failAt(dataAt, QStringLiteral("damaged pixel data (too long)"));
            sink(output.data(), dst.pos);
        }
        if (last != 0)
            in.failAt(dataAt, QStringLiteral("damaged pixel data (frame incomplete)"));
    }
    // The frame may end early; then fewer bytes than the picture needs were written, and this
    // fails.
    if (written != expected)
        in.failAt(dataAt, QStringLiteral("damaged pixel data (%1 of %2 bytes)").arg(written).arg(expected));
    // Swaps the colour rows only after all of them are written; this does nothing on little-endian
    // hosts.
    if (format == PixelFormat::Rgb48)
        for (int y = 0; y < height; ++y)
            swapRgb48IfBigEndian(colour.row(y), rowBytes);
    return bitmap;
}

} // namespace kestrova::kstv
