#include "engine/pixels/palette_quantizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_set>

namespace kestrova {

namespace {

constexpr int kBins = 32 * 32 * 32;

int binOf(int r, int g, int b) { return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); }

// One box of the median cut: a range of histogram entries sorted along some axis.
struct Box {
    int begin = 0, end = 0; // into the list of occupied bins
    std::int64_t count = 0;
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    int longestAxis() const {
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (hi[a] - lo[a] > hi[axis] - lo[axis])
                axis = a;
        return axis;
    }
    int extent() const {
        int e = 0;
        for (int a = 0; a < 3; ++a)
            e = std::max(e, hi[a] - lo[a]);
        return e;
    }
};

struct Bin {
    int comp[3];
    std::uint32_t count;
};

void shrink(Box& box, const std::vector<Bin>& bins) {
    box.count = 0;
    for (int a = 0; a < 3; ++a) {
        box.lo[a] = 31;
        box.hi[a] = 0;
    }
    for (int i = box.begin; i < box.end; ++i) {
        box.count += bins[i].count;
        for (int a = 0; a < 3; ++a) {
            box.lo[a] = std::min(box.lo[a], bins[i].comp[a]);
            box.hi[a] = std::max(box.hi[a], bins[i].comp[a]);
        }
    }
}

} // namespace

PaletteQuantizer::PaletteQuantizer(int width, int height, const PixelReader& pixelAt, int maxColours) {
    maxColours = std::clamp(maxColours, 2, 256);
    // Exact colours first: stop counting as soon as there are more than maxColours.
    std::unordered_set<QRgb> exactSet;
    std::vector<std::uint32_t> hist(kBins, 0);
    bool tooMany = false;
    QRgb last = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = pixelAt(x, y) | 0xFF000000u;
            ++hist[size_t(binOf(qRed(c), qGreen(c), qBlue(c)))];
            if (!tooMany && c != last) {
                exactSet.insert(c);
                tooMany = int(exactSet.size()) > maxColours;
            }
            last = c;
        }
    if (!tooMany) {
        if (width > 0 && height > 0)
            exactSet.insert(pixelAt(0, 0) | 0xFF000000u);
        std::vector<QRgb> exact(exactSet.begin(), exactSet.end());
        std::sort(exact.begin(), exact.end());
        m_palette = QVector<QRgb>(exact.begin(), exact.end());
        if (m_palette.isEmpty())
            m_palette.push_back(qRgb(0, 0, 0));
        m_exact = true;
        return;
    }

    std::vector<Bin> bins;
    for (int i = 0; i < kBins; ++i)
        if (hist[size_t(i)])
            bins.push_back({{i >> 10, (i >> 5) & 31, i & 31}, hist[size_t(i)]});
    std::vector<Box> boxes(1);
    boxes[0].begin = 0;
    boxes[0].end = int(bins.size());
    shrink(boxes[0], bins);
    while (int(boxes.size()) < maxColours) {
        // Split the box with the most pixels among those that can still be split.
        int pick = -1;
        std::int64_t best = -1;
        for (int i = 0; i < int(boxes.size()); ++i)
            if (boxes[i].end - boxes[i].begin > 1 && boxes[i].extent() > 0 && boxes[i].count > best) {
                best = boxes[i].count;
                pick = i;
            }
        if (pick < 0)
            break;
        Box& box = boxes[size_t(pick)];
        const int axis = box.longestAxis();
        std::sort(bins.begin() + box.begin, bins.begin() + box.end,
                  [axis](const Bin& a, const Bin& b) { return a.comp[axis] < b.comp[axis]; });
        std::int64_t acc = 0;
        int mid = box.begin;
        while (mid < box.end - 1 && acc + bins[size_t(mid)].count <= box.count / 2)
            acc += bins[size_t(mid++)].count;
        if (mid == box.begin)
            ++mid;
        Box other;
        other.begin = mid;
        other.end = box.end;
        box.end = mid;
        shrink(box, bins);
        shrink(other, bins);
        boxes.push_back(other);
    }
    for (const Box& box : boxes) {
        double sum[3] = {0, 0, 0};
        std::int64_t n = 0;
        for (int i = box.begin; i < box.end; ++i) {
            for (int a = 0; a < 3; ++a)
                sum[a] += double(bins[size_t(i)].comp[a] * 8 + 4) * bins[size_t(i)].count;
            n += bins[size_t(i)].count;
        }
        if (n == 0)
            continue;
        m_palette.push_back(qRgb(int(sum[0] / n + 0.5), int(sum[1] / n + 0.5), int(sum[2] / n + 0.5)));
    }
    m_binCache.assign(kBins, -1);
}

int PaletteQuantizer::nearest(int r, int g, int b) const {
    int best = 0, bestDist = INT_MAX;
    for (int i = 0; i < m_palette.size(); ++i) {
        const QRgb c = m_palette[i];
        const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
        const int d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

int PaletteQuantizer::indexOf(QRgb colour) {
    colour |= 0xFF000000u;
    if (m_exact) {
        const auto it = std::lower_bound(m_palette.begin(), m_palette.end(), colour);
        if (it != m_palette.end() && *it == colour)
            return int(it - m_palette.begin());
        return nearest(qRed(colour), qGreen(colour), qBlue(colour));
    }
    const int bin = binOf(qRed(colour), qGreen(colour), qBlue(colour));
    std::int16_t& cached = m_binCache[size_t(bin)];
    if (cached < 0)
        cached = std::int16_t(nearest((bin >> 10) * 8 + 4, ((bin >> 5) & 31) * 8 + 4, (bin & 31) * 8 + 4));
    return cached;
}

} // namespace kestrova
