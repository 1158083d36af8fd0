// Separable resampling: a horizontal pass into a band of 16-bit fixed-point rows, then a
// vertical pass, band by band on all cores. 8-bit images run in integers (14-bit weights,
// 6 extra bits kept between the passes); 16-bit images run in floats. The 8-bit inner loops
// come in baseline, SSE4.1, AVX2 and AVX-512 versions chosen at run time.
#include "engine/proc/resample.h"

#include "engine/proc/cpu_features.h"
#include "engine/proc/format_convert.h"
#include "engine/proc/parallel_chunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Hot pixel loops: GCC's -O2 cost model vectorizes almost nothing; these kernels are written
// for the vectorizer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace kestrova {

namespace {

using u8 = std::uint8_t;

// Every axis's fixed weights sum to exactly 1 << 14 = 16384, so a flat area keeps its value after
// each pass.
constexpr int kWeightBits = 14;
// 255 << 6 = 16320 fits in int16 with room for about double that, so filter overshoot survives in
// the 16-bit intermediate.
constexpr int kExtraBits = 6; // precision kept between the passes
// Output rows per work item of the horizontal-first path and of the 16-bit path.
constexpr int kBandRows = 32;

// The taps of every output index along one axis.
struct Axis {
    // Per output index: the first input index it reads, the number of consecutive taps, and where
    // its weights start in weights and fixed.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset; // into weights
    // Normalised taps as floats, read by the 16-bit path.
    std::vector<float> weights;
    // The same taps rounded to kWeightBits, read by the 8-bit paths.
    std::vector<std::int16_t> fixed;
    // Fixed weights packed two to an int32 (low half first), padded with zeros to a multiple of
    // eight taps: what the vector multiply-adds read.
    std::vector<std::int32_t> pairs;
    // Per output index, where its packed pairs start in pairs.
    std::vector<int> pairOffset;
};

// Builds the taps of one axis that maps `in` samples to `out`. Output i is centred at (i +
// 0.5)/scale − 0.5 in input coordinates; taps outside 0..in−1 are folded onto the edge pixels, and
// all weights are normalised to sum 1. Example: shrinking 1000 to 250 with widening gives scale
// 0.25 and fscale 4, so a kernel of support 2 reaches 8 input pixels on each side, and output 0 is
// centred at 1.5.
Axis makeAxis(int in, int out, const ResampleFilterInfo& info) {
    Axis a;
    a.first.resize(out);
    a.count.resize(out);
    a.offset.resize(out);
    const double scale = double(out) / in;
    const double fscale = (info.widenWhenShrinking && scale < 1) ? 1 / scale : 1;
    // At least half a pixel of support, so every output index covers at least one input pixel.
    const double support = std::max(info.support * fscale, 0.5);
    const bool isBox = info.support == 0.5; // Fant: exact area coverage
    std::vector<double> w;
    for (int i = 0; i < out; ++i) {
        const double centre = (i + 0.5) / scale - 0.5;
        // A box footprint also overlaps the pixels whose centres lie within half a pixel of it.
        const double reach = support + (isBox ? 0.5 : 0.0);
        // The 1e-9 tolerance keeps a pixel that lies exactly at the edge of the reach from being
        // dropped through rounding error in centre.
        const int lo = int(std::ceil(centre - reach - 1e-9));
        const int hi = int(std::floor(centre + reach + 1e-9));
        w.assign(std::size_t(std::max(1, hi - lo + 1)), 0.0);
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            double v;
            if (isBox) {
                const double hs = 0.5 * fscale;
                // Overlap of pixel j's extent [j − 0.5, j + 0.5] with the footprint. Doubling
                // without widening: output 0 is centred at −0.25, and its footprint [−0.75, 0.25]
                // covers 0.25 of pixel −1 and 0.75 of pixel 0; folding then gives pixel 0 the
                // whole weight.
                v = std::max(0.0, std::min(j + 0.5, centre + hs) - std::max(j - 0.5, centre - hs));
            } else {
                // Widened kernels are evaluated at the distance divided by fscale, which stretches
                // them over fscale input pixels per unit.
                v = info.kernel((j - centre) / fscale);
            }
            w[std::size_t(j - lo)] = v;
            sum += v;
        }
        int first = lo, last = hi;
        // Weights that cancel out would otherwise cause a division by zero below.
        if (std::abs(sum) < 1e-12) { // nothing under the kernel: nearest pixel
            first = last = std::clamp(int(std::lround(centre)), 0, in - 1);
            w.assign(1, 1.0);
            sum = 1;
        } else {
            // Fold taps outside the image onto the edge pixels (edge extension).
            std::vector<double> folded;
            first = std::max(lo, 0);
            last = std::min(hi, in - 1);
            // Every tap lies outside the image: pixel 0 is used when all of them are left of it,
            // and the last pixel when all are right of it.
            if (first > last) {
                first = last = std::clamp(lo < 0 ? 0 : in - 1, 0, in - 1);
            }
            folded.assign(std::size_t(last - first + 1), 0.0);
            // Each tap's weight goes to the nearest pixel inside the image, so the edge pixel
            // absorbs the weights of the missing ones.
            for (int j = lo; j <= hi; ++j)
                folded[std::size_t(std::clamp(j, first, last) - first)] += w[std::size_t(j - lo)];
            w = std::move(folded);
        }
        a.first[i] = first;
        a.count[i] = last - first + 1;
        a.offset[i] = int(a.weights.size());
        // Normalised floats and 14-bit integers that sum exactly to 1 << 14.
        int isum = 0, biggest = 0;
        for (std::size_t t = 0; t < w.size(); ++t) {
            const double v = w[t] / sum;
            a.weights.push_back(float(v));
            const int q = int(std::lround(v * (1 << kWeightBits)));
            a.fixed.push_back(std::int16_t(std::clamp(q, -32768, 32767)));
            isum += q;
            if (std::abs(q) > std::abs(a.fixed[a.offset[i] + biggest]))
                biggest = int(t);
        }
        // Rounding each tap can leave the total off by a few units, and the difference goes to the
        // tap of largest magnitude (the earliest on ties). Three equal taps each round to 5461, a
        // total of 16383, so the first becomes 5462.
        a.fixed[a.offset[i] + biggest] =
            std::int16_t(a.fixed[a.offset[i] + biggest] + ((1 << kWeightBits) - isum));
        a.pairOffset.push_back(int(a.pairs.size()));
        const int n = a.count[i];
        // Pairs are made for whole groups of eight taps. A count of 3 gives four pairs, in which
        // the high half of the second pair and both later pairs hold zeros, so a step of eight
        // taps never reads past this index's pairs.
        for (int t = 0; t < (n + 7) / 8 * 8; t += 2) {
            const std::int16_t w0 = t < n ? a.fixed[a.offset[i] + t] : 0;
            const std::int16_t w1 = t + 1 < n ? a.fixed[a.offset[i] + t + 1] : 0;
            // w0 goes through uint16 so that its sign does not spill into the high half; the
            // multiply-add instructions read the low half as the first tap.
            a.pairs.push_back(std::int32_t(std::uint16_t(w0)) | (std::int32_t(w1) * 65536));
        }
    }
    return a;
}

