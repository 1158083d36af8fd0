/*
 * Implements the shared colour-adjustment machinery: byte and RGB table lookups, luma and delta
 * rows, float unpack/pack rows, whole-picture table application and histograms. Row kernels are
 * written once as inline templates, then stamped out by a macro for a baseline, SSE4.1 and AVX2
 * target; public wrappers pick one by cpuLevel() on every call, and the table lookups also take an
 * AVX-512 VBMI path when the processor and level cap allow. Whole-picture work goes through
 * forBands, which splits the height into kBandRows-row bands for parallelChunks; a false result
 * from it turns the output into a null Bitmap. Outputs come from makeOutput, so every result
 * carries a copy of the source alpha plane. Histograms count in per-part 32-bit counters, flush
 * them into 64-bit sums and merge those under a mutex.
 */
#include "engine/proc/adjust/adjust_core.h"

#include "engine/pixels/convert.h"
#include "engine/proc/cpu_features.h"

#include <cstring>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Hot pixel loops: GCC's -O2 cost model vectorises almost nothing; these are written for the
// vectoriser.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace kestrova::adjust {

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;

// d[i] = lut[s[i]] over n bytes. Eight lookups per step keep the loads independent.
void lookupBytesScalar(const u8* s, u8* d, std::size_t n, const u8* lut) {
    std::size_t i = 0;
    // The main loop stops at the last whole group of eight; the tail loop finishes the rest, e.g.
    // n = 19 runs 0..15 here and 16..18 below.
    for (; i + 8 <= n; i += 8) {
        const u8 a0 = lut[s[i]], a1 = lut[s[i + 1]], a2 = lut[s[i + 2]], a3 = lut[s[i + 3]];
        const u8 a4 = lut[s[i + 4]], a5 = lut[s[i + 5]], a6 = lut[s[i + 6]], a7 = lut[s[i + 7]];
        d[i] = a0, d[i + 1] = a1, d[i + 2] = a2, d[i + 3] = a3;
        d[i + 4] = a4, d[i + 5] = a5, d[i + 6] = a6, d[i + 7] = a7;
    }
    for (; i < n; ++i)
        d[i] = lut[s[i]];
}

#if KESTROVA_HAVE_CPU_DISPATCH
// The same with AVX-512 VBMI byte permutes: the 256-entry table sits in four registers and 64
// samples take two two-table permutes and a blend on the top bit.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void lookupBytesVbmi(const u8* s, u8* d, std::size_t n,
                                                                            const u8* lut) {
    // t0..t3 hold table entries 0–63, 64–127, 128–191 and 192–255.
    const __m512i t0 = _mm512_loadu_si512(lut), t1 = _mm512_loadu_si512(lut + 64);
    const __m512i t2 = _mm512_loadu_si512(lut + 128), t3 = _mm512_loadu_si512(lut + 192);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i x = _mm512_loadu_si512(s + i);
        // Each permute indexes the 128-byte pair with the sample's low 7 bits; the sample's top
        // bit then picks the high pair's result. For sample 200 (top bit set, low bits 72) the
        // blend takes t2:t3 entry 72, which is lut[200].
        const __m512i lo = _mm512_permutex2var_epi8(t0, x, t1);
        const __m512i hi = _mm512_permutex2var_epi8(t2, x, t3);
        _mm512_storeu_si512(d + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lo, hi));
    }
    // Fewer than 64 bytes are left; they take the plain table lookup.
    for (; i < n; ++i)
        d[i] = lut[s[i]];
}

