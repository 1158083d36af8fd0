/*
 * Equalises a picture's histogram, either on each pixel's luma (the default) or on R, G and B each
 * on its own. equalizationTable turns a histogram into a level-to-level table. equalize first
 * brings the picture to a native format through adjust::onNativeFormat. Per channel, it builds one
 * table per channel and applies them with adjust::applyLuts. On the luma, equalizeLuma builds one
 * table from the luma histogram and adds each pixel's luma change to all three samples, in bands
 * of rows run through parallelChunks. When parallelChunks reports failure, the result is a null
 * Bitmap.
 */
#include "engine/proc/adjust/equalize.h"

#include "engine/pixels/convert.h"

#include "engine/proc/adjust/adjust_core.h"

#include <cmath>

#ifndef KTR
#define KTR(text) text
#endif

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace kestrova {

const std::array<ParamField<EqualizeParams>, 1> kEqualizeFields = {{
    {"perChannel", KTR("Each Channel"), &EqualizeParams::perChannel},
}};

// Levels below the first one present, and the first one itself, stay 0; each later level maps to
// its cumulative count beyond the first level, scaled to the top level. Example, 4 levels with
// hist {0,3,1,2}: total 6, first 1, scale 3/(6−3) = 1, so levels 2 and 3 get sums 1 and 3, giving
// table {0,0,1,3}.
std::vector<int> equalizationTable(const std::vector<std::int64_t>& hist) {
    const int n = int(hist.size());
    std::vector<int> table(std::size_t(n), 0);
    std::int64_t total = 0;
    for (std::int64_t c : hist)
        total += c;
    int first = 0;
    while (first < n && hist[std::size_t(first)] == 0)
        ++first;
    // A histogram with no pixels gives an all-zero table (an empty one when it has no levels).
    if (first == n)
        return table;
    // Besides keeping a flat picture as it is, this avoids a zero divisor in scale below.
    if (hist[std::size_t(first)] == total) { // one level: unchanged
        for (int v = 0; v < n; ++v)
            table[std::size_t(v)] = v;
        return table;
    }
    // Single precision, as the common 8-bit implementations compute it, so that results agree
    // to the level.
    const float scale = float(n - 1) / float(total - hist[std::size_t(first)]);
    std::int64_t sum = 0;
    for (int v = first + 1; v < n; ++v) {
        sum += hist[std::size_t(v)];
        // At the top level the sum equals total − hist[first], which should give n − 1; the min
        // keeps float rounding from pushing an entry past it.
        table[std::size_t(v)] = std::min(n - 1, int(std::lrint(float(sum) * scale)));
    }
    return table;
}

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;

// Adds delta[Y] to R, G and B of every pixel, Y its luma, clipped; 16-bit samples.
void shiftByLuma16(const u16* s, u16* d, int w, const std::int32_t* delta) {
    for (int x = 0; x < w; ++x) {
        // The weights add up to 65536, so the shifted, rounded luma stays within 0..65535 and
        // indexes the 65536-entry delta table. The products need more than 32 bits, hence the
        // 64-bit samples.
        const std::uint64_t r = s[3 * x], g = s[3 * x + 1], b = s[3 * x + 2];
        const int k = delta[(19595 * r + 38470 * g + 7471 * b + 32768) >> 16];
        d[3 * x] = u16(std::clamp(int(r) + k, 0, 65535));
        d[3 * x + 1] = u16(std::clamp(int(g) + k, 0, 65535));
        d[3 * x + 2] = u16(std::clamp(int(b) + k, 0, 65535));
    }
}

// hs.luma is the histogram that gets equalised. The output comes from adjust::makeOutput, and a
// null output means a null result.
Bitmap equalizeLuma(const Bitmap& native, const OperationHooks& hooks) {
    const adjust::Histograms hs = adjust::histograms(native, false, true);
    const std::vector<int> table = equalizationTable(hs.luma);
    Bitmap out = adjust::makeOutput(native);
    if (out.isNull())
        return {};
    const int w = native.width(), h = native.height();
    const PixelFormat f = native.format();
    const ConstImageView src = native.view();
    const ImageView dst = out.view();
    if (f == PixelFormat::Rgb48) {
        // Signed change per luma level, added to all three samples by shiftByLuma16.
        std::vector<std::int32_t> delta(65536);
        for (std::size_t v = 0; v < table.size(); ++v)
            delta[v] = table[v] - int(v);
        // Work is split into bands of kBandRows rows; the last band is cut at h by the min in the
        // row loop.
        const bool ok =
            parallelChunks((h + adjust::kBandRows - 1) / adjust::kBandRows, hooks, [&](int b0, int b1) {
                for (int y = b0 * adjust::kBandRows; y < std::min(h, b1 * adjust::kBandRows); ++y)
                    shiftByLuma16(reinterpret_cast<const u16*>(src.row(y)),
                                  reinterpret_cast<u16*>(dst.row(y)), w, delta.data());
            });
        return ok ? out : Bitmap();
    }
    // 8 bits: per row, the luma by a vector kernel, the change split into a rise and a fall by
    // two byte tables, and both added to the samples with clipping by another vector kernel.
    u8 up[256], down[256];
    // For each level, one of the two byte tables is zero, so an unsigned byte can carry the change
    // either way.
    for (int v = 0; v < 256; ++v) {
        up[v] = u8(std::max(table[std::size_t(v)] - v, 0));
        down[v] = u8(std::max(v - table[std::size_t(v)], 0));
    }
    // Gray8 never reaches this point, because equalize sends it to the per-channel path, so a
    // non-Rgb32 picture here has 3 bytes per pixel.
    const int channels = f == PixelFormat::Rgb32 ? 4 : 3;
    const bool ok =
        parallelChunks((h + adjust::kBandRows - 1) / adjust::kBandRows, hooks, [&](int b0, int b1) {
            // A scratch buffer of three rows (luma, rise, fall) for each chunk, so parallel chunks
            // never share one.
            std::vector<u8> rows(std::size_t(3) * w);
            u8* luma = rows.data();
            u8* rise = luma + w;
            u8* fall = rise + w;
            for (int y = b0 * adjust::kBandRows; y < std::min(h, b1 * adjust::kBandRows); ++y) {
                adjust::lumaRow8(src.row(y), channels, luma, w);
                adjust::lookupBytes(luma, rise, std::size_t(w), up);
                adjust::lookupBytes(luma, fall, std::size_t(w), down);
                adjust::addDeltaRow8(src.row(y), channels, rise, fall, dst.row(y), w);
            }
        });
    return ok ? out : Bitmap();
}

} // namespace

Bitmap equalize(const Bitmap& source, const EqualizeParams& p, const OperationHooks& hooks) {
    return adjust::onNativeFormat(source, [&](const Bitmap& native) {
        // A grey picture's luma is its one channel: both modes are the per-channel table.
        if (!p.perChannel && native.format() != PixelFormat::Gray8)
            return equalizeLuma(native, hooks);
        // Per-channel path: one histogram and one table for each of the three channels.
        const adjust::Histograms hs = adjust::histograms(native, true, false);
        adjust::ChannelLuts luts;
        // Rgb48 tables go to the 16-bit LUTs; every other format goes to the 8-bit LUTs.
        luts.wide = native.format() == PixelFormat::Rgb48;
        for (int c = 0; c < 3; ++c) {
            const std::vector<int> table = equalizationTable(hs.channel[std::size_t(c)]);
            if (luts.wide)
                luts.lut16[std::size_t(c)].assign(table.begin(), table.end());
            else
                luts.lut8[std::size_t(c)].assign(table.begin(), table.end());
        }
        return adjust::applyLuts(native, luts, hooks);
    });
}

} // namespace kestrova