// Samples per pixel of the formats the filtering paths handle (Rgb48's samples are 16-bit); 0 for
// every other format.
int channelsOf(PixelFormat f) {
    switch (f) {
    case PixelFormat::Gray8:
        return 1;
    case PixelFormat::Rgb24:
        return 3;
    case PixelFormat::Rgb32:
    case PixelFormat::Cmyk32:
        return 4;
    case PixelFormat::Rgb48:
        return 3;
    default:
        return 0;
    }
}

// ---- 8-bit kernel resampling ---------------------------------------------------------------

// The inner loops of 8-bit resampling, in one version per instruction set level (baseline,
// SSE4.1, AVX2, AVX-512), chosen by cpuLevel(). They all compute the same integer sums, so every
// level gives the same pixels.

// acc[0..len) = Σ w[t] · rows[t][x0 + i]
void verticalChunkU8Portable(const u8* const* rows, const std::int16_t* w, int taps, int x0, int len,
                             std::int32_t* __restrict acc) {
    // Zeroed first because the taps only add.
    for (int i = 0; i < len; ++i)
        acc[i] = 0;
    for (int t = 0; t < taps; ++t) {
        const u8* __restrict p = rows[t] + x0;
        const int wt = w[t];
        for (int i = 0; i < len; ++i)
            acc[i] += wt * p[i];
    }
}

// Four lanes at a time (R, G, B, pad), as one vector per tap.
typedef std::int16_t V4s16 __attribute__((vector_size(8)));
typedef std::int32_t V4s32 __attribute__((vector_size(16)));

// Horizontal pass of the vertical-first path for four-lane pixels: out gets four int32 sums per
// output pixel, in units of 1 << (kWeightBits + kExtraBits).
void horizontal4Portable(const std::int16_t* __restrict m, const Axis& ax, int ow,
                         std::int32_t* __restrict out) {
    const int* first = ax.first.data();
    const int* count = ax.count.data();
    const int* offset = ax.offset.data();
    const std::int16_t* weights = ax.fixed.data();
    for (int ox = 0; ox < ow; ++ox) {
        const std::int16_t* wx = weights + offset[ox];
        const std::int16_t* q = m + first[ox] * 4;
        V4s32 sum = {0, 0, 0, 0};
        const int taps = count[ox];
        for (int t = 0; t < taps; ++t, q += 4) {
            V4s16 v;
            std::memcpy(&v, q, sizeof v);
            // Widened before the multiply, because a sample of up to 16320 times a weight near
            // 16384 would overflow 16 bits.
            sum += __builtin_convertvector(v, V4s32) * int(wx[t]);
        }
        std::memcpy(out + ox * 4, &sum, sizeof sum);
    }
}

// RGB sums (kWeightBits) to 16-bit RGBx with kExtraBits of fraction. Plain code, compiled once
// per level below.
__attribute__((always_inline)) inline void toMidRgbxBody(const std::int32_t* __restrict a, int pixels,
                                                         std::int16_t* __restrict m) {
    // Dividing by 1 << 8 with rounding turns kWeightBits of scale into kExtraBits: a sample of 200
    // under full weight sums to 3276800 and becomes 12800 = 200·64.
    constexpr int shift = kWeightBits - kExtraBits;
    for (int x = 0; x < pixels; ++x) {
        for (int c = 0; c < 3; ++c) {
            const int v = (a[x * 3 + c] + (1 << (shift - 1))) >> shift;
            m[x * 4 + c] = std::int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
        }
        // The pad lane is zero, so the four-lane horizontal kernels add nothing through it.
        m[x * 4 + 3] = 0;
    }
}

void toMidRgbxPortable(const std::int32_t* a, int pixels, std::int16_t* m) {
    toMidRgbxBody(a, pixels, m);
}

#if KESTROVA_HAVE_CPU_DISPATCH
// The same body is compiled under each level's target attribute, so the vectorizer may use that
// level's instructions.
KESTROVA_SSE41_TARGET void toMidRgbxSse41(const std::int32_t* a, int pixels, std::int16_t* m) {
    toMidRgbxBody(a, pixels, m);
}
KESTROVA_AVX2_TARGET void toMidRgbxAvx2(const std::int32_t* a, int pixels, std::int16_t* m) {
    toMidRgbxBody(a, pixels, m);
}
KESTROVA_AVX512_TARGET void toMidRgbxAvx512(const std::int32_t* a, int pixels, std::int16_t* m) {
    toMidRgbxBody(a, pixels, m);
}