// Three tables for interleaved RGB: 192 bytes (64 pixels) per step; within a step the byte
// positions of each channel are fixed, so each channel's lookup is blended in by a constant mask.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void lookupRgbVbmi(const u8* s, u8* d, int pixels,
                                                                          const u8* const* luts) {
    // Twelve registers: the four 64-entry quarters of each channel's table.
    __m512i t[3][4];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
            t[c][k] = _mm512_loadu_si512(luts[c] + 64 * k);
    // masks[v][c]: bytes of vector v (0..2 within a step) that belong to channel c.
    __mmask64 masks[3][3] = {};
    // A step starts at byte 3·x with x a multiple of 64, so it starts at a multiple of 192 and
    // byte 64·v + j of the step belongs to channel (64·v + j) mod 3. For example v = 1, j = 0 is
    // byte 64 of the step, which is green. The three masks of a vector cover all 64 bits between
    // them.
    for (int v = 0; v < 3; ++v)
        for (int j = 0; j < 64; ++j)
            masks[v][(64 * v + j) % 3] |= __mmask64(1) << j;
    int x = 0;
    for (; x + 64 <= pixels; x += 64) {
        for (int v = 0; v < 3; ++v) {
            const __m512i in = _mm512_loadu_si512(s + 3 * x + 64 * v);
            const __mmask64 top = _mm512_movepi8_mask(in);
            __m512i out = _mm512_setzero_si512();
            for (int c = 0; c < 3; ++c) {
                const __m512i lo = _mm512_permutex2var_epi8(t[c][0], in, t[c][1]);
                const __m512i hi = _mm512_permutex2var_epi8(t[c][2], in, t[c][3]);
                // Every channel's lookup is computed for all 64 bytes; only the bytes of that
                // channel are moved into `out`, so after three passes each byte holds its own
                // channel's value.
                out = _mm512_mask_mov_epi8(out, masks[v][c], _mm512_mask_blend_epi8(top, lo, hi));
            }
            _mm512_storeu_si512(d + 3 * x + 64 * v, out);
        }
    }
    // The last pixels, fewer than 64, take the scalar lookup per channel.
    for (; x < pixels; ++x)
        for (int c = 0; c < 3; ++c)
            d[3 * x + c] = luts[c][s[3 * x + c]];
}

bool haveVbmi() {
    // The CPU query runs once, on the first call; later calls reuse the cached answer.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512vbmi") != 0;
    }();
    // Honours the level cap (KESTROVA_CPU) like every dispatched kernel.
    return has && cpuLevel() >= CpuLevel::Avx512;
}
#endif

// Luma and delta rows: written once, compiled for every level (the three-channel loads vectorise
// from SSSE3 on, with byte shuffles).
template <int Channels> [[gnu::always_inline]] inline void lumaRowT(const u8* s, u8* y, int w) {
    // Fixed-point luma: the weights add up to 65536 and 32768 rounds the >> 16 to nearest. For
    // example, white gives (255 · 65536 + 32768) >> 16 = 255.
    for (int x = 0; x < w; ++x)
        y[x] = u8((19595u * s[Channels * x] + 38470u * s[Channels * x + 1] + 7471u * s[Channels * x + 2] +
                   32768u) >>
                  16);
}

template <int Channels>
[[gnu::always_inline]] inline void addDeltaRowT(const u8* __restrict s, const u8* __restrict up,
                                                const u8* __restrict down, u8* __restrict d, int w) {
    for (int x = 0; x < w; ++x) {
        // Adds up[x] clipped at 255, then subtracts down[x] clipped at 0. For example s = 250, up
        // = 10, down = 0 gives 255, and s = 5, up = 0, down = 10 gives 0.
        const int p = up[x], n = down[x];
        for (int c = 0; c < 3; ++c)
            d[Channels * x + c] = u8(std::max(std::min(s[Channels * x + c] + p, 255) - n, 0));
        // Channels is a template constant, so only the four-channel version writes the padding
        // byte.
        if (Channels == 4)
            d[Channels * x + 3] = 255;
    }
}

// Interleaved samples to planar floats and back; clamping in integers keeps the loops free of
// floating-point comparisons, which the vectoriser will not speculate.
template <class T, int Channels>
[[gnu::always_inline]] inline void unpackRowT(const T* __restrict s, int w, float scale, float* __restrict r,
                                              float* __restrict g, float* __restrict b) {
    for (int x = 0; x < w; ++x) {
        // The scale is 1/255 or 1/65535, which maps the sample range onto 0..1.
        r[x] = float(s[Channels * x]) * scale;
        g[x] = float(s[Channels * x + 1]) * scale;
        b[x] = float(s[Channels * x + 2]) * scale;
    }
}

template <class T, int Channels, int Top>
[[gnu::always_inline]] inline void packRowT(const float* __restrict r, const float* __restrict g,
                                            const float* __restrict b, int w, T* __restrict d) {
    // v · Top + 0.5 truncated by int() rounds non-negative values to nearest, e.g. 0.5 · 255 + 0.5
    // = 128.0 gives 128; negative and over-range values are caught by the integer clamp.
    const auto q = [](float v) { return T(std::clamp(int(v * float(Top) + 0.5f), 0, Top)); };
    for (int x = 0; x < w; ++x) {
        d[Channels * x] = q(r[x]);
        d[Channels * x + 1] = q(g[x]);
        d[Channels * x + 2] = q(b[x]);
        if (Channels == 4)
            d[Channels * x + 3] = T(255);
    }
}

