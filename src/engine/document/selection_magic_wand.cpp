// The magic wand: colour-similarity selection from a seed pixel.
#include "engine/document/selection.h"
#include "engine/proc/format_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kestrova {

namespace {

// Reads pixels of a Gray8, Rgb24 or Rgb32 Bitmap (plus alpha) as up to four comparable samples.
struct PixelReader {
    const Bitmap& image;
    // 1 for Gray8, 4 for Rgb32, otherwise 3; it gives the byte step between pixels in a row.
    int bpp;
    ConstPlaneView alpha;

    // Largest absolute difference over the gray byte or the first three colour bytes, plus alpha
    // when a plane exists, so the result lies in 0..255. The fourth byte of an Rgb32 pixel is
    // never compared.
    int distance(int x, int y, const int ref[4]) const {
        const std::uint8_t* p = image.constRow(y) + x * bpp;
        int d = 0;
        const int channels = bpp == 1 ? 1 : 3;
        for (int c = 0; c < channels; ++c)
            d = std::max(d, std::abs(p[c] - ref[c]));
        if (!alpha.isNull())
            d = std::max(d, std::abs(alpha.row(y)[x] - ref[3]));
        return d;
    }
    // Gray is copied into all three colour slots. Without an alpha plane the fourth slot is 255,
    // but distance never reads it then.
    void sample(int x, int y, int out[4]) const {
        const std::uint8_t* p = image.constRow(y) + x * bpp;
        out[0] = p[0];
        out[1] = bpp == 1 ? p[0] : p[1];
        out[2] = bpp == 1 ? p[0] : p[2];
        out[3] = alpha.isNull() ? 255 : alpha.row(y)[x];
    }
};

} // namespace

void Selection::magicWand(const Bitmap& source, QPoint seed, int tolerance, SelectionMode mode, bool contiguous,
                          QPoint offset) {
    if (isNull() || source.isNull())
        return;
    // The reader handles only one-, three- and four-byte pixels of 8 bits, so the source is
    // converted first.
    const Bitmap image = toDirect8Bit(source);
    const int w = image.width(), h = image.height();
    // The seed is moved from canvas coordinates into the image's own pixels.
    const int sx = seed.x() - offset.x(), sy = seed.y() - offset.y();
    if (sx < 0 || sy < 0 || sx >= w || sy >= h)
        return;
    const int bpp = image.format() == PixelFormat::Gray8 ? 1 : (image.format() == PixelFormat::Rgb32 ? 4 : 3);
    const PixelReader reader{image, bpp, image.alphaView()};
    // Per cent becomes 0..255: 50 gives lround(127.5) = 128, 100 gives 255, and 0 accepts only
    // exact matches.
    const int limit = int(std::lround(std::clamp(tolerance, 0, 100) * 2.55));
    int ref[4];
    reader.sample(sx, sy, ref);

    std::vector<std::uint8_t> hit(std::size_t(w) * h, 0);
    if (!contiguous) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (reader.distance(x, y, ref) <= limit)
                    hit[std::size_t(y) * w + x] = 255;
    } else {
        // Scanline flood fill: each stack entry is a seed pixel; its whole run is filled and the
        // rows above and below are scanned for new seeds.
        std::vector<std::pair<int, int>> stack{{sx, sy}};
        // Checking hit first means a filled pixel is never matched again, which is what ends the
        // loop.
        auto matches = [&](int x, int y) { return !hit[std::size_t(y) * w + x] && reader.distance(x, y, ref) <= limit; };
        while (!stack.empty()) {
            auto [x, y] = stack.back();
            stack.pop_back();
            // A pixel pushed more than once is skipped once an earlier entry has filled it.
            if (!matches(x, y))
                continue;
            int l = x, r = x;
            while (l > 0 && matches(l - 1, y))
                --l;
            while (r + 1 < w && matches(r + 1, y))
                ++r;
            std::fill(hit.begin() + std::ptrdiff_t(y) * w + l, hit.begin() + std::ptrdiff_t(y) * w + r + 1, 255);
            // Only the first pixel of each matching run in the neighbour row is pushed, which
            // keeps the stack small.
            for (int ny : {y - 1, y + 1}) {
                if (ny < 0 || ny >= h)
                    continue;
                bool inRun = false;
                for (int i = l; i <= r; ++i) {
                    const bool m = matches(i, ny);
                    if (m && !inRun)
                        stack.emplace_back(i, ny);
                    inRun = m;
                }
            }
        }
    }
    // Place the image's hits onto the canvas.
    const QRect onCanvas = QRect(offset, QSize(w, h)).intersected(QRect(QPoint(0, 0), m_size));
    // An image lying wholly off the canvas returns before combine, so even Replace keeps the old
    // selection.
    if (onCanvas.isEmpty())
        return;
    std::vector<std::uint8_t> shape(std::size_t(onCanvas.width()) * onCanvas.height());
    for (int y = 0; y < onCanvas.height(); ++y) {
        // Canvas row and column are mapped back to image coordinates to find the source bytes in
        // hit.
        const std::uint8_t* s = hit.data() + std::size_t(onCanvas.top() - offset.y() + y) * w + (onCanvas.left() - offset.x());
        std::copy(s, s + onCanvas.width(), shape.begin() + std::ptrdiff_t(y) * onCanvas.width());
    }
    combine(shape, onCanvas, mode);
}

} // namespace kestrova