// The vertical taps two at a time: a multiply-add pairs a pixel of one row with the same pixel
// of the next row.
KESTROVA_SSE41_TARGET void verticalChunkU8Sse41(const u8* const* rows, const std::int16_t* w, int taps,
                                                int x0, int len, std::int32_t* __restrict acc) {
    // Eight samples per step, then a scalar loop for the last len % 8.
    int i = 0;
    for (; i + 8 <= len; i += 8) {
        __m128i a0 = _mm_setzero_si128(), a1 = _mm_setzero_si128();
        for (int t = 0; t < taps; t += 2) {
            const __m128i p =
                _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[t] + x0 + i)));
            // With an odd tap count the last pair has a zero row and a zero high weight.
            const __m128i q = t + 1 < taps ? _mm_cvtepu8_epi16(_mm_loadl_epi64(
                                                 reinterpret_cast<const __m128i*>(rows[t + 1] + x0 + i)))
                                           : _mm_setzero_si128();
            const __m128i wp =
                _mm_set1_epi32(int(std::uint16_t(w[t])) | (t + 1 < taps ? int(w[t + 1]) << 16 : 0));
            // unpacklo interleaves samples 0–3 of both rows, so each 32-bit lane of the
            // multiply-add is w[t]·p + w[t+1]·q; unpackhi does the same for samples 4–7.
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(p, q), wp));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(p, q), wp));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i), a0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i + 4), a1);
    }
    for (; i < len; ++i) {
        std::int32_t sum = 0;
        for (int t = 0; t < taps; ++t)
            sum += w[t] * rows[t][x0 + i];
        acc[i] = sum;
    }
}

// Two horizontal taps per multiply-add: [r0 g0 b0 x0 r1 g1 b1 x1] -> [r0 r1 g0 g1 b0 b1 x0 x1].
KESTROVA_SSE41_TARGET void horizontal4Sse41(const std::int16_t* m, const Axis& ax, int ow,
                                            std::int32_t* out) {
    const __m128i pairUp = _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    for (int ox = 0; ox < ow; ++ox) {
        const std::int32_t* wp = ax.pairs.data() + ax.pairOffset[ox];
        const std::int16_t* q = m + ax.first[ox] * 4;
        const int n = ax.count[ox];
        __m128i sum = _mm_setzero_si128();
        // With an odd count the last step also reads the pixel after the last tap. Its padded pair
        // weight is zero, and the zero pixels past the end of m keep that read inside the buffer.
        for (int t = 0; t < n; t += 2, q += 8, ++wp) {
            const __m128i px = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), pairUp);
            // The pair is broadcast to all four lanes; after the shuffle each lane multiplies one
            // channel of both pixels, which gives the r, g, b and pad sums.
            sum = _mm_add_epi32(sum, _mm_madd_epi16(px, _mm_set1_epi32(*wp)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ox * 4), sum);
    }
}

// AVX2: 16 samples per step.
KESTROVA_AVX2_TARGET void verticalChunkU8Avx2(const u8* const* rows, const std::int16_t* w, int taps, int x0,
                                              int len, std::int32_t* __restrict acc) {
    // Sixteen samples per step; when the tap count is odd, its last tap is handled after the pair
    // loop.
    int i = 0;
    for (; i + 16 <= len; i += 16) {
        __m256i a0 = _mm256_setzero_si256(), a1 = _mm256_setzero_si256();
        int t = 0;
        for (; t + 1 < taps; t += 2) {
            const __m256i p =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + x0 + i)));
            const __m256i q =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + x0 + i)));
            const __m256i wp = _mm256_set1_epi32(int(std::uint16_t(w[t])) | (int(w[t + 1]) << 16));
            a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi16(p, q), wp));
            a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi16(p, q), wp));
        }
        if (t < taps) {
            const __m256i p =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + x0 + i)));
            const __m256i z = _mm256_setzero_si256();
            const __m256i wp = _mm256_set1_epi32(int(std::uint16_t(w[t])));
            a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi16(p, z), wp));
            a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi16(p, z), wp));
        }
        // a0 holds elements 0-3 and 8-11, a1 elements 4-7 and 12-15.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i), _mm256_permute2x128_si256(a0, a1, 0x20));
        // Selector 0x31 joins the upper halves (elements 8–11 from a0 and 12–15 from a1) into
        // acc[i+8..i+16); the store above used 0x20, the lower halves, for acc[i..i+8).
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i + 8), _mm256_permute2x128_si256(a0, a1, 0x31));
    }
    for (; i < len; ++i) {
        std::int32_t sum = 0;
        for (int t = 0; t < taps; ++t)
            sum += w[t] * rows[t][x0 + i];
        acc[i] = sum;
    }
}

// Four taps per step. `m` must hold eight readable (zero) pixels past its end: the last group of
// taps is read whole.
KESTROVA_AVX2_TARGET void horizontal4Avx2(const std::int16_t* m, const Axis& ax, int ow, std::int32_t* out) {
    // Per 128-bit lane: [r0 g0 b0 x0 r1 g1 b1 x1] -> [r0 r1 g0 g1 b0 b1 x0 x1].
    const __m256i pairUp = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9,
                                            2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    // Sends pair 0 to every dword of the low 128-bit lane and pair 1 to every dword of the high
    // lane, so each lane handles two of the four taps.
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    for (int ox = 0; ox < ow; ++ox) {
        const std::int32_t* wp = ax.pairs.data() + ax.pairOffset[ox];
        const std::int16_t* q = m + ax.first[ox] * 4;
        const int n = ax.count[ox];
        __m256i sum = _mm256_setzero_si256();
        // Each step reads four pixels. When count is not a multiple of four, the extra pixels meet
        // zero-padded weights and stay within the eight zero pixels past the end of m; a count of
        // 5 runs two steps over taps 0–7.
        for (int t = 0; t < n; t += 4, q += 16, wp += 2) {
            const __m256i wv = _mm256_permutevar8x32_epi32(
                _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(wp))), spread);
            const __m256i px =
                _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), pairUp);
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(px, wv));
        }
        // Adds the partial sums of the two lanes, each covering half the taps.
        const __m128i r = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ox * 4), r);
    }
}