// Defines the six row kernels for one target attribute, named by `suffix`. Any format other than
// Rgb48 and Rgb32 is read and written as three 8-bit channels.
#define KESTROVA_ADJUST_ROW_KERNELS(suffix, target)                                                          \
    target void unpackRow##suffix(const u8* s, PixelFormat f, int w, float* r, float* g, float* b) {         \
        if (f == PixelFormat::Rgb48)                                                                         \
            unpackRowT<u16, 3>(reinterpret_cast<const u16*>(s), w, 1.0f / 65535, r, g, b);                   \
        else if (f == PixelFormat::Rgb32)                                                                    \
            unpackRowT<u8, 4>(s, w, 1.0f / 255, r, g, b);                                                    \
        else                                                                                                 \
            unpackRowT<u8, 3>(s, w, 1.0f / 255, r, g, b);                                                    \
    }                                                                                                        \
    target void packRow##suffix(const float* r, const float* g, const float* b, PixelFormat f, int w,        \
                                u8* d) {                                                                     \
        if (f == PixelFormat::Rgb48)                                                                         \
            packRowT<u16, 3, 65535>(r, g, b, w, reinterpret_cast<u16*>(d));                                  \
        else if (f == PixelFormat::Rgb32)                                                                    \
            packRowT<u8, 4, 255>(r, g, b, w, d);                                                             \
        else                                                                                                 \
            packRowT<u8, 3, 255>(r, g, b, w, d);                                                             \
    }                                                                                                        \
    target void lumaRow3##suffix(const u8* s, u8* y, int w) {                                                \
        lumaRowT<3>(s, y, w);                                                                                \
    }                                                                                                        \
    target void lumaRow4##suffix(const u8* s, u8* y, int w) {                                                \
        lumaRowT<4>(s, y, w);                                                                                \
    }                                                                                                        \
    target void addDeltaRow3##suffix(const u8* s, const u8* up, const u8* down, u8* d, int w) {              \
        addDeltaRowT<3>(s, up, down, d, w);                                                                  \
    }                                                                                                        \
    target void addDeltaRow4##suffix(const u8* s, const u8* up, const u8* down, u8* d, int w) {              \
        addDeltaRowT<4>(s, up, down, d, w);                                                                  \
    }

// The baseline set has no target attribute; the SSE4.1 and AVX2 sets exist only when dispatch is
// compiled in.
KESTROVA_ADJUST_ROW_KERNELS(Base, )
#if KESTROVA_HAVE_CPU_DISPATCH
KESTROVA_ADJUST_ROW_KERNELS(Sse41, KESTROVA_SSE41_TARGET)
KESTROVA_ADJUST_ROW_KERNELS(Avx2, KESTROVA_AVX2_TARGET)
#endif
#undef KESTROVA_ADJUST_ROW_KERNELS

void lookupRgb(const u8* s, u8* d, int pixels, const u8* const* luts) {
#if KESTROVA_HAVE_CPU_DISPATCH
    if (haveVbmi())
        return lookupRgbVbmi(s, d, pixels, luts);
#endif
    // Fallback used without VBMI: three separate tables, one per interleaved channel.
    const u8* r = luts[0];
    const u8* g = luts[1];
    const u8* b = luts[2];
    for (int x = 0; x < pixels; ++x) {
        const u8 vr = r[s[3 * x]], vg = g[s[3 * x + 1]], vb = b[s[3 * x + 2]];
        d[3 * x] = vr, d[3 * x + 1] = vg, d[3 * x + 2] = vb;
    }
}

bool forBands(int h, const OperationHooks& hooks, const std::function<void(int y0, int y1)>& fn) {
    // Turns rows into ceil(h / kBandRows) bands and each band range back into rows, with the last
    // band clipped to h. For example h = 40 gives 3 bands, and band 2 covers rows 32..40. The bool
    // returned is parallelChunks' own.
    return parallelChunks((h + kBandRows - 1) / kBandRows, hooks,
                          [&](int b0, int b1) { fn(b0 * kBandRows, std::min(h, b1 * kBandRows)); });
}

} // namespace

