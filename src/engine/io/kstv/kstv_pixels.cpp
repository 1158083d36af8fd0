#include "engine/io/kstv/kstv_pixels.h"

#include <QThread>
#include <QtEndian>

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kestrova::kstv {

namespace {

constexpr std::size_t kChunk = 1 << 20;
// zstd cannot shrink data more than this (a 128 KiB run in a 3-byte block), so a frame promising
// more is damaged; checking it first keeps a small file from demanding a huge allocation.
constexpr std::uint64_t kMaxZstdRatio = 1 << 15;

std::size_t packedRowBytes(int width, PixelFormat f) {
    return std::size_t((std::int64_t(width) * bitsPerPixel(f) + 7) / 8);
}

struct ZstdCCtxDeleter {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct ZstdDCtxDeleter {
    void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};

// Rows of colour samples, then rows of alpha, as one sequence of byte spans.
template <typename Fn> void forEachSpan(const Bitmap& bitmap, Fn&& fn) {
    const std::size_t rowBytes = packedRowBytes(bitmap.width(), bitmap.format());
    for (int y = 0; y < bitmap.height(); ++y)
        fn(bitmap.constRow(y), rowBytes);
    if (bitmap.hasAlpha()) {
        const ConstPlaneView a = bitmap.alphaView();
        for (int y = 0; y < bitmap.height(); ++y)
            fn(a.row(y), std::size_t(bitmap.width()));
    }
}

void swapRgb48IfBigEndian([[maybe_unused]] std::uint8_t* row, [[maybe_unused]] std::size_t bytes) {
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    auto* p = reinterpret_cast<std::uint16_t*>(row);
    for (std::size_t i = 0; i < bytes / 2; ++i)
        p[i] = qbswap(p[i]);
#endif
}

} // namespace

void writeBitmap(Output& out, const Bitmap& bitmap, std::uint8_t compression) {
    if (compression != kStored && compression != kZstd)
        throw KstvError{QStringLiteral("unknown compression %1").arg(compression), out.pos()};
    out.u8(std::uint8_t(bitmap.format()));
    out.i32(bitmap.width());
    out.i32(bitmap.height());
    out.u8(bitmap.hasAlpha() ? 1 : 0);
    if (bitmap.isNull()) {
        out.u8(kStored);
        out.u64(0);
        out.u64(0);
        return;
    }
    if (bitmap.format() == PixelFormat::Palette8) {
        const QVector<QRgb>& pal = bitmap.palette();
        for (int i = 0; i < 256; ++i)
            out.u32(i < pal.size() ? pal[i] : 0u);
    }
    const std::uint64_t raw = std::uint64_t(packedRowBytes(bitmap.width(), bitmap.format())) * bitmap.height() +
                              (bitmap.hasAlpha() ? std::uint64_t(bitmap.width()) * bitmap.height() : 0);
    out.u8(compression);
    out.u64(raw);
    const qint64 sizeAt = out.pos();
    out.u64(0); // stored size, patched below
    const qint64 start = out.pos();
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    std::vector<std::uint8_t> swapped;
#endif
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
        forEachSpan(bitmap, [&](const std::uint8_t* data, std::size_t n) { out.bytes(prepare(data, n), qint64(n)); });
    } else {
        std::unique_ptr<ZSTD_CCtx, ZstdCCtxDeleter> cctx(ZSTD_createCCtx());
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 1);
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
        // Worker threads when the library has them (an error here just means single-threaded).
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_nbWorkers, std::clamp(QThread::idealThreadCount(), 1, 4));
        ZSTD_CCtx_setPledgedSrcSize(cctx.get(), raw);
        std::vector<char> buffer(ZSTD_CStreamOutSize());
        auto pump = [&](const void* data, std::size_t n, ZSTD_EndDirective mode) {
            ZSTD_inBuffer input{data, n, 0};
            for (;;) {
                ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
                const std::size_t left = ZSTD_compressStream2(cctx.get(), &output, &input, mode);
                if (ZSTD_isError(left))
                    throw KstvError{QStringLiteral("compression failed: %1").arg(ZSTD_getErrorName(left)), out.pos()};
                out.bytes(buffer.data(), qint64(output.pos));
                const bool done = mode == ZSTD_e_end ? left == 0 : input.pos == input.size;
                if (done)
                    break;
            }
        };
        forEachSpan(bitmap, [&](const std::uint8_t* data, std::size_t n) { pump(prepare(data, n), n, ZSTD_e_continue); });
        pump(nullptr, 0, ZSTD_e_end);
    }
    out.patchU64(sizeAt, std::uint64_t(out.pos() - start));
}