// AVX-512: 32 samples per step.
KESTROVA_AVX512_TARGET void verticalChunkU8Avx512(const u8* const* rows, const std::int16_t* w, int taps,
                                                  int x0, int len, std::int32_t* __restrict acc) {
    int i = 0;
    // Index tables for permutex2var. lo takes 64-bit pairs 0–1 of a0 (elements 0–3), pairs 0–1 of
    // a1 (4–7), then pairs 2–3 of each (8–15); hi does the same for lanes 2 and 3, giving elements
    // 16–31.
    const __m512i lo = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i hi = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    for (; i + 32 <= len; i += 32) {
        __m512i a0 = _mm512_setzero_si512(), a1 = _mm512_setzero_si512();
        for (int t = 0; t < taps; t += 2) {
            const __m512i p =
                _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t] + x0 + i)));
            const __m512i q = t + 1 < taps ? _mm512_cvtepu8_epi16(_mm256_loadu_si256(
                                                 reinterpret_cast<const __m256i*>(rows[t + 1] + x0 + i)))
                                           : _mm512_setzero_si512();
            const __m512i wp =
                _mm512_set1_epi32(int(std::uint16_t(w[t])) | (t + 1 < taps ? int(w[t + 1]) << 16 : 0));
            a0 = _mm512_add_epi32(a0, _mm512_madd_epi16(_mm512_unpacklo_epi16(p, q), wp));
            a1 = _mm512_add_epi32(a1, _mm512_madd_epi16(_mm512_unpackhi_epi16(p, q), wp));
        }
        // Per 128-bit lane k, a0 holds elements 8k..8k+3 and a1 elements 8k+4..8k+7.
        _mm512_storeu_si512(acc + i, _mm512_permutex2var_epi64(a0, lo, a1));
        _mm512_storeu_si512(acc + i + 16, _mm512_permutex2var_epi64(a0, hi, a1));
    }
    for (; i < len; ++i) {
        std::int32_t sum = 0;
        for (int t = 0; t < taps; ++t)
            sum += w[t] * rows[t][x0 + i];
        acc[i] = sum;
    }
}

// Eight taps per step (the pairs are padded to a multiple of eight taps).
KESTROVA_AVX512_TARGET void horizontal4Avx512(const std::int16_t* m, const Axis& ax, int ow,
                                              std::int32_t* out) {
    const __m512i pairUp =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
    // Pair k goes to every dword of 128-bit lane k, so the four lanes together cover eight taps.
    const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    for (int ox = 0; ox < ow; ++ox) {
        const std::int32_t* wp = ax.pairs.data() + ax.pairOffset[ox];
        const std::int16_t* q = m + ax.first[ox] * 4;
        const int n = ax.count[ox];
        __m512i sum = _mm512_setzero_si512();
        // Each step reads eight pixels, and up to seven of them past the last tap meet zero
        // weights and stay within m's eight zero pixels. The four pairs read per step stay within
        // this index's pairs because the pairs are padded to a multiple of eight taps.
        for (int t = 0; t < n; t += 8, q += 32, wp += 4) {
            const __m512i wv = _mm512_permutexvar_epi32(
                spread, _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wp))));
            const __m512i px = _mm512_shuffle_epi8(_mm512_loadu_si512(q), pairUp);
            sum = _mm512_add_epi32(sum, _mm512_madd_epi16(px, wv));
        }
        // Folds the partial sums of the four lanes into one r, g, b, pad result.
        const __m256i s2 = _mm256_add_epi32(_mm512_castsi512_si256(sum), _mm512_extracti64x4_epi64(sum, 1));
        const __m128i r = _mm_add_epi32(_mm256_castsi256_si128(s2), _mm256_extracti128_si256(s2, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ox * 4), r);
    }
}
#endif

// The kernels of one level.
struct U8Kernels {
    // Function pointers, so one choice of level serves all three loops.
    void (*vertical)(const u8* const* rows, const std::int16_t* w, int taps, int x0, int len,
                     std::int32_t* acc);
    void (*horizontal4)(const std::int16_t* m, const Axis& ax, int ow,
                        std::int32_t* out); // m: 8 zero pixels past its end
    void (*toMidRgbx)(const std::int32_t* a, int pixels, std::int16_t* m);
};

// cpuLevel() is consulted on each call; the four tables are function-local statics built once.
const U8Kernels& u8Kernels() {
    static const U8Kernels portable{verticalChunkU8Portable, horizontal4Portable, toMidRgbxPortable};
#if KESTROVA_HAVE_CPU_DISPATCH
    static const U8Kernels sse41{verticalChunkU8Sse41, horizontal4Sse41, toMidRgbxSse41};
    static const U8Kernels avx2{verticalChunkU8Avx2, horizontal4Avx2, toMidRgbxAvx2};
    static const U8Kernels avx512{verticalChunkU8Avx512, horizontal4Avx512, toMidRgbxAvx512};
    switch (cpuLevel()) {
    case CpuLevel::Avx512:
        return avx512;
    case CpuLevel::Avx2:
        return avx2;
    case CpuLevel::Sse41:
        return sse41;
    case CpuLevel::Baseline:
        break;
    }
#endif
    return portable;
}