void lookupBytes(const u8* s, u8* d, std::size_t n, const u8* lut) {
#if KESTROVA_HAVE_CPU_DISPATCH
    // The VBMI kernel and the scalar one give the same bytes; only the speed differs.
    if (haveVbmi())
        return lookupBytesVbmi(s, d, n, lut);
#endif
    lookupBytesScalar(s, d, n, lut);
}

void lumaRow8(const u8* s, int channels, u8* luma, int w) {
    // Any channel count other than 4 is treated as 3.
    const bool four = channels == 4;
#if KESTROVA_HAVE_CPU_DISPATCH
    // Takes the highest level the processor and the cap allow, AVX2 before SSE4.1, and the
    // baseline otherwise.
    if (cpuLevel() >= CpuLevel::Avx2)
        return four ? lumaRow4Avx2(s, luma, w) : lumaRow3Avx2(s, luma, w);
    if (cpuLevel() >= CpuLevel::Sse41)
        return four ? lumaRow4Sse41(s, luma, w) : lumaRow3Sse41(s, luma, w);
#endif
    four ? lumaRow4Base(s, luma, w) : lumaRow3Base(s, luma, w);
}

void addDeltaRow8(const u8* s, int channels, const u8* up, const u8* down, u8* d, int w) {
    // Dispatched the same way as lumaRow8.
    const bool four = channels == 4;
#if KESTROVA_HAVE_CPU_DISPATCH
    if (cpuLevel() >= CpuLevel::Avx2)
        return four ? addDeltaRow4Avx2(s, up, down, d, w) : addDeltaRow3Avx2(s, up, down, d, w);
    if (cpuLevel() >= CpuLevel::Sse41)
        return four ? addDeltaRow4Sse41(s, up, down, d, w) : addDeltaRow3Sse41(s, up, down, d, w);
#endif
    four ? addDeltaRow4Base(s, up, down, d, w) : addDeltaRow3Base(s, up, down, d, w);
}

bool isNativeFormat(PixelFormat format) {
    return format == PixelFormat::Gray8 || format == PixelFormat::Rgb24 || format == PixelFormat::Rgb32 ||
           format == PixelFormat::Rgb48;
}

Bitmap onNativeFormat(const Bitmap& source, const std::function<Bitmap(const Bitmap&)>& op) {
    // A null source gives a null result without calling op.
    if (source.isNull())
        return {};
    if (isNativeFormat(source.format()))
        return op(source);
    const Bitmap out = op(convertPixelFormat(source, PixelFormat::Rgb24));
    // A null result from op stays null rather than being converted back.
    return out.isNull() ? Bitmap() : convertPixelFormat(out, source.format());
}

Bitmap makeOutput(const Bitmap& source) {
    // Samples are left unset because every kernel writes each byte of the output.
    Bitmap out(source.width(), source.height(), source.format(), Bitmap::Uninitialized{});
    if (out.isNull())
        return {};
    if (source.hasAlpha()) {
        out.ensureAlpha(Bitmap::Uninitialized{});
        const ConstPlaneView s = source.alphaView();
        const PlaneView d = out.alphaView();
        // The alpha plane is copied row by row, width bytes per row, through each plane's row(y).
        for (int y = 0; y < s.height; ++y)
            std::memcpy(d.row(y), s.row(y), std::size_t(s.width));
    }
    return out;
}

ChannelLuts makeLuts(bool wide, const std::function<double(int, double)>& f) {
    ChannelLuts l;
    l.wide = wide;
    // A wide set fills only lut16 and an 8-bit set only lut8, so the table depth must match the
    // bitmap it is applied to.
    const int n = wide ? 65536 : 256;
    const double top = n - 1;
    for (int c = 0; c < 3; ++c) {
        if (wide)
            l.lut16[c].resize(std::size_t(n));
        else
            l.lut8[c].resize(std::size_t(n));
        for (int v = 0; v < n; ++v) {
            // The value v is normalised by top, mapped through f and clamped; + 0.5 then rounds to
            // the nearest step. For example, an identity f with v = 128 in 8 bits gives 128/255 ·
            // 255 + 0.5 = 128.5, which becomes 128.
            const double r = std::clamp(f(c, v / top), 0.0, 1.0);
            const int q = int(r * top + 0.5);
            if (wide)
                l.lut16[c][std::size_t(v)] = u16(q);
            else
                l.lut8[c][std::size_t(v)] = u8(q);
        }
    }
    return l;
}

