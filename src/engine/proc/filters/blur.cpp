/*
 * Gaussian blur and unsharp-mask sharpening of bitmaps in a kernel format, chosen by σ.
 * blurKernelFormat clamps σ to 0.1..200. Below 3 it runs firBlur, which builds normalised
 * half-kernel weights and runs the row kernel over items of 8 rows, doing the sharpening inside
 * that kernel when asked. At 3 and above it runs iirBlur: a vertical pass into a scratch buffer,
 * then a horizontal pass into the output. Sharpening at large σ blurs first and then applies
 * unsharpRows row by row. A null bitmap at any stage means the work was cancelled.
 */
#include "engine/proc/filters/blur.h"

#include "engine/proc/filters/filter_kernels.h"
#include "engine/proc/filters/filter_support.h"
#include "engine/proc/parallel_chunks.h"
#include "engine/proc/params/op_registry.h"

#include <cmath>
#include <memory>
#include <vector>

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

// The σ range 0.1..200 matches the clamp in blurKernelFormat.
const std::array<ParamField<GaussianBlurParams>, 1> kGaussianBlurFields = {{
    {"sigma", KTR("Radius:"), &GaussianBlurParams::sigma, 0.1, 200, 1, nullptr, true},
}};

const std::array<ParamField<SharpenParams>, 3> kSharpenFields = {{
    {"amount", KTR("Amount:"), &SharpenParams::amount, 0, 500},
    {"radius", KTR("Radius:"), &SharpenParams::radius, 0.1, 100, 1, nullptr, true},
    {"threshold", KTR("Threshold:"), &SharpenParams::threshold, 0, 255},
}};

namespace filters {

namespace {

// Below this σ the exact kernel is used. Its cost grows with σ; for example σ = 2.9 gives radius 9
// and 19 taps per pass.
constexpr double kRecursiveFromSigma = 3.0;
constexpr int kRowsPerItem = 8;

Bitmap firBlur(const Bitmap& work, double sigma, const UnsharpSpec* unsharp, const OperationHooks& hooks) {
    // The radius is at least one tap. σ = 0.1 gives ⌈0.3⌉ = 1, and σ = 2 gives 6, so 13 taps.
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> w(radius + 1);
    double sum = 0;
    for (int k = 0; k <= radius; ++k) {
        w[k] = float(std::exp(-k * k / (2 * sigma * sigma)));
        // Each w[k] with k > 0 weighs two taps (±k), so it counts twice. Dividing by this sum
        // makes the whole kernel add up to 1, so a flat area keeps its level.
        sum += k == 0 ? w[k] : 2.0 * w[k];
    }
    for (float& v : w)
        v = float(v / sum);
    Bitmap out = sameShape(work);
    FirJob j;
    j.src = work.constRow(0);
    j.srcStride = work.stride();
    j.dst = out.row(0);
    j.dstStride = out.stride();
    j.width = work.width();
    j.height = work.height();
    j.channels = channelsOf(work.format());
    j.wide = isWide(work.format());
    j.weights = w.data();
    j.radius = radius;
    if (unsharp) {
        j.unsharp = true;
        j.amount = unsharp->amount;
        j.threshold = unsharp->threshold;
    }
    const FilterKernels& k = filterKernels();
    // With height 20 there are 3 items. Item 2 would end at row 24, so the min limits it to rows
    // 16..19.
    const int items = (j.height + kRowsPerItem - 1) / kRowsPerItem;
    // When parallelChunks returns false, the result is a null bitmap, which callers read as
    // cancelled.
    if (!parallelChunks(items, hooks, [&](int a, int b) {
            k.firRows(j, a * kRowsPerItem, std::min(j.height, b * kRowsPerItem));
        }))
        return {};
    return out;
}

Bitmap iirBlur(const Bitmap& work, double sigma, const OperationHooks& hooks) {
    // Young and van Vliet's coefficients.
    const double q = sigma >= 2.5 ? 0.98711 * sigma - 0.96330 : 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * sigma);
    const double q2 = q * q, q3 = q2 * q;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
    const double b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
    const double b2 = -(1.4281 * q2 + 1.26661 * q3);
    const double b3 = 0.422205 * q3;
    IirJob j;
    j.a1 = float(b1 / b0);
    j.a2 = float(b2 / b0);
    j.a3 = float(b3 / b0);
    // The gain from the rounded coefficients, so that a flat picture keeps its level (with large
    // σ the gain is a small difference of large numbers).
    j.gain = float(1.0 - (double(j.a1) + double(j.a2) + double(j.a3)));
    j.width = work.width();
    j.height = work.height();
    j.channels = channelsOf(work.format());
    j.wide = isWide(work.format());
    // For σ = 3 the tail is ⌈12⌉ + 8 = 20 samples.
    j.tail = int(std::ceil(4 * sigma)) + 8;
    const int n = j.width * j.channels;
    // Each scratch sample is 16-bit fixed point for 8-bit pictures and float for 16-bit ones. It
    // is sized per sample; for example, 100 RGB pixels at 8 bits give n = 300 and a stride of 600
    // bytes.
    const std::size_t midSample = j.wide ? sizeof(float) : sizeof(std::uint16_t);
    // Every sample of the intermediate is written before it is read: no zero fill.
    const std::unique_ptr<std::uint8_t[]> mid(new std::uint8_t[std::size_t(n) * j.height * midSample]);
    Bitmap out = sameShape(work);
    j.src = work.constRow(0);
    j.srcStride = work.stride();
    j.mid = mid.get();
    j.midStride = std::ptrdiff_t(n * midSample);
    j.dst = out.row(0);
    j.dstStride = out.stride();
    const FilterKernels& k = filterKernels();
    // Strips run over the interleaved samples of a row, so n = 300 gives 2 strips of up to 256.
    const int strips = (n + kIirStrip - 1) / kIirStrip;
    // The column pass must finish before the row pass, because iirRows reads `mid`. They share the
    // progress range 0..50 and 50..100.
    if (!parallelChunks(strips, phaseHooks(hooks, 0, 50), [&](int a, int b) { k.iirColumns(j, a, b); }))
        return {};
    const int blocks = (j.height + kIirBlock - 1) / kIirBlock;
    if (!parallelChunks(blocks, phaseHooks(hooks, 50, 100), [&](int a, int b) { k.iirRows(j, a, b); }))
        return {};
    return out;
}

// Output is v + amount·d where |d| reaches the threshold, and v elsewhere. Adding 0.5 before the
// clamp and the truncating cast rounds the result. For example, 8-bit v = 100, blur 90, amount 1
// gives 110. With threshold 20, d = 10 falls short and the output stays 100.
template <class T> void unsharpRows(const Bitmap& src, const Bitmap& blurred, Bitmap& out, const UnsharpSpec& u,
                                    int y0, int y1) {
    const int n = src.width() * channelsOf(src.format());
    for (int y = y0; y < y1; ++y) {
        const T* s = reinterpret_cast<const T*>(src.constRow(y));
        const T* b = reinterpret_cast<const T*>(blurred.constRow(y));
        T* o = reinterpret_cast<T*>(out.row(y));
        for (int i = 0; i < n; ++i) {
            const float v = float(s[i]);
            const float d = v - float(b[i]);
            float r = (d >= u.threshold || d <= -u.threshold) ? v + u.amount * d : v;
            r = std::clamp(r + 0.5f, 0.0f, sizeof(T) == 1 ? 255.0f : 65535.0f);
            o[i] = T(r);
        }
    }
}

} // namespace