// Integer resampling of 8-bit pixels with C colour channels, plus a premultiplied alpha lane when
// Alpha is set. It holds references to the source, to the axes and to views of the destination, so
// it must not outlive them. All its methods are const, so threads share one instance and each
// writes only its own output rows.
template <int C, bool Alpha> struct Kernel8 {
    static constexpr int CA = C + (Alpha ? 1 : 0);

    const Bitmap& src;
    ImageView dst;
    PlaneView dstAlpha;
    const Axis& ax;
    const Axis& ay;

    // Filters input row iy along x into CA int16 values per output pixel, scaled by 1 <<
    // kExtraBits.
    void horizontalRow(int iy, std::int16_t* out) const {
        const u8* s = src.constRow(iy);
        const u8* a = Alpha ? src.alphaView().row(iy) : nullptr;
        const int ow = dst.width;
        for (int ox = 0; ox < ow; ++ox) {
            const int first = ax.first[ox], n = ax.count[ox];
            const std::int16_t* w = ax.fixed.data() + ax.offset[ox];
            int acc[CA] = {};
            const u8* p = s + first * C;
            if constexpr (Alpha) {
                const u8* pa = a + first;
                for (int t = 0; t < n; ++t, p += C) {
                    // For p = av = 255 the colour term is (255·255·257 + 512) >> 10 = 16320 =
                    // 255·64, the same scale as av << kExtraBits.
                    const int av = pa[t];
                    // colour premultiplied by alpha, in the 6-extra-bit domain: c·a·64/255
                    for (int c = 0; c < C; ++c)
                        acc[c] += w[t] * ((p[c] * av * 257 + 512) >> 10);
                    acc[C] += w[t] * (av << kExtraBits);
                }
            } else {
                for (int t = 0; t < n; ++t, p += C)
                    for (int c = 0; c < C; ++c)
                        acc[c] += w[t] * (p[c] << kExtraBits);
            }
            // Drops kWeightBits with rounding. Negative lobes can push values outside 0..16320, so
            // they are clamped only to the int16 range.
            for (int c = 0; c < CA; ++c)
                out[ox * CA + c] = std::int16_t(
                    std::clamp((acc[c] + (1 << (kWeightBits - 1))) >> kWeightBits, -32768, 32767));
        }
    }

    // Writes output row oy from accumulated sums (lanes values per pixel, in units of
    // 1 << (kWeightBits + kExtraBits)).
    template <int Lanes> void store(int oy, const std::int32_t* acc) const {
        u8* d = dst.row(oy);
        u8* alphaOut = Alpha ? dstAlpha.row(oy) : nullptr;
        constexpr int shift = kWeightBits + kExtraBits;
        const int ow = dst.width;
        for (int x = 0; x < ow; ++x) {
            const std::int32_t* ap = acc + x * Lanes;
            if constexpr (Alpha) {
                const int av = std::clamp((ap[C] + (1 << (shift - 1))) >> shift, 0, 255);
                alphaOut[x] = u8(av);
                // Alpha and premultiplied colour share one scale, so colour = ap[c]·255/ap[C]. A
                // colour of 200 under alpha a sums to about 200·a·64/255 against a·64 for alpha,
                // and the ratio times 255 gives back 200. The product needs 64 bits, and a
                // non-positive alpha sum gives black.
                const std::int64_t den = ap[C];
                for (int c = 0; c < C; ++c)
                    d[x * C + c] = den <= 0 ? 0
                                            : u8(std::clamp<std::int64_t>(
                                                  (std::int64_t(ap[c]) * 255 + den / 2) / den, 0, 255));
            } else {
                // Without alpha, each sample drops all 20 fractional bits with rounding and is
                // clamped to 0..255.
                for (int c = 0; c < C; ++c)
                    d[x * C + c] = u8(std::clamp((ap[c] + (1 << (shift - 1))) >> shift, 0, 255));
            }
        }
    }

    // Horizontal first, into a band of rows, then vertical (pictures that grow in height: the
    // horizontal pass runs on the fewer input rows).
    void band(int oy0, int oy1, std::vector<std::int16_t>& tmp, std::vector<std::int32_t>& acc) const {
        // Every input row that the band's output rows read, from the first tap of row oy0 to the
        // furthest tap end, is filtered along x once into tmp. Each output row then sums its rows
        // of tmp with the y weights.
        const int ow = dst.width;
        const int rowLen = ow * CA;
        const int iy0 = ay.first[oy0];
        int iy1 = iy0;
        for (int oy = oy0; oy < oy1; ++oy)
            iy1 = std::max(iy1, ay.first[oy] + ay.count[oy]);
        tmp.resize(std::size_t(iy1 - iy0) * rowLen);
        for (int iy = iy0; iy < iy1; ++iy)
            horizontalRow(iy, tmp.data() + std::size_t(iy - iy0) * rowLen);
        acc.resize(std::size_t(rowLen));
        for (int oy = oy0; oy < oy1; ++oy) {
            std::fill(acc.begin(), acc.end(), 0);
            const std::int16_t* w = ay.fixed.data() + ay.offset[oy];
            for (int t = 0; t < ay.count[oy]; ++t) {
                const std::int16_t* __restrict r = tmp.data() + std::size_t(ay.first[oy] + t - iy0) * rowLen;
                const int wt = w[t];
                std::int32_t* __restrict ap = acc.data();
                for (int x = 0; x < rowLen; ++x)
                    ap[x] += wt * r[x];
            }
            store<CA>(oy, acc.data());
        }
    }

    // Lanes per pixel of the vertical-first intermediate row: RGB padded to four so that the
    // horizontal taps are one vector operation each.
    static constexpr int kMidLanes = (C == 3 && !Alpha) ? 4 : CA;

    // Vertical first, straight from the source rows, then horizontal on the single row that
    // results (pictures that shrink or keep their height).
    // Chunk of `pixels` accumulated samples (C per pixel, weights of kWeightBits) to the 16-bit
    // intermediate with kExtraBits of fraction, padded to kMidLanes lanes.
    static void toMidLanes(const std::int32_t* __restrict a, int pixels, std::int16_t* __restrict m) {
        // RGB without alpha goes through the level-dispatched conversion; other layouts use the
        // plain loop below.
        if constexpr (C == 3 && kMidLanes == 4) {
            u8Kernels().toMidRgbx(a, pixels, m);
            return;
        }
        constexpr int shift = kWeightBits - kExtraBits;
        for (int x = 0; x < pixels; ++x) {
            for (int c = 0; c < C; ++c)
                m[x * kMidLanes + c] =
                    std::int16_t(std::clamp((a[x * C + c] + (1 << (shift - 1))) >> shift, -32768, 32767));
            for (int c = C; c < kMidLanes; ++c)
                m[x * kMidLanes + c] = 0;
        }
    }

    // Output row oy: sums the ay taps of the source rows into one row of iw pixels, converts that
    // row to the 16-bit intermediate mid, then filters it along x into out and stores it.
    void rowVerticalFirst(int oy, std::vector<std::int32_t>& acc, std::vector<std::int16_t>& mid,
                          std::vector<std::int32_t>& out, std::vector<const u8*>& rows) const {
        const int iw = src.width();
        const int n = iw * CA;
        // With alpha, acc holds a whole premultiplied row; without alpha it holds only one chunk
        // of 256 pixels, reused for each chunk.
        acc.assign(Alpha ? std::size_t(n) : std::size_t(256 * C), 0);
        const std::int16_t* w = ay.fixed.data() + ay.offset[oy];
        std::int32_t* __restrict ap = acc.data();
        // The loop runs only when Alpha is set; without alpha the vertical sums come from the
        // dispatched kernel below.
        for (int t = 0; Alpha && t < ay.count[oy]; ++t) {
            const int iy = ay.first[oy] + t;
            const u8* __restrict p = src.constRow(iy);
            const int wt = w[t];
            if constexpr (Alpha) {
                const u8* a = src.alphaView().row(iy);
                for (int x = 0; x < iw; ++x) {
                    const int av = a[x];
                    for (int c = 0; c < C; ++c)
                        ap[x * CA + c] += wt * ((p[x * C + c] * av * 257 + 512) >> 10);
                    ap[x * CA + C] += wt * (av << kExtraBits);
                }
            }
        }
        // Eight zero pixels past the end: the vector horizontal passes read taps in groups.
        mid.resize(std::size_t(iw + 8) * kMidLanes);
        // resize keeps earlier contents, so the padding is zeroed on every call.
        std::fill(mid.end() - 8 * kMidLanes, mid.end(), std::int16_t(0));
        std::int16_t* __restrict m = mid.data();
        if constexpr (Alpha) {
            // To 16 bits with kExtraBits of fraction.
            for (int x = 0; x < n; ++x)
                m[x] = std::int16_t(
                    std::clamp((ap[x] + (1 << (kWeightBits - 1))) >> kWeightBits, -32768, 32767));
        } else {
            // Sample rows straight from the picture, in chunks that stay in the first-level cache.
            rows.resize(std::size_t(ay.count[oy]));
            for (int t = 0; t < ay.count[oy]; ++t)
                rows[std::size_t(t)] = src.constRow(ay.first[oy] + t);
            // 256 pixels of up to four int32 sums take 4 KB of acc.
            constexpr int kChunkPixels = 256;
            for (int px0 = 0; px0 < iw; px0 += kChunkPixels) {
                const int pixels = std::min(kChunkPixels, iw - px0);
                u8Kernels().vertical(rows.data(), w, ay.count[oy], px0 * C, pixels * C, ap);
                toMidLanes(ap, pixels, m + std::size_t(px0) * kMidLanes);
            }
        }
        const int ow = dst.width;
        out.resize(std::size_t(ow) * kMidLanes);
        // Four lanes per pixel covers RGB without alpha (padded), RGB with alpha, and Rgb32 or
        // Cmyk32 without alpha; gray pixels and four channels with alpha take the scalar loop.
        if constexpr (kMidLanes == 4) {
            u8Kernels().horizontal4(m, ax, ow, out.data());
            store<kMidLanes>(oy, out.data());
            return;
        }
        for (int ox = 0; ox < ow; ++ox) {
            const std::int16_t* wx = ax.fixed.data() + ax.offset[ox];
            const std::int16_t* q = m + ax.first[ox] * kMidLanes;
            std::int32_t sum[kMidLanes] = {};
            const int taps = ax.count[ox];
            for (int t = 0; t < taps; ++t, q += kMidLanes)
                for (int c = 0; c < kMidLanes; ++c)
                    sum[c] += wx[t] * q[c];
            for (int c = 0; c < kMidLanes; ++c)
                out[std::size_t(ox) * kMidLanes + c] = sum[c];
        }
        store<kMidLanes>(oy, out.data());
    }
};