Bitmap applyLuts(const Bitmap& native, const ChannelLuts& luts, const OperationHooks& hooks) {
    if (native.isNull())
        return {};
    const PixelFormat f = native.format();
    // A grey picture reads lut8, so it needs 8-bit tables. Each grey v maps to the grey of its
    // three mapped values, and the lookup runs once per pixel.
    if (f == PixelFormat::Gray8) {
        u8 table[256];
        for (int v = 0; v < 256; ++v)
            table[v] = u8(grayOf(luts.lut8[0][v], luts.lut8[1][v], luts.lut8[2][v]));
        return detail::applyGrayTable(native, table, hooks);
    }
    Bitmap out = makeOutput(native);
    if (out.isNull())
        return {};
    const int w = native.width();
    const ConstImageView src = native.view();
    const ImageView dst = out.view();
    bool ok = false;
    // 16-bit samples go through 65536-entry tables, one scalar lookup per sample.
    if (f == PixelFormat::Rgb48) {
        const u16* r = luts.lut16[0].data();
        const u16* g = luts.lut16[1].data();
        const u16* b = luts.lut16[2].data();
        ok = forBands(native.height(), hooks, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const u16* s = reinterpret_cast<const u16*>(src.row(y));
                u16* d = reinterpret_cast<u16*>(dst.row(y));
                for (int x = 0; x < w; ++x) {
                    d[3 * x] = r[s[3 * x]];
                    d[3 * x + 1] = g[s[3 * x + 1]];
                    d[3 * x + 2] = b[s[3 * x + 2]];
                }
            }
        });
    } else {
        const u8* tables[3] = {luts.lut8[0].data(), luts.lut8[1].data(), luts.lut8[2].data()};
        // When the three tables hold the same contents, an Rgb24 row is one byte stream through
        // one table, so lookupBytes can run, including its VBMI path.
        const bool same = luts.lut8[0] == luts.lut8[1] && luts.lut8[1] == luts.lut8[2];
        ok = forBands(native.height(), hooks, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const u8* s = src.row(y);
                u8* d = dst.row(y);
                if (f == PixelFormat::Rgb24) {
                    if (same)
                        lookupBytes(s, d, std::size_t(3) * w, tables[0]);
                    else
                        lookupRgb(s, d, w, tables);
                } else { // Rgb32
                    // Rgb32 samples go through the scalar lookup, and the padding byte is forced
                    // to 255.
                    for (int x = 0; x < w; ++x) {
                        const u8 vr = tables[0][s[4 * x]], vg = tables[1][s[4 * x + 1]],
                                 vb = tables[2][s[4 * x + 2]];
                        d[4 * x] = vr, d[4 * x + 1] = vg, d[4 * x + 2] = vb, d[4 * x + 3] = 255;
                    }
                }
            }
        });
    }
    // If the bands did not all complete, the caller gets a null Bitmap instead of a partly written
    // one.
    return ok ? out : Bitmap();
}