Bitmap readBitmap(Input& in) {
    const qint64 headerAt = in.pos();
    const std::uint8_t formatValue = in.u8();
    if (formatValue > std::uint8_t(PixelFormat::Rgb48))
        in.failAt(headerAt, QStringLiteral("unknown pixel format %1").arg(formatValue));
    const auto format = PixelFormat(formatValue);
    const std::int32_t width = in.i32();
    const std::int32_t height = in.i32();
    const bool alpha = in.flag();
    const bool empty = format == PixelFormat::None || (width == 0 && height == 0);
    if (!empty && !Bitmap::sizeIsAllowed(width, height))
        in.failAt(headerAt, QStringLiteral("picture size %1 × %2 not allowed").arg(width).arg(height));
    QVector<QRgb> palette;
    if (!empty && format == PixelFormat::Palette8) {
        palette.resize(256);
        for (int i = 0; i < 256; ++i)
            palette[i] = in.u32();
    }
    const qint64 compressionAt = in.pos();
    const std::uint8_t compression = in.u8();
    if (compression != kStored && compression != kZstd)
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
    const std::uint64_t expected =
        std::uint64_t(rowBytes) * std::uint64_t(height) + (alpha ? std::uint64_t(width) * std::uint64_t(height) : 0);
    if (raw != expected)
        in.failAt(storedAt, QStringLiteral("pixel data size %1 does not match the picture").arg(raw));
    if ((compression == kStored && stored != raw) ||
        (compression == kZstd && raw > stored * kMaxZstdRatio + kChunk))
        in.failAt(storedAt, QStringLiteral("pixel data size %1 does not match the picture").arg(stored));

    // The zstd frame states its decompressed size in its header: read that before allocating, so
    // data that is not a frame of this size costs no allocation of the picture's size.
    const qint64 dataAt = in.pos();
    std::vector<std::uint8_t> input(std::min<std::uint64_t>(stored, kChunk));
    std::size_t preread = 0;
    if (compression == kZstd) {
        preread = input.size();
        in.bytes(input.data(), qint64(preread));
        const unsigned long long content = ZSTD_getFrameContentSize(input.data(), preread);
        if (content != raw)
            in.failAt(dataAt, QStringLiteral("damaged pixel data (frame header)"));
    }

    Bitmap bitmap(width, height, format);
    if (bitmap.isNull())
        in.failAt(headerAt, QStringLiteral("not enough memory for the picture"));
    if (format == PixelFormat::Palette8)
        bitmap.setPalette(palette);
    if (alpha)
        bitmap.ensureAlpha();

    // Where decompressed bytes go: colour rows, then alpha rows.
    const ImageView colour = bitmap.view();
    const PlaneView alphaPlane = bitmap.alphaView();
    std::uint64_t written = 0;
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
                if (written + dst.pos > expected)
                    in.failAt(dataAt, QStringLiteral("damaged pixel data (too long)"));
                sink(output.data(), dst.pos);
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
    if (written != expected)
        in.failAt(dataAt, QStringLiteral("damaged pixel data (%1 of %2 bytes)").arg(written).arg(expected));
    if (format == PixelFormat::Rgb48)
        for (int y = 0; y < height; ++y)
            swapRgb48IfBigEndian(colour.row(y), rowBytes);
    return bitmap;
}

} // namespace kestrova::kstv