// Picks the order of the passes by height. When the output is no taller than the source, each
// output row is filtered vertically first, straight from the source rows. When the output is
// taller, bands are filtered horizontally first, so the x pass runs on the fewer input rows.
// Returns false when the hooks cancel.
template <int C, bool Alpha>
bool runKernel8(const Bitmap& src, Bitmap& dst, const Axis& ax, const Axis& ay, const OperationHooks& hooks) {
    const Kernel8<C, Alpha> k{src, dst.view(), dst.alphaView(), ax, ay};
    if (dst.height() <= src.height()) {
        // Work items of eight output rows: 100 rows give 13 items, and the last has 4 rows.
        constexpr int kRowsPerItem = 8;
        const int items = (dst.height() + kRowsPerItem - 1) / kRowsPerItem;
        return parallelChunks(items, hooks, [&](int i0, int i1) {
            // Buffers per thread, kept across items and calls so that their allocations are
            // reused.
            thread_local std::vector<std::int32_t> acc, out;
            thread_local std::vector<std::int16_t> mid;
            thread_local std::vector<const u8*> rows;
            for (int i = i0; i < i1; ++i)
                for (int oy = i * kRowsPerItem; oy < std::min(dst.height(), (i + 1) * kRowsPerItem); ++oy)
                    k.rowVerticalFirst(oy, acc, mid, out, rows);
        });
    }
    // 100 output rows give 4 bands, the last with 4 rows; input rows that two bands both read are
    // filtered along x once in each band.
    const int bands = (dst.height() + kBandRows - 1) / kBandRows;
    return parallelChunks(bands, hooks, [&](int b0, int b1) {
        thread_local std::vector<std::int16_t> tmp;
        thread_local std::vector<std::int32_t> acc;
        for (int b = b0; b < b1; ++b)
            k.band(b * kBandRows, std::min(dst.height(), (b + 1) * kBandRows), tmp, acc);
    });
}

// ---- 16-bit kernel resampling (floats) ------------------------------------------------------

