/*
 * Lossless coding of a block of pixel rows. Each channel gets a mode chosen by estimating entropy
 * on sampled rows: a spatial predictor and, for channels 0 and 2 of green-based layouts, optional
 * subtraction of channel 1. Residuals become byte planes (16-bit ones zigzagged into a low and a
 * high plane), each stored raw or coded with rANS or zstd, whichever tried option is smallest. A
 * block is a raw size, channel count, sample size, one mode byte per channel, then the planes;
 * decoding validates everything before writing any row.
 */
#include "engine/io/kstv/kstv_codec.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace kestrova::kstv {

namespace {

// Values go into the low nibble of each mode byte, so their order is part of the format;
// kPredictorCount bounds what a decoder accepts.
enum Predictor : std::uint8_t { kNone, kLeft, kUp, kMean, kMedian, kMean4, kPredictorCount };
// Written as the first byte of each coded plane.
enum Coder : std::uint8_t { kCoderStored, kCoderRans, kCoderZstd };
// Mode bit marking a channel coded as its difference from channel 1.
constexpr std::uint8_t kGreenFlag = 0x10;

// ---- prediction -------------------------------------------------------------------------------

// a left, b up, c up-left, d up-right; on the first row everything is the left neighbour (0 at
// the first sample), on the first column the left and up-left neighbours are the one above.
template <int P> inline int predictFrom(int a, int b, int c, int d) {
    // kMean floors and kMean4 rounds to nearest. kMedian returns the median of a, b and a + b − c.
    // With a = 10, b = 20 and c = 5 it returns 20; with c = 15 it returns 15.
    if constexpr (P == kNone)
        return 0;
    else if constexpr (P == kLeft)
        return a;
    else if constexpr (P == kUp)
        return b;
    else if constexpr (P == kMean)
        return (a + b) >> 1;
    else if constexpr (P == kMedian) {
        const int hi = std::max(a, b), lo = std::min(a, b);
        return c >= hi ? lo : c <= lo ? hi : a + b - c;
    } else
        return (a + b + c + d + 2) >> 2;
}

// Residuals of one row (up is null on the first row of a block).
template <typename T, int P> void residualRow(const T* row, const T* up, int w, T* out) {
    // On the first row every predictor except kNone reduces to the left sample, since all four
    // neighbours are a; the first sample is kept as it is.
    if (!up) {
        out[0] = row[0];
        for (int x = 1; x < w; ++x) {
            const int a = row[x - 1];
            out[x] = T(row[x] - predictFrom<P>(a, a, a, a));
        }
        return;
    }
    {
        // First column: the up sample stands in for left and up-left, and up-right falls back to
        // up when the row is one sample wide.
        const int b = up[0];
        out[0] = T(row[0] - predictFrom<P>(b, b, b, w > 1 ? up[1] : b));
    }
    for (int x = 1; x < w - 1; ++x)
        out[x] = T(row[x] - predictFrom<P>(row[x - 1], up[x], up[x - 1], up[x + 1]));
    // The last column reuses up as up-right. The cast wraps differences modulo the sample width,
    // and restoreRow adds back with the same wrap, so the round trip is exact.
    if (w > 1)
        out[w - 1] = T(row[w - 1] - predictFrom<P>(row[w - 2], up[w - 1], up[w - 2], up[w - 1]));
}

// The inverse: `row` holds residuals and receives the samples.
template <typename T, int P> void restoreRow(T* row, const T* up, int w) {
    // Works left to right, so row[x − 1] is already a restored sample; up must also hold restored
    // samples.
    if (!up) {
        for (int x = 1; x < w; ++x) {
            const int a = row[x - 1];
            row[x] = T(row[x] + predictFrom<P>(a, a, a, a));
        }
        return;
    }
    {
        const int b = up[0];
        row[0] = T(row[0] + predictFrom<P>(b, b, b, w > 1 ? up[1] : b));
    }
    for (int x = 1; x < w - 1; ++x)
        row[x] = T(row[x] + predictFrom<P>(row[x - 1], up[x], up[x - 1], up[x + 1]));
    if (w > 1)
        row[w - 1] = T(row[w - 1] + predictFrom<P>(row[w - 2], up[w - 1], up[w - 2], up[w - 1]));
}

// Turns a runtime predictor into a compile-time constant for the row templates. Any value from
// kMean4 up lands on kMean4, so decoders check modes first.
template <typename T, typename Fn> void withPredictor(int p, Fn&& fn) {
    switch (p) {
    case kNone:
        fn(std::integral_constant<int, kNone>{});
        break;
    case kLeft:
        fn(std::integral_constant<int, kLeft>{});
        break;
    case kUp:
        fn(std::integral_constant<int, kUp>{});
        break;
    case kMean:
        fn(std::integral_constant<int, kMean>{});
        break;
    case kMedian:
        fn(std::integral_constant<int, kMedian>{});
        break;
    default:
        fn(std::integral_constant<int, kMean4>{});
        break;
    }
}

// Rows are predicted from the original samples above, so plane and out must be separate buffers.
template <typename T> void residualPlane(int p, const T* plane, int w, int rows, T* out) {
    withPredictor<T>(p, [&](auto P) {
        for (int y = 0; y < rows; ++y)
            residualRow<T, decltype(P)::value>(plane + std::size_t(y) * w,
                                               y ? plane + std::size_t(y - 1) * w : nullptr, w,
                                               out + std::size_t(y) * w);
    });
}

// Restores in place from top to bottom, so each row's up pointer already holds restored samples.
template <typename T> void restorePlane(int p, T* plane, int w, int rows) {
    withPredictor<T>(p, [&](auto P) {
        for (int y = 0; y < rows; ++y)
            restoreRow<T, decltype(P)::value>(plane + std::size_t(y) * w,
                                              y ? plane + std::size_t(y - 1) * w : nullptr, w);
    });
}

// One channel of the rows as its own plane, green taken off when asked.
template <typename T>
void extractChannel(const SampleLayout& l, const std::uint8_t* first, std::ptrdiff_t stride, int rows, int c,
                    bool green, T* out) {
    // Gathers channel c from interleaved rows (stride in bytes) into a dense width × rows plane.
    // In green mode each sample has channel 1 of the same pixel subtracted, wrapping in T.
    const int C = l.channels;
    for (int y = 0; y < rows; ++y) {
        const T* src = reinterpret_cast<const T*>(first + y * stride);
        T* dst = out + std::size_t(y) * l.width;
        if (green)
            for (int x = 0; x < l.width; ++x)
                dst[x] = T(src[x * C + c] - src[x * C + 1]);
        else
            for (int x = 0; x < l.width; ++x)
                dst[x] = src[x * C + c];
    }
}

// Inverse of extractChannel. In green mode it adds channel 1 read back from the destination, so
// channel 1 must be written first.
template <typename T>
void insertChannel(const SampleLayout& l, std::uint8_t* first, std::ptrdiff_t stride, int rows, int c,
                   bool green, const T* plane) {
    const int C = l.channels;
    for (int y = 0; y < rows; ++y) {
        T* dst = reinterpret_cast<T*>(first + y * stride);
        const T* src = plane + std::size_t(y) * l.width;
        if (green)
            for (int x = 0; x < l.width; ++x)
                dst[x * C + c] = T(src[x] + dst[x * C + 1]);
        else
            for (int x = 0; x < l.width; ++x)
                dst[x * C + c] = src[x];
    }
}

// 16-bit residuals as small unsigned numbers (0, −1, 1, −2 … → 0, 1, 2, 3 …), so that their high
// bytes are mostly zero.
inline std::uint16_t zigzag(std::uint16_t r) {
    // 0xFFFF (−1) gives 0xFFFE ^ 0xFFFF = 1, 1 gives 2, and 0xFFFE (−2) gives 3.
    return std::uint16_t((r << 1) ^ std::uint16_t(std::int16_t(r) >> 15));
}
inline std::uint16_t unzigzag(std::uint16_t z) {
    // 3 gives 1 ^ 0xFFFF = 0xFFFE.
    return std::uint16_t((z >> 1) ^ std::uint16_t(-(z & 1)));
}

// Order-0 Shannon size in bits of the counted bytes. Two values seen twice each give 4 bits; an
// empty histogram gives 0.
double entropyBits(const std::array<std::uint32_t, 256>& h) {
    double n = 0;
    for (std::uint32_t v : h)
        n += v;
    if (n == 0)
        return 0;
    double bits = 0;
    for (std::uint32_t v : h)
        if (v)
            bits -= v * std::log2(v / n);
    return bits;
}

// The predictor and green choice of one channel, from a sample of its rows (each with the row
// above it, as the predictors see them).
template <typename T>
std::uint8_t chooseMode(const SampleLayout& l, const std::uint8_t* first, std::ptrdiff_t stride, int rows,
                        int c) {
    // Green is considered only for channels 0 and 2 of green-based layouts with at least three
    // channels. About a dozen rows are sampled: 100 rows give step 8 and rows 1, 9 … 97, thirteen
    // in all, starting at row 1 so each has a row above. Histograms are kept per green choice and
    // predictor: one for 8-bit residuals, or low-byte and high-byte histograms of zigzagged 16-bit
    // residuals, matching the planes encodeTyped writes.
    const bool greenAllowed = l.greenBase && l.channels >= 3 && (c == 0 || c == 2);
    const int step = std::max(1, rows / 12);
    const std::size_t w = std::size_t(l.width);
    std::vector<T> pair(2 * w), residual(w);
    std::array<std::array<std::uint32_t, 256>, 2 * kPredictorCount> lo{}, hi{};
    for (int y = std::min(1, rows - 1); y < rows; y += step) {
        for (int green = 0; green <= (greenAllowed ? 1 : 0); ++green) {
            const int from = std::max(0, y - 1);
            extractChannel<T>(l, first + from * stride, stride, y - from + 1, c, green != 0, pair.data());
            const T* row = pair.data() + (y - from) * w;
            const T* up = y ? pair.data() : nullptr;
            for (int p = 0; p < kPredictorCount; ++p) {
                withPredictor<T>(p, [&](auto P) {
                    residualRow<T, decltype(P)::value>(row, up, l.width, residual.data());
                });
                auto& hLo = lo[std::size_t(green * kPredictorCount + p)];
                auto& hHi = hi[std::size_t(green * kPredictorCount + p)];
                for (T r : residual) {
                    if constexpr (sizeof(T) == 1) {
                        ++hLo[r];
                    } else {
                        const std::uint16_t z = zigzag(r);
                        ++hLo[z & 0xFF];
                        ++hHi[z >> 8];
                    }
                }
            }
        }
    }
    double best = -1;
    std::uint8_t bestMode = kMedian;
    for (int green = 0; green <= (greenAllowed ? 1 : 0); ++green)
        for (int p = 0; p < kPredictorCount; ++p) {
            const std::size_t k = std::size_t(green * kPredictorCount + p);
            const double bits = entropyBits(lo[k]) + entropyBits(hi[k]);
            // Cost is the summed entropy of both histograms. Strict comparison keeps the earlier
            // candidate on ties, so plain coding and lower predictor numbers win.
            if (best < 0 || bits < best) {
                best = bits;
                bestMode = std::uint8_t(p | (green ? kGreenFlag : 0));
            }
        }
    return bestMode;
}

// ---- rANS, order 0, byte-wise renormalisation ------------------------------------------------

constexpr int kProbBits = 12;
constexpr std::uint32_t kProbScale = 1u << kProbBits;
// The coder state stays in [2^23, 2^31). Encoding shifts bytes out before the state could pass the
// top; decoding pulls bytes in while it is below 2^23.
constexpr std::uint32_t kRansL = 1u << 23;

// Frequencies summing to kProbScale, every symbol present getting at least 1.
std::array<std::uint32_t, 256> normalise(const std::array<std::uint32_t, 256>& counts, std::size_t total) {
    // Each present symbol gets count × 4096 / total, at least 1, and the surplus or shortfall is
    // settled on the largest frequency. Counts 1, 1, 1 give 1365 each; the missing 1 goes to the
    // first, making 1366. Rounding many rare symbols up to 1 can overshoot, and then the largest
    // frequency gives back up to all but 1.
    std::array<std::uint32_t, 256> f{};
    std::int64_t sum = 0;
    for (int s = 0; s < 256; ++s) {
        if (!counts[s])
            continue;
        f[s] = std::max<std::uint32_t>(1, std::uint32_t((std::uint64_t(counts[s]) * kProbScale) / total));
        sum += f[s];
    }
    std::int64_t diff = std::int64_t(kProbScale) - sum;
    while (diff != 0) {
        const int top = int(std::max_element(f.begin(), f.end()) - f.begin());
        if (diff > 0) {
            f[top] += std::uint32_t(diff);
            diff = 0;
        } else {
            const std::int64_t take = std::min<std::int64_t>(-diff, std::int64_t(f[top]) - 1);
            f[top] -= std::uint32_t(take);
            diff += take;
            if (take == 0) // cannot happen: 256 symbols of 1 fit kProbScale
                break;
        }
    }
    return f;
}

// Seven bits at a time, low bits first, with the high bit set on all but the last byte: 4096
// becomes 0x80, 0x20.
void putVarint(std::vector<std::uint8_t>& out, std::uint32_t v) {
    while (v >= 0x80) {
        out.push_back(std::uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(std::uint8_t(v));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint32_t getU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Writes the 256 frequencies as varints, then the final state as a little-endian u32, then the
// renormalisation bytes in the order the decoder reads them. Division by a frequency is done by
// multiplying with a precomputed reciprocal and shifting. xMax = f × 2^19 is the state at which
// encoding would leave the 31-bit range.
void ransEncode(const std::uint8_t* data, std::size_t n, const std::array<std::uint32_t, 256>& counts,
                std::vector<std::uint8_t>& out) {
    const auto freq = normalise(counts, n);
    struct Symbol {
        std::uint32_t xMax, rcp, bias, cmpl, shift;
    };
    std::array<Symbol, 256> sym{};
    std::uint32_t start = 0;
    for (int s = 0; s < 256; ++s) {
        putVarint(out, freq[s]);
        const std::uint32_t f = freq[s];
        if (f) {
            Symbol& e = sym[s];
            e.xMax = ((kRansL >> kProbBits) << 8) * f;
            e.cmpl = kProbScale - f;
            // A frequency of 1 cannot use the reciprocal. rcp ~0 makes q = x − 1 and the bias adds
            // 4095 to compensate, so the state becomes x × 4096 + start.
            if (f < 2) {
                e.rcp = ~0u;
                e.shift = 0;
                e.bias = start + kProbScale - 1;
            } else {
                std::uint32_t shift = 0;
                while (f > (1u << shift))
                    ++shift;
                e.rcp = std::uint32_t(((std::uint64_t(1) << (shift + 31)) + f - 1) / f);
                e.shift = shift - 1;
                e.bias = start;
            }
        }
        start += f;
    }
    // Coded back to front; at most 12 bits a symbol.
    std::vector<std::uint8_t> buffer(n + n / 2 + 16);
    std::uint8_t* end = buffer.data() + buffer.size();
    // Bytes are filled from the end backwards, so [p, end) comes out in decoding order.
    std::uint8_t* p = end;
    std::uint32_t x = kRansL;
    for (std::size_t i = n; i-- > 0;) {
        const Symbol& e = sym[data[i]];
        while (x >= e.xMax) {
            *--p = std::uint8_t(x & 0xFF);
            x >>= 8;
        }
        const std::uint32_t q = std::uint32_t((std::uint64_t(x) * e.rcp) >> 32) >> e.shift;
        x = x + e.bias + q * e.cmpl;
    }
    putU32(out, x);
    out.insert(out.end(), p, end);
}

// Rejects a varint over three bytes, any frequency or running sum above 4096, or a total other
// than exactly 4096, so lut fills all 4096 slots. Each step reads the slot from the low 12 bits,
// sets the state to f × (x >> 12) + slot − cum, and refills bytes while the state is below 2^23.
// Finishing anywhere but state kRansL with every byte used is reported as damage.
QString ransDecode(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t n) {
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    std::array<std::uint32_t, 256> freq{}, cum{};
    std::uint32_t sum = 0;
    for (int s = 0; s < 256; ++s) {
        std::uint32_t v = 0;
        for (int shift = 0;; shift += 7) {
            if (p == end || shift > 14)
                return QStringLiteral("bad frequency table");
            const std::uint8_t b = *p++;
            v |= std::uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        if (v > kProbScale)
            return QStringLiteral("bad frequency table");
        freq[s] = v;
        cum[s] = sum;
        sum += v;
        if (sum > kProbScale)
            return QStringLiteral("bad frequency table");
    }
    if (sum != kProbScale)
        return QStringLiteral("bad frequency table");
    std::array<std::uint8_t, kProbScale> lut;
    for (int s = 0; s < 256; ++s)
        std::fill_n(lut.begin() + cum[s], freq[s], std::uint8_t(s));
    if (end - p < 4)
        return QStringLiteral("coded data cut short");
    std::uint32_t x = getU32(p);
    p += 4;
    if (x < kRansL)
        return QStringLiteral("bad coder state");
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t slot = x & (kProbScale - 1);
        const std::uint8_t s = lut[slot];
        x = freq[s] * (x >> kProbBits) + slot - cum[s];
        while (x < kRansL) {
            if (p == end)
                return QStringLiteral("coded data cut short");
            x = (x << 8) | *p++;
        }
        out[i] = s;
    }
    if (x != kRansL || p != end)
        return QStringLiteral("coded data does not end where it should");
    return {};
}

// One byte plane: the smallest of stored, rANS and (for planes of long repeats) zstd.
void encodePlane(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out) {
    // rANS is tried when the entropy estimate in bytes plus 300 is below n, and zstd at level 1
    // when entropy is under a quarter bit a byte. n = 1000 with 400 bits gives 50 + 300 < 1000, so
    // rANS is used, and zstd is skipped since 400 is not under 250. A coded result not smaller
    // than n falls back to stored, so a plane never exceeds n + 5 bytes.
    std::array<std::uint32_t, 256> counts{};
    for (std::size_t i = 0; i < n; ++i)
        ++counts[data[i]];
    const double bits = entropyBits(counts);
    std::vector<std::uint8_t> coded;
    std::uint8_t coder = kCoderStored;
    if (bits / 8 + 300 < double(n)) {
        ransEncode(data, n, counts, coded);
        coder = kCoderRans;
    }
    if (bits < double(n) / 4) { // a quarter bit a byte: long repeats may make zstd smaller still
        std::vector<std::uint8_t> z(ZSTD_compressBound(n));
        const std::size_t zn = ZSTD_compress(z.data(), z.size(), data, n, 1);
        if (!ZSTD_isError(zn) && (coder == kCoderStored || zn < coded.size())) {
            z.resize(zn);
            coded = std::move(z);
            coder = kCoderZstd;
        }
    }
    if (coder != kCoderStored && coded.size() >= n)
        coder = kCoderStored;
    out.push_back(coder);
    if (coder == kCoderStored) {
        putU32(out, std::uint32_t(n));
        out.insert(out.end(), data, data + n);
    } else {
        putU32(out, std::uint32_t(coded.size()));
        out.insert(out.end(), coded.begin(), coded.end());
    }
}

// Reads a coder byte and a u32 payload size, checks the payload fits, and moves p past it before
// decoding, so p always lands on the next plane. Every coder must produce exactly n bytes.
QString decodePlane(const std::uint8_t*& p, const std::uint8_t* end, std::uint8_t* out, std::size_t n) {
    if (end - p < 5)
        return QStringLiteral("coded data cut short");
    const std::uint8_t coder = p[0];
    const std::uint32_t size = getU32(p + 1);
    p += 5;
    if (std::size_t(end - p) < size)
        return QStringLiteral("coded data cut short");
    const std::uint8_t* data = p;
    p += size;
    switch (coder) {
    case kCoderStored:
        if (size != n)
            return QStringLiteral("stored plane of the wrong size");
        std::memcpy(out, data, n);
        return {};
    case kCoderRans:
        return ransDecode(data, size, out, n);
    case kCoderZstd: {
        // The size recorded in the zstd frame must equal n before anything is written to out.
        if (ZSTD_getFrameContentSize(data, size) != n)
            return QStringLiteral("zstd plane of the wrong size");
        const std::size_t got = ZSTD_decompress(out, n, data, size);
        if (ZSTD_isError(got) || got != n)
            return QStringLiteral("damaged zstd plane");
        return {};
    }
    default:
        return QStringLiteral("unknown plane coder %1").arg(coder);
    }
}

// All mode bytes are chosen and written before any plane. Each channel then yields one plane of
// 8-bit residuals coded directly, or a low and then a high byte plane of zigzagged 16-bit
// residuals. Green subtraction uses channel 1's source samples, which the decoder restores before
// the other channels.
template <typename T>
void encodeTyped(const SampleLayout& l, const std::uint8_t* first, std::ptrdiff_t stride, int rows,
                 std::vector<std::uint8_t>& out) {
    const std::size_t n = std::size_t(l.width) * rows;
    std::vector<T> plane(n), residual(n);
    std::vector<std::uint8_t> bytes(n);
    std::vector<std::uint8_t> modes(std::size_t(l.channels));
    for (int c = 0; c < l.channels; ++c)
        modes[std::size_t(c)] = chooseMode<T>(l, first, stride, rows, c);
    out.insert(out.end(), modes.begin(), modes.end());
    for (int c = 0; c < l.channels; ++c) {
        const std::uint8_t mode = modes[std::size_t(c)];
        extractChannel<T>(l, first, stride, rows, c, (mode & kGreenFlag) != 0, plane.data());
        residualPlane<T>(mode & 0x0F, plane.data(), l.width, rows, residual.data());
        if constexpr (sizeof(T) == 1) {
            encodePlane(residual.data(), n, out);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                bytes[i] = std::uint8_t(zigzag(residual[i]) & 0xFF);
            encodePlane(bytes.data(), n, out);
            for (std::size_t i = 0; i < n; ++i)
                bytes[i] = std::uint8_t(zigzag(residual[i]) >> 8);
            encodePlane(bytes.data(), n, out);
        }
    }
}

// Each mode must name a known predictor, carry no bit but the green flag, and use green only where
// chooseMode could. All planes are decoded, and leftover bytes are rejected, before any
// destination row is written, so a damaged block leaves the rows untouched.
template <typename T>
QString decodeTyped(const SampleLayout& l, const std::uint8_t* p, const std::uint8_t* end,
                    std::uint8_t* first, std::ptrdiff_t stride, int rows) {
    const std::size_t n = std::size_t(l.width) * rows;
    if (end - p < l.channels)
        return QStringLiteral("coded data cut short");
    std::vector<std::uint8_t> modes(p, p + l.channels);
    p += l.channels;
    for (int c = 0; c < l.channels; ++c) {
        const std::uint8_t m = modes[std::size_t(c)];
        const bool greenAllowed = l.greenBase && l.channels >= 3 && (c == 0 || c == 2);
        if ((m & 0x0F) >= kPredictorCount || (m & ~(0x0F | kGreenFlag)) ||
            ((m & kGreenFlag) && !greenAllowed))
            return QStringLiteral("unknown channel mode %1").arg(m);
    }
    std::vector<T> planes(n * std::size_t(l.channels));
    std::vector<std::uint8_t> lo(sizeof(T) == 2 ? n : 0), hi(sizeof(T) == 2 ? n : 0);
    for (int c = 0; c < l.channels; ++c) {
        T* plane = planes.data() + n * std::size_t(c);
        if constexpr (sizeof(T) == 1) {
            if (QString e = decodePlane(p, end, plane, n); !e.isEmpty())
                return e;
        } else {
            if (QString e = decodePlane(p, end, lo.data(), n); !e.isEmpty())
                return e;
            if (QString e = decodePlane(p, end, hi.data(), n); !e.isEmpty())
                return e;
            for (std::size_t i = 0; i < n; ++i)
                plane[i] = unzigzag(std::uint16_t(lo[i] | hi[i] << 8));
        }
        restorePlane<T>(modes[std::size_t(c)] & 0x0F, plane, l.width, rows);
    }
    if (p != end)
        return QStringLiteral("data after the coded planes");
    // Green first: the other channels may be coded against it.
    if (l.channels > 1)
        insertChannel<T>(l, first, stride, rows, 1, false, planes.data() + n);
    for (int c = 0; c < l.channels; ++c)
        if (c != 1 || l.channels == 1)
            insertChannel<T>(l, first, stride, rows, c, (modes[std::size_t(c)] & kGreenFlag) != 0,
                             planes.data() + n * std::size_t(c));
    return {};
}

} // namespace

// Bw1 is coded as one-channel bytes, eight pixels a byte, so 10 pixels give a 2-byte row. None
// gives a zero-width layout.
SampleLayout colourLayout(PixelFormat format, int width) {
    switch (format) {
    case PixelFormat::Rgb24:
        return {3, 1, width, true};
    case PixelFormat::Rgb32:
        return {4, 1, width, true};
    case PixelFormat::Cmyk32:
        return {4, 1, width, false};
    case PixelFormat::Rgb48:
        return {3, 2, width, true};
    case PixelFormat::Gray8:
    case PixelFormat::Palette8:
        return {1, 1, width, false};
    case PixelFormat::Bw1:
        return {1, 1, (width + 7) / 8, false};
    case PixelFormat::None:
        break;
    }
    return {1, 1, 0, false};
}

SampleLayout alphaLayout(int width) {
    return {1, 1, width, false};
}

// 6 header bytes, one mode byte per channel, the raw bytes, and 5 bytes per byte plane. A
// three-channel 8-bit block of 30000 raw bytes needs at most 6 + 3 + 30000 + 15 = 30024.
std::size_t maxCodedBytes(std::size_t rawBytes, const SampleLayout& layout) {
    // Each byte plane is stored at worst, with its coder byte and size; the frequency table
    // only comes with data smaller than the plane stored.
    return 6 + std::size_t(layout.channels) + rawBytes +
           std::size_t(layout.channels * layout.sampleBytes) * 5;
}

// The header holds the u32 raw byte count (rowBytes × rows), the channel count and the sample
// size. The reserve only sets an initial capacity.
std::vector<std::uint8_t> encodeRows(const SampleLayout& l, const std::uint8_t* first, std::ptrdiff_t stride,
                                     int rows) {
    std::vector<std::uint8_t> out;
    const std::size_t raw = l.rowBytes() * std::size_t(rows);
    out.reserve(raw / 2 + 64);
    putU32(out, std::uint32_t(raw));
    out.push_back(std::uint8_t(l.channels));
    out.push_back(std::uint8_t(l.sampleBytes));
    if (l.sampleBytes == 2)
        encodeTyped<std::uint16_t>(l, first, stride, rows, out);
    else
        encodeTyped<std::uint8_t>(l, first, stride, rows, out);
    return out;
}

// Reads the raw size from the header so a caller can size the destination before decodeRows;
// returns −1 for fewer than 4 bytes.
std::int64_t codedRawBytes(const std::uint8_t* data, std::size_t size) {
    return size < 4 ? -1 : std::int64_t(getU32(data));
}

// Checks the header against the layout and row count the caller expects, in 64 bits, before any
// decoding; a mismatch leaves the rows untouched.
QString decodeRows(const SampleLayout& l, const std::uint8_t* data, std::size_t size, std::uint8_t* first,
                   std::ptrdiff_t stride, int rows) {
    if (size < 6)
        return QStringLiteral("coded block cut short");
    const std::uint64_t raw = getU32(data);
    if (raw != l.rowBytes() * std::uint64_t(rows))
        return QStringLiteral("block of %1 bytes where %2 belong")
            .arg(raw)
            .arg(l.rowBytes() * std::uint64_t(rows));
    if (data[4] != l.channels || data[5] != l.sampleBytes)
        return QStringLiteral("block of another sample layout");
    const std::uint8_t* p = data + 6;
    const std::uint8_t* end = data + size;
    return l.sampleBytes == 2 ? decodeTyped<std::uint16_t>(l, p, end, first, stride, rows)
                              : decodeTyped<std::uint8_t>(l, p, end, first, stride, rows);
}

} // namespace kestrova::kstv
