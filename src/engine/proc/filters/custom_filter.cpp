/*
 * Applies a user-typed 3 × 3 or 5 × 5 convolution. customFilter parses the text with
 * parseFilterKernel, works out the divisor, and turns the integers into float weights. It then
 * runs convolveRows on parallel row chunks, inside the kernel-format wrapper. Text that is not a
 * kernel returns the source bitmap itself, and a cancelled pass returns a null bitmap.
 */
#include "engine/proc/filters/custom_filter.h"

#include "engine/proc/filters/filter_support.h"
#include "engine/proc/parallel_chunks.h"
#include "engine/proc/params/op_registry.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

const std::array<ParamField<CustomFilterParams>, 3> kCustomFilterFields = {{
    {"kernel", KTR("Kernel:"), &CustomFilterParams::kernel},
    {"divisor", KTR("Divisor:"), &CustomFilterParams::divisor, -10000, 10000},
    {"bias", KTR("Bias:"), &CustomFilterParams::bias, -255, 255},
}};

// Tokens are split on runs of commas and whitespace. For example, "1 2, 3" gives three tokens,
// which is neither 9 nor 25, so the result is empty. A single token that is not an integer also
// empties the result.
std::vector<int> parseFilterKernel(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList parts = text.trimmed().split(separators, Qt::SkipEmptyParts);
    if (parts.size() != 9 && parts.size() != 25)
        return {};
    std::vector<int> k;
    for (const QString& s : parts) {
        bool ok = false;
        const int v = s.toInt(&ok);
        if (!ok)
            return {};
        k.push_back(v);
    }
    return k;
}

namespace {

template <class T>
void convolveRows(const Bitmap& src, Bitmap& dst, const std::vector<float>& weights, int side, float bias, int y0,
                  int y1) {
    // r is the kernel's half-size, and pad is r whole pixels of samples on each side.
    const int C = filters::channelsOf(src.format()), n = src.width() * C, r = side / 2, pad = r * C;
    const int H = src.height();
    constexpr float kMax = sizeof(T) == 1 ? 255.0f : 65535.0f;
    // The buffer holds `side` padded copies of source rows. It is allocated once per chunk and
    // refilled for each output row.
    std::vector<T> rows(std::size_t(side) * std::size_t(n + 2 * pad));
    std::vector<float> acc(n);
    for (int y = y0; y < y1; ++y) {
        for (int dy = 0; dy < side; ++dy) {
            // Clamping the row index repeats the top and bottom rows.
            const T* s = reinterpret_cast<const T*>(src.constRow(std::clamp(y + dy - r, 0, H - 1)));
            T* b = rows.data() + std::size_t(dy) * (n + 2 * pad) + pad;
            std::memcpy(b, s, sizeof(T) * std::size_t(n));
            for (int i = 0; i < pad; ++i) {
                // Using i % C keeps channels aligned. With C = 3 and r = 2, the 6 left-pad samples
                // repeat the first pixel's three samples twice.
                b[i - pad] = s[i % C];
                b[n + i] = s[n - C + i % C];
            }
        }
        // The accumulators start at the bias, so the bias is added after the weighted sum.
        std::fill(acc.begin(), acc.end(), bias);
        for (int dy = 0; dy < side; ++dy)
            for (int dx = 0; dx < side; ++dx) {
                const float w = weights[dy * side + dx];
                // Zero weights are skipped, so a sparse kernel such as the identity costs one pass
                // instead of nine.
                if (w == 0)
                    continue;
                // The (dx − r)·C offset shifts by whole pixels. Weight (dy, dx) meets the source
                // at (x + dx − r, y + dy − r), so the kernel is not mirrored.
                const T* b = rows.data() + std::size_t(dy) * (n + 2 * pad) + pad + (dx - r) * C;
                for (int i = 0; i < n; ++i)
                    acc[i] += w * float(b[i]);
            }
        T* o = reinterpret_cast<T*>(dst.row(y));
        for (int i = 0; i < n; ++i)
            o[i] = T(std::clamp(std::floor(acc[i] + 0.5f), 0.0f, kMax));
    }
}

} // namespace

Bitmap customFilter(const Bitmap& source, const CustomFilterParams& p, const OperationHooks& hooks) {
    const std::vector<int> k = parseFilterKernel(p.kernel);
    if (k.empty())
        return source;
    int divisor = p.divisor;
    // A zero divisor becomes the sum of the weights. A kernel summing to 0, such as eight −1
    // around a centre of 8, falls back to 1.
    if (divisor == 0) {
        for (int v : k)
            divisor += v;
        if (divisor == 0)
            divisor = 1;
    }
    std::vector<float> weights;
    for (int v : k)
        weights.push_back(float(v) / float(divisor));
    // Only 9 or 25 weights get past parseFilterKernel, so the side is always 3 or 5.
    const int side = k.size() == 9 ? 3 : 5;
    return filters::runOnKernelFormat(source, [&](const Bitmap& work) {
        Bitmap out = filters::sameShape(work);
        const bool wide = filters::isWide(work.format());
        const float bias = float(std::clamp(p.bias, -255, 255)) * (wide ? 257.0f : 1.0f);
        if (!parallelChunks(work.height(), hooks, [&](int a, int b) {
                if (wide)
                    convolveRows<std::uint16_t>(work, out, weights, side, bias, a, b);
                else
                    convolveRows<std::uint8_t>(work, out, weights, side, bias, a, b);
            }))
            return Bitmap();
        filters::restoreRgb32Padding(out);
        return out;
    });
}

void registerCustomFilterOperation() {
    registerOperation(makeOperationInfo<CustomFilterParams>(
        "customFilter", KTR("Custom Filter"), 1, std::span<const ParamField<CustomFilterParams>>(kCustomFilterFields),
        [](const Bitmap& b, const CustomFilterParams& p, const OperationHooks& h) { return customFilter(b, p, h); }));
}

} // namespace kestrova