bool runKernel16(const Bitmap& src, Bitmap& dst, const Axis& ax, const Axis& ay,
                 const OperationHooks& hooks) {
    // Float version of the horizontal-first band path for Rgb48. Colour is weighted by alpha/255
    // before filtering and divided back by the filtered alpha when stored.
    const bool alpha = src.hasAlpha();
    const int C = 3, CA = alpha ? 4 : 3;
    const int ow = dst.width();
    const ImageView dv = dst.view();
    const PlaneView dav = dst.alphaView();
    const int bands = (dst.height() + kBandRows - 1) / kBandRows;
    return parallelChunks(bands, hooks, [&](int b0, int b1) {
        std::vector<float> tmp, acc(std::size_t(ow) * CA);
        for (int b = b0; b < b1; ++b) {
            const int oy0 = b * kBandRows, oy1 = std::min(dst.height(), (b + 1) * kBandRows);
            const int iy0 = ay.first[oy0];
            int iy1 = iy0;
            for (int oy = oy0; oy < oy1; ++oy)
                iy1 = std::max(iy1, ay.first[oy] + ay.count[oy]);
            // Zero-filled because the x pass adds into it.
            tmp.assign(std::size_t(iy1 - iy0) * ow * CA, 0.f);
            for (int iy = iy0; iy < iy1; ++iy) {
                const auto* s = reinterpret_cast<const std::uint16_t*>(src.constRow(iy));
                const u8* a = alpha ? src.alphaView().row(iy) : nullptr;
                float* o = tmp.data() + std::size_t(iy - iy0) * ow * CA;
                for (int ox = 0; ox < ow; ++ox) {
                    const float* w = ax.weights.data() + ax.offset[ox];
                    for (int t = 0; t < ax.count[ox]; ++t) {
                        const int ix = ax.first[ox] + t;
                        // Without alpha the weight is 1, and 1 is also what the store divides by.
                        const float av = a ? a[ix] / 255.f : 1.f;
                        for (int c = 0; c < C; ++c)
                            o[ox * CA + c] += w[t] * s[ix * C + c] * av;
                        if (a)
                            o[ox * CA + 3] += w[t] * av;
                    }
                }
            }
            for (int oy = oy0; oy < oy1; ++oy) {
                std::fill(acc.begin(), acc.end(), 0.f);
                const float* w = ay.weights.data() + ay.offset[oy];
                for (int t = 0; t < ay.count[oy]; ++t) {
                    const float* r = tmp.data() + std::size_t(ay.first[oy] + t - iy0) * ow * CA;
                    for (int x = 0; x < ow * CA; ++x)
                        acc[x] += w[t] * r[x];
                }
                auto* d = reinterpret_cast<std::uint16_t*>(dv.row(oy));
                u8* da = alpha ? dav.row(oy) : nullptr;
                for (int x = 0; x < ow; ++x) {
                    const float av = alpha ? acc[x * CA + 3] : 1.f;
                    if (da)
                        da[x] = u8(std::clamp(std::lround(av * 255), 0L, 255L));
                    for (int c = 0; c < C; ++c) {
                        // Alpha near zero gives black rather than a division by almost nothing.
                        const float v = av > 1e-6f ? acc[x * CA + c] / av : 0.f;
                        d[x * C + c] = std::uint16_t(std::clamp(std::lround(v), 0L, 65535L));
                    }
                }
            }
        }
    });
}

// ---- point and projection filters -----------------------------------------------------------

std::vector<int> pointMap(int in, int out) {
    // Nearest input index for each output index: floor((i + 0.5)·in/out), at most in − 1.
    // Shrinking 3 to 2 gives 0 and 2; enlarging 2 to 5 gives 0, 0, 1, 1, 1.
    std::vector<int> m(static_cast<std::size_t>(out));
    for (int i = 0; i < out; ++i)
        m[i] = std::min(in - 1, int(std::floor((i + 0.5) * in / double(out))));
    return m;
}

// Nearest-pixel resampling in the source's own format, Bw1 and Palette8 included, copying whole
// pixels and alpha values.
Bitmap resamplePoint(const Bitmap& src, QSize size) {
    Bitmap dst(size.width(), size.height(), src.format());
    if (dst.isNull())
        return {};
    if (src.format() == PixelFormat::Palette8)
        dst.setPalette(src.palette());
    const auto mx = pointMap(src.width(), size.width());
    const auto my = pointMap(src.height(), size.height());
    const int bits = bitsPerPixel(src.format());
    const int bytes = bits / 8;
    if (src.hasAlpha())
        dst.ensureAlpha();
    ImageView dv = dst.view();
    PlaneView dav = dst.alphaView();
    const ConstPlaneView sav = src.alphaView();
    cv::parallel_for_(cv::Range(0, size.height()), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
            const u8* s = src.constRow(my[y]);
            u8* d = dv.row(y);
            if (bits == 1) {
                // Bits are only ORed in below, so the row's bytes are cleared first.
                std::memset(d, 0, std::size_t((size.width() + 7) / 8));
                for (int x = 0; x < size.width(); ++x)
                    if ((s[mx[x] >> 3] >> (7 - (mx[x] & 7))) & 1)
                        d[x >> 3] |= u8(0x80 >> (x & 7));
            } else {
                for (int x = 0; x < size.width(); ++x)
                    std::memcpy(d + x * bytes, s + mx[x] * bytes, std::size_t(bytes));
            }
            if (!dav.isNull()) {
                const u8* sa = sav.row(my[y]);
                u8* da = dav.row(y);
                for (int x = 0; x < size.width(); ++x)
                    da[x] = sa[mx[x]];
            }
        }
    });
    return dst;
}