Histograms histograms(const Bitmap& native, bool wantChannels, bool wantLuma) {
    Histograms hs;
    if (native.isNull())
        return hs;
    const PixelFormat f = native.format();
    const bool wide = f == PixelFormat::Rgb48;
    const bool gray = f == PixelFormat::Gray8;
    hs.bins = wide ? 65536 : 256;
    hs.total = std::int64_t(native.width()) * native.height();
    const std::size_t bins = std::size_t(hs.bins);
    // Counter sets: two per counted quantity, for alternate pixels, so that runs of one value
    // (flat areas) do not wait on the previous increment of the same counter. A grey picture
    // counts its one channel, which is also its luma.
    const bool countChannels = wantChannels || gray;
    const bool countLuma = wantLuma && !gray;
    // Set counts: grey uses 2 sets (even and odd pixels), the RGB channels use 6 (R, G, B for even
    // pixels, then for odd pixels), and luma adds 2 after the channel sets. Rgb24 with both
    // histograms therefore has 8 sets of 256 counters.
    const int channelSets = countChannels ? (gray ? 2 : 6) : 0;
    const int sets = channelSets + (countLuma ? 2 : 0);
    std::vector<std::int64_t> totals(bins * std::size_t(sets), 0);
    const int w = native.width(), h = native.height();
    const ConstImageView src = native.view();
    const int channels = gray ? 1 : (f == PixelFormat::Rgb32 ? 4 : 3);
    // A few large parts, each counting into its own 32-bit counters, merged at the end.
    const int parts = std::min(h, 4 * std::max(1, cv::getNumThreads()));
    std::mutex mutex;
    parallelChunks(parts, {}, [&](int p0, int p1) {
        // Part rows are split in proportion in 64-bit arithmetic, e.g. h = 10 and parts = 4 give
        // rows 0–2, 2–5, 5–7 and 7–10.
        const int y0 = int(std::int64_t(h) * p0 / parts), y1 = int(std::int64_t(h) * p1 / parts);
        std::vector<std::uint32_t> count(bins * std::size_t(sets), 0);
        std::vector<std::int64_t> local(count.size(), 0);
        // Rgb48 computes luma inline, so its row buffer stays empty.
        std::vector<u8> lumaBuf(std::size_t(wide ? 0 : w));
        std::uint32_t* const chan = count.data();
        // The luma sets follow the channel sets, as in the layout of totals.
        std::uint32_t* const luma = count.data() + bins * std::size_t(channelSets);
        const auto flush = [&] {
            // Adds the 32-bit counts into this part's 64-bit sums and zeroes them, so the counting
            // can go on.
            for (std::size_t i = 0; i < count.size(); ++i)
                local[i] += count[i];
            std::fill(count.begin(), count.end(), 0u);
        };
        int rows = 0;
        for (int y = y0; y < y1; ++y) {
            if (gray) {
                const u8* s = src.row(y);
                int x = 0;
                // Even pixels go to set 0 and odd pixels to set 1; the odd last pixel of the row
                // goes to set 0.
                for (; x + 1 < w; x += 2) {
                    ++chan[s[x]];
                    ++chan[bins + s[x + 1]];
                }
                if (x < w)
                    ++chan[s[x]];
            } else if (wide) {
                const u16* s = reinterpret_cast<const u16*>(src.row(y));
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t r = s[3 * x], g = s[3 * x + 1], b = s[3 * x + 2];
                    // k picks the even or odd set, and channel c of that pixel counts in set 3·k +
                    // c.
                    const std::size_t k = std::size_t(x & 1);
                    if (countChannels) {
                        ++chan[3 * k * bins + r];
                        ++chan[(3 * k + 1) * bins + g];
                        ++chan[(3 * k + 2) * bins + b];
                    }
                    if (countLuma)
                        ++luma[k * bins + std::size_t((std::uint64_t(19595) * r + std::uint64_t(38470) * g +
                                                       std::uint64_t(7471) * b + 32768) >>
                                                      16)];
                }
            } else if (!countChannels) {
                // Luma only: the row's luma by the vector kernel, then four interleaved counter
                // sets (two per set pair: the counts of sets 0 and 1 are summed anyway).
                lumaRow8(src.row(y), channels, lumaBuf.data(), w);
                const u8* l = lumaBuf.data();
                int x = 0;
                // Even pixels count in the first luma set and odd pixels in the second, 256
                // counters further on.
                for (; x + 1 < w; x += 2) {
                    ++luma[l[x]];
                    ++luma[256 + l[x + 1]];
                }
                if (x < w)
                    ++luma[l[x]];
            } else {
                const u8* s = src.row(y);
                // Two pixels per step, each into its own three counter tables.
                std::uint32_t* const r0 = chan;
                // The six 256-counter tables follow the set order that sum(c, 2, 3) reads: R, G, B
                // of even pixels, then of odd pixels.
                std::uint32_t* const g0 = chan + 256;
                std::uint32_t* const b0 = chan + 512;
                std::uint32_t* const r1 = chan + 768;
                std::uint32_t* const g1 = chan + 1024;
                std::uint32_t* const b1 = chan + 1280;
                const int step = 2 * channels;
                int x = 0;
                // s moves two pixels per step; s[channels] is the second pixel of the pair.
                for (; x + 1 < w; x += 2, s += step) {
                    ++r0[s[0]];
                    ++g0[s[1]];
                    ++b0[s[2]];
                    ++r1[s[channels]];
                    ++g1[s[channels + 1]];
                    ++b1[s[channels + 2]];
                }
                if (x < w) {
                    ++r0[s[0]];
                    ++g0[s[1]];
                    ++b0[s[2]];
                }
                if (countLuma) {
                    lumaRow8(src.row(y), channels, lumaBuf.data(), w);
                    const u8* l = lumaBuf.data();
                    for (int i = 0; i < w; ++i)
                        ++luma[std::size_t(i & 1) * 256 + l[i]];
                }
            }
            // 32-bit counters: flush long before 65536 rows of 65535 pixels could overflow them.
            if (++rows == 16384) {
                flush();
                rows = 0;
            }
        }
        // Counts from the rows after the last periodic flush are added here.
        flush();
        // Each part adds its sums into the shared totals under the mutex, one part at a time.
        const std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < totals.size(); ++i)
            totals[i] += local[i];
    });
    // Adds `count` sets of bins, starting at set `first` and `step` sets apart. For example
    // channel c adds sets c and c + 3, and luma adds the two sets after the channel sets.
    const auto sum = [&](int first, int count, int step) {
        std::vector<std::int64_t> v(bins, 0);
        for (int k = 0; k < count; ++k)
            for (std::size_t i = 0; i < bins; ++i)
                v[i] += totals[std::size_t(first + k * step) * bins + i];
        return v;
    };
    if (gray) {
        // Sets 0 and 1 hold the even and odd pixels; their sum is the grey histogram, which is
        // both the channel histogram and the luma.
        const std::vector<std::int64_t> g = sum(0, 2, 1);
        if (wantChannels)
            hs.channel = {g, g, g};
        if (wantLuma)
            hs.luma = g;
        return hs;
    }
    if (countChannels)
        for (int c = 0; c < 3; ++c)
            hs.channel[std::size_t(c)] = sum(c, 2, 3);
    if (countLuma)
        hs.luma = sum(channelSets, 2, 1);
    return hs;
}

