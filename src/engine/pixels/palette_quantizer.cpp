/*
 * Builds a palette of at most maxColours colours from a pixel reader and maps colours to its
 * indices. One pass counts exact colours alongside a 32 × 32 × 32 histogram with per-bin colour
 * sums. If the exact colours fit, the palette is those colours sorted, and lookups use binary
 * search. Otherwise median cut splits the occupied bins into boxes, four k-means rounds refine the
 * boxes' mean colours, and lookups search for the nearest entry, caching the answer per 6-bit
 * colour cell.
 */
#include "engine/pixels/palette_quantizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_set>

namespace kestrova {

namespace {

constexpr int kBins = 32 * 32 * 32;

// Keeps the top 5 bits of each channel: (255, 128, 0) gives 31 << 10 | 16 << 5 | 0 = 32256.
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

// Recomputes the pixel count and per-axis bounds from the box's bin range; this must run after
// every split.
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
    std::vector<std::array<std::uint64_t, 3>> sums(kBins, {0, 0, 0}); // true colours per bin
    bool tooMany = false;
    // Runs of one colour skip the set. last starts at 0, which no colour can equal once its alpha
    // is forced to 0xFF, so the first pixel is always inserted.
    QRgb last = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = pixelAt(x, y) | 0xFF000000u;
            const auto bin = size_t(binOf(qRed(c), qGreen(c), qBlue(c)));
            ++hist[bin];
            sums[bin][0] += std::uint64_t(qRed(c));
            sums[bin][1] += std::uint64_t(qGreen(c));
            sums[bin][2] += std::uint64_t(qBlue(c));
            if (!tooMany && c != last) {
                exactSet.insert(c);
                // Once the limit is passed the set stops growing, but the histogram keeps counting
                // every pixel.
                tooMany = int(exactSet.size()) > maxColours;
            }
            last = c;
        }
    if (!tooMany) {
        if (width > 0 && height > 0)
            exactSet.insert(pixelAt(0, 0) | 0xFF000000u);
        std::vector<QRgb> exact(exactSet.begin(), exactSet.end());
        // The colours are sorted so indexOf can binary-search them; an empty picture gets a single
        // black entry.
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
        // Bins move to the lower half while the running count stays within half of the box's
        // pixels; mid stops before end, so the upper half keeps at least one bin.
        while (mid < box.end - 1 && acc + bins[size_t(mid)].count <= box.count / 2)
            acc += bins[size_t(mid++)].count;
        // A first bin holding more than half of the pixels still goes to the lower half, so
        // neither half is empty.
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
    // Each box's colour is the mean of the true colours in it; then a few rounds of k-means over
    // the occupied bins move the entries to where the colours really are.
    std::vector<std::array<double, 3>> centres;
    for (const Box& box : boxes) {
        double sum[3] = {0, 0, 0};
        std::int64_t n = 0;
        for (int i = box.begin; i < box.end; ++i) {
            // Centres are means of the true colours summed per bin, not the bins' 5-bit positions.
            const int bin = (bins[size_t(i)].comp[0] << 10) | (bins[size_t(i)].comp[1] << 5) | bins[size_t(i)].comp[2];
            for (int a = 0; a < 3; ++a)
                sum[a] += double(sums[size_t(bin)][size_t(a)]);
            n += bins[size_t(i)].count;
        }
        if (n > 0)
            centres.push_back({sum[0] / n, sum[1] / n, sum[2] / n});
    }
    // Each round assigns each bin's mean colour, weighted by its pixel count, to the nearest
    // centre, then moves every centre to the mean of what it received; a centre that received
    // nothing stays where it is.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::array<double, 4>> acc(centres.size(), {0, 0, 0, 0});
        for (const Bin& b : bins) {
            const int bin = (b.comp[0] << 10) | (b.comp[1] << 5) | b.comp[2];
            const double r = double(sums[size_t(bin)][0]) / b.count, g = double(sums[size_t(bin)][1]) / b.count,
                         bl = double(sums[size_t(bin)][2]) / b.count;
            size_t best = 0;
            double bestDist = 1e300;
            for (size_t k = 0; k < centres.size(); ++k) {
                const double dr = centres[k][0] - r, dg = centres[k][1] - g, db = centres[k][2] - bl;
                const double d = dr * dr + dg * dg + db * db;
                if (d < bestDist) {
                    bestDist = d;
                    best = k;
                }
            }
            acc[best][0] += r * b.count;
            acc[best][1] += g * b.count;
            acc[best][2] += bl * b.count;
            acc[best][3] += b.count;
        }
        for (size_t k = 0; k < centres.size(); ++k)
            if (acc[k][3] > 0)
                centres[k] = {acc[k][0] / acc[k][3], acc[k][1] / acc[k][3], acc[k][2] / acc[k][3]};
    }
    for (const auto& c : centres)
        m_palette.push_back(qRgb(int(c[0] + 0.5), int(c[1] + 0.5), int(c[2] + 0.5)));
    // Holds one int16 per 6-bit cell, 64³ = 2^18 entries, where -1 means not looked up yet; only
    // the median-cut path uses it.
    m_binCache.assign(size_t(1) << 18, -1);
}

// Uses squared RGB distance; ties go to the lower index.
int PaletteQuantizer::nearest(int r, int g, int b) const {
    int best = 0, bestDist = INT_MAX;
    for (int i = 0; i < m_palette.size(); ++i) {
        const QRgb c = m_palette[i];
        const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
        const int d = dr * dr + dg * dg + db * db;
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
        // A colour missing from an exact palette falls back to the nearest entry.
        return nearest(qRed(colour), qGreen(colour), qBlue(colour));
    }
    // Nearest entries are cached per 6-bit colour cell.
    const int r = qRed(colour) >> 2, g = qGreen(colour) >> 2, b = qBlue(colour) >> 2;
    std::int16_t& cached = m_binCache[size_t((r << 12) | (g << 6) | b)];
    if (cached < 0)
        cached = std::int16_t(nearest(r * 4 + 2, g * 4 + 2, b * 4 + 2));
    return cached;
}

} // namespace kestrova