// Projection: each output pixel takes the darkest (or lightest) of the input pixels it covers,
// so thin black (white) lines survive shrinking. Separable: rows, then columns.
Bitmap resampleProject(const Bitmap& src8, QSize size, bool darkest) {
    const int C = channelsOf(src8.format());
    auto spans = [](int in, int out) {
        std::vector<std::pair<int, int>> s(static_cast<std::size_t>(out));
        for (int i = 0; i < out; ++i) {
            // Input range [a, b) under output i, from the floor to the ceiling of its extent and
            // never empty: 10 to 3 gives [0, 4), [3, 7) and [6, 10), so neighbours share a pixel.
            int a = int(std::floor(double(i) * in / out));
            int b = int(std::ceil(double(i + 1) * in / out));
            a = std::clamp(a, 0, in - 1);
            b = std::clamp(std::max(b, a + 1), a + 1, in);
            s[i] = {a, b};
        }
        return s;
    };
    const auto sx = spans(src8.width(), size.width());
    const auto sy = spans(src8.height(), size.height());
    Bitmap dst(size.width(), size.height(), src8.format());
    if (dst.isNull())
        return {};
    const bool alpha = src8.hasAlpha();
    if (alpha)
        dst.ensureAlpha();
    auto pick = [darkest](int a, int b) { return darkest ? std::min(a, b) : std::max(a, b); };
    ImageView dv = dst.view();
    PlaneView dav = dst.alphaView();
    const ConstPlaneView sav = src8.alphaView();
    cv::parallel_for_(cv::Range(0, size.height()), [&](const cv::Range& r) {
        // For each source column, col holds the extreme of the rows under output row y; the x loop
        // then takes the extreme across columns.
        std::vector<int> col(std::size_t(src8.width()) * C), colA(std::size_t(src8.width()));
        for (int y = r.start; y < r.end; ++y) {
            // 255 and 0 are the neutral starting values for min and max.
            std::fill(col.begin(), col.end(), darkest ? 255 : 0);
            std::fill(colA.begin(), colA.end(), 0);
            for (int iy = sy[y].first; iy < sy[y].second; ++iy) {
                const u8* s = src8.constRow(iy);
                for (int i = 0; i < src8.width() * C; ++i)
                    col[i] = pick(col[i], s[i]);
                // Alpha always takes the maximum, whichever extreme the colour takes.
                if (alpha)
                    for (int i = 0; i < src8.width(); ++i)
                        colA[i] = std::max(colA[i], int(sav.row(iy)[i]));
            }
            u8* d = dv.row(y);
            for (int x = 0; x < size.width(); ++x) {
                for (int c = 0; c < C; ++c) {
                    int v = darkest ? 255 : 0;
                    for (int ix = sx[x].first; ix < sx[x].second; ++ix)
                        v = pick(v, col[ix * C + c]);
                    d[x * C + c] = u8(v);
                }
                if (alpha) {
                    int v = 0;
                    for (int ix = sx[x].first; ix < sx[x].second; ++ix)
                        v = std::max(v, colA[ix]);
                    dav.row(y)[x] = u8(v);
                }
            }
        }
    });
    return dst;
}

// Thresholds Gray8 at 128 into Bw1, top bit first; only set bits are written, and alpha is copied
// unchanged.
Bitmap grayToBw(const Bitmap& g) {
    Bitmap out(g.width(), g.height(), PixelFormat::Bw1);
    if (out.isNull())
        return {};
    for (int y = 0; y < g.height(); ++y) {
        const u8* s = g.constRow(y);
        u8* d = out.row(y);
        for (int x = 0; x < g.width(); ++x)
            if (s[x] >= 128)
                d[x >> 3] |= u8(0x80 >> (x & 7));
    }
    if (g.hasAlpha()) {
        out.ensureAlpha();
        for (int y = 0; y < g.height(); ++y)
            std::memcpy(out.alphaView().row(y), g.alphaView().row(y), std::size_t(g.width()));
    }
    return out;
}

} // namespace

// Resizes source to params.size with the filter that params.filter names. Point keeps the format;
// Darkest and Lightest run on an 8-bit copy and turn back into Bw1 only for Bw1 sources. The
// kernel filters keep Rgb48 and Cmyk32, work on toDirect8Bit's result for every other format, and
// give an output in that format. Returns a null bitmap on a null source, an unknown filter, a
// disallowed size or cancellation.
Bitmap resample(const Bitmap& source, const ResampleParams& params, const OperationHooks& hooks) {
    const ResampleFilterInfo* info = resampleFilterInfo(int(params.filter));
    if (source.isNull() || !info || !Bitmap::sizeIsAllowed(params.size.width(), params.size.height()))
        return {};
    if (hooks.isCancelled())
        return {};
    // Point and projection run without chunks, so progress jumps straight to 100 and cancellation
    // is not checked while they run.
    if (info->method == ResampleMethod::Point) {
        Bitmap out = resamplePoint(source, params.size);
        hooks.report(100);
        return out;
    }
    if (info->method == ResampleMethod::Darkest || info->method == ResampleMethod::Lightest) {
        const Bitmap src8 = toDirect8Bit(source);
        Bitmap out = resampleProject(src8, params.size, info->method == ResampleMethod::Darkest);
        hooks.report(100);
        return source.format() == PixelFormat::Bw1 ? grayToBw(out) : out;
    }

    // Cmyk32 is filtered as four independent 8-bit channels; a Bw1 source comes out as Gray8, and
    // a Palette8 source comes out as Rgb24.
    const Bitmap src = source.format() == PixelFormat::Rgb48 || source.format() == PixelFormat::Cmyk32
                           ? source
                           : toDirect8Bit(source);
    // The kernels write every sample and alpha value: no clearing pass over the new picture.
    Bitmap dst(params.size.width(), params.size.height(), src.format(), Bitmap::Uninitialized{});
    if (dst.isNull())
        return {};
    if (src.hasAlpha())
        dst.ensureAlpha(Bitmap::Uninitialized{});
    // The axes are built once and read by all threads.
    const Axis ax = makeAxis(src.width(), params.size.width(), *info);
    const Axis ay = makeAxis(src.height(), params.size.height(), *info);
    bool ok = false;
    const bool alpha = src.hasAlpha();
    switch (src.format()) {
    case PixelFormat::Gray8:
        ok = alpha ? runKernel8<1, true>(src, dst, ax, ay, hooks)
                   : runKernel8<1, false>(src, dst, ax, ay, hooks);
        break;
    case PixelFormat::Rgb24:
        ok = alpha ? runKernel8<3, true>(src, dst, ax, ay, hooks)
                   : runKernel8<3, false>(src, dst, ax, ay, hooks);
        break;
    case PixelFormat::Rgb32:
    case PixelFormat::Cmyk32:
        ok = alpha ? runKernel8<4, true>(src, dst, ax, ay, hooks)
                   : runKernel8<4, false>(src, dst, ax, ay, hooks);
        break;
    case PixelFormat::Rgb48:
        ok = runKernel16(src, dst, ax, ay, hooks);
        break;
    default:
        return {};
    }
    // A cancelled run leaves dst partly written, so it is dropped.
    if (!ok)
        return {};
    return dst;
}

} // namespace kestrova