namespace detail {

void unpackRow(const u8* s, PixelFormat format, int w, float* r, float* g, float* b) {
#if KESTROVA_HAVE_CPU_DISPATCH
    // Dispatched like lumaRow8; every level gives the same values.
    if (cpuLevel() >= CpuLevel::Avx2)
        return unpackRowAvx2(s, format, w, r, g, b);
    if (cpuLevel() >= CpuLevel::Sse41)
        return unpackRowSse41(s, format, w, r, g, b);
#endif
    unpackRowBase(s, format, w, r, g, b);
}

void packRow(const float* r, const float* g, const float* b, PixelFormat format, int w, u8* d) {
#if KESTROVA_HAVE_CPU_DISPATCH
    if (cpuLevel() >= CpuLevel::Avx2)
        return packRowAvx2(r, g, b, format, w, d);
    if (cpuLevel() >= CpuLevel::Sse41)
        return packRowSse41(r, g, b, format, w, d);
#endif
    packRowBase(r, g, b, format, w, d);
}

void grayTableFromKernel(const std::function<void(float*, float*, float*, int)>& kernel,
                         std::uint8_t* table) {
    float r[256], g[256], b[256];
    // Each grey v becomes a pixel with r = g = b = v/255. The 256 values are a whole number of
    // simd::kLanes vectors, so the kernel's padding rule holds without extra room.
    for (int v = 0; v < 256; ++v)
        r[v] = g[v] = b[v] = v / 255.0f;
    kernel(r, g, b, 256);
    // Results are clamped and rounded as packRow does for 8 bits, then reduced to a grey with
    // grayOf.
    const auto q = [](float v) { return int(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f); };
    for (int v = 0; v < 256; ++v)
        table[v] = u8(grayOf(q(r[v]), q(g[v]), q(b[v])));
}

Bitmap applyGrayTable(const Bitmap& native, const std::uint8_t* table, const OperationHooks& hooks) {
    Bitmap out = makeOutput(native);
    if (out.isNull())
        return {};
    const int w = native.width();
    const ConstImageView src = native.view();
    const ImageView dst = out.view();
    // Each output row is the source row's w bytes passed through `table`.
    const bool ok = forBands(native.height(), hooks, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            lookupBytes(src.row(y), dst.row(y), std::size_t(w), table);
    });
    return ok ? out : Bitmap();
}

} // namespace detail

} // namespace kestrova::adjust