Bitmap blurKernelFormat(const Bitmap& work, double sigma, const UnsharpSpec* unsharp, const OperationHooks& hooks) {
    // An empty picture yields a null bitmap.
    if (work.width() < 1 || work.height() < 1)
        return {};
    sigma = std::clamp(sigma, 0.1, 200.0);
    if (sigma < kRecursiveFromSigma)
        return firBlur(work, sigma, unsharp, hooks);
    // The FIR path does the sharpening inside its kernel. The recursive path has no such option,
    // so sharpening needs the separate pass below.
    if (!unsharp)
        return iirBlur(work, sigma, hooks);
    // The blur takes 0..80 % of the progress and the sharpening pass the rest.
    Bitmap blurred = iirBlur(work, sigma, phaseHooks(hooks, 0, 80));
    if (blurred.isNull())
        return {};
    Bitmap out = sameShape(work);
    const bool wide = isWide(work.format());
    if (!parallelChunks(work.height(), phaseHooks(hooks, 80, 100), [&](int a, int b) {
            if (wide)
                unsharpRows<std::uint16_t>(work, blurred, out, *unsharp, a, b);
            else
                unsharpRows<std::uint8_t>(work, blurred, out, *unsharp, a, b);
        }))
        return {};
    return out;
}

} // namespace filters

// The blur path passes no UnsharpSpec, so it only blurs.
Bitmap gaussianBlur(const Bitmap& source, const GaussianBlurParams& p, const OperationHooks& hooks) {
    return filters::runOnKernelFormat(source, [&](const Bitmap& work) {
        Bitmap out = filters::blurKernelFormat(work, p.sigma, nullptr, hooks);
        filters::restoreRgb32Padding(out);
        return out;
    });
}

Bitmap sharpen(const Bitmap& source, const SharpenParams& p, const OperationHooks& hooks) {
    return filters::runOnKernelFormat(source, [&](const Bitmap& work) {
        // A scale of 257 maps 8-bit levels onto 16-bit ones: 255 · 257 = 65535.
        const float scale = filters::isWide(work.format()) ? 257.0f : 1.0f;
        // A zero threshold sharpens everywhere; the kernels compare |d| ≥ threshold.
        const filters::UnsharpSpec u{float(std::max(0, p.amount)) / 100.0f,
                                     p.threshold > 0 ? float(p.threshold) * scale : 0.0f};
        // The radius is used as σ. The amount is a percentage (150 becomes 1.5), and negative
        // amounts count as 0.
        Bitmap out = filters::blurKernelFormat(work, p.radius, &u, hooks);
        filters::restoreRgb32Padding(out);
        return out;
    });
}

// Exposes the blur under "gaussianBlur" with its one-field parameter table.
void registerGaussianBlurOperation() {
    registerOperation(makeOperationInfo<GaussianBlurParams>(
        "gaussianBlur", KTR("Gaussian Blur"), 1, std::span<const ParamField<GaussianBlurParams>>(kGaussianBlurFields),
        [](const Bitmap& b, const GaussianBlurParams& p, const OperationHooks& h) { return gaussianBlur(b, p, h); }));
}

void registerSharpenOperation() {
    registerOperation(makeOperationInfo<SharpenParams>(
        "sharpen", KTR("Sharpen"), 1, std::span<const ParamField<SharpenParams>>(kSharpenFields),
        [](const Bitmap& b, const SharpenParams& p, const OperationHooks& h) { return sharpen(b, p, h); }));
}

} // namespace kestrova
