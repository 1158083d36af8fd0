/*
 * Counts distinct colours by a method chosen from the pixel format. 48-bit RGB and CMYK pixels are
 * packed into integers and gathered in a hash set. Every other format is brought to 8-bit RGB and
 * marked in a bitmap of all 2^24 colours, whose set bits are then counted.
 */
#include "engine/io/unique_colors.h"

#include "engine/io/pixel_rows.h"

#include <bit>
#include <unordered_set>
#include <vector>

namespace kestrova {

std::int64_t countUniqueColors(const Bitmap& b) {
    if (b.isNull())
        return 0;
    const int w = b.width(), h = b.height();
    if (b.format() == PixelFormat::Rgb48) {
        // Each 16-bit R, G and B gets its own 16-bit field of a 48-bit key, so distinct colours
        // never share a key.
        std::unordered_set<std::uint64_t> seen;
        for (int y = 0; y < h; ++y) {
            const auto* p = reinterpret_cast<const std::uint16_t*>(b.constRow(y));
            for (int x = 0; x < w; ++x)
                seen.insert(std::uint64_t(p[3 * x]) << 32 | std::uint64_t(p[3 * x + 1]) << 16 | p[3 * x + 2]);
        }
        return std::int64_t(seen.size());
    }
    if (b.format() == PixelFormat::Cmyk32) {
        std::unordered_set<std::uint32_t> seen;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* p = b.constRow(y);
            for (int x = 0; x < w; ++x, p += 4)
                seen.insert(std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        }
        return std::int64_t(seen.size());
    }
    // One bit per 24-bit colour: 2 MB, one pass.
    std::vector<std::uint64_t> bits(std::size_t(1) << 18, 0);
    // Scratch row for formats rowToRgb must convert to three bytes per pixel. Rgb24 rows are read
    // in place.
    std::vector<std::uint8_t> row(std::size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* p;
        if (b.format() == PixelFormat::Rgb24) {
            p = b.constRow(y);
        } else {
            rowToRgb(b, y, row.data());
            p = row.data();
        }
        for (int x = 0; x < w; ++x, p += 3) {
            const std::uint32_t c = std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
            // c >> 6 picks one of the 2^18 words and c & 63 the bit within it. For example, colour
            // 193 sets bit 1 of word 3.
            bits[c >> 6] |= std::uint64_t(1) << (c & 63);
        }
    }
    std::int64_t n = 0;
    for (std::uint64_t v : bits)
        n += std::popcount(v);
    return n;
}

} // namespace kestrova
