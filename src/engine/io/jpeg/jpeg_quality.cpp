/*
 * Estimates the IJG quality setting a JPEG was saved at. It walks the marker segments after SOI up
 * to the first scan and keeps quantisation tables 0 and 1. It then scores every quality from 1 to
 * 100 by how far the standard tables, scaled to that quality, lie from the file's tables, and
 * returns the closest.
 */
#include "engine/io/jpeg/jpeg_codec.h"

#include <array>
#include <cstdlib>
#include <limits>

namespace kestrova {

namespace {
// The example tables of the JPEG standard (Annex K), in zig-zag order as DQT stores them.
constexpr std::array<int, 64> kLuma{16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24, 40,
                                    26, 24, 22, 22, 24, 49, 35, 37, 29, 40, 58, 51, 61, 60, 57, 51,
                                    56, 55, 64, 72, 92, 78, 64, 68, 87, 69, 55, 56, 80, 109, 81, 87,
                                    95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
constexpr std::array<int, 64> kChroma{17, 18, 18, 24, 21, 24, 47, 26, 26, 47, 99, 66, 56, 66, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// IJG scaling of one table entry, clamped to 1..255. Quality 75 gives scale 50, so base 16 becomes
// (800 + 50) / 100 = 8. Quality 50 leaves entries unchanged. Quality must be at least 1.
int scaled(int base, int quality) {
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    const int v = (base * scale + 50) / 100;
    return v < 1 ? 1 : (v > 255 ? 255 : v);
}
} // namespace

int estimateJpegQuality(ByteSpan d) {
    std::array<int, 64> tables[2];
    bool have[2] = {false, false};
    std::size_t i = 2;
    if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return -1;
    while (i + 4 <= d.size()) {
        if (d[i] != 0xFF) {
            ++i;
            continue;
        }
        const int marker = d[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        // Tables come before the scan; entropy-coded data after SOS is not parsed, so the walk
        // stops there or at EOI.
        if (marker == 0xD9 || marker == 0xDA)
            break;
        const std::size_t len = (std::size_t(d[i + 2]) << 8) | d[i + 3];
        if (len < 2 || i + 2 + len > d.size())
            break;
        if (marker == 0xDB) {
            std::size_t p = i + 4;
            const std::size_t end = i + 2 + len;
            while (p < end) {
                // A DQT segment may hold several tables, each led by a byte whose high nibble
                // selects 16-bit entries (128 bytes) and whose low nibble is the id. Ids above 1
                // are skipped, and a repeated id overwrites the earlier table.
                const int precision = d[p] >> 4, id = d[p] & 15;
                ++p;
                const std::size_t bytes = precision ? 128 : 64;
                if (p + bytes > end)
                    break;
                if (id < 2) {
                    for (int k = 0; k < 64; ++k)
                        tables[id][k] = precision ? (d[p + 2 * k] << 8 | d[p + 2 * k + 1]) : d[p + k];
                    have[id] = true;
                }
                p += bytes;
            }
        }
        i += 2 + len;
    }
    if (!have[0])
        return -1;
    int best = -1;
    long bestError = std::numeric_limits<long>::max();
    for (int q = 1; q <= 100; ++q) {
        long err = 0;
        for (int k = 0; k < 64; ++k) {
            err += std::labs(long(tables[0][k]) - scaled(kLuma[k], q));
            if (have[1])
                err += std::labs(long(tables[1][k]) - scaled(kChroma[k], q));
        }
        // Strict comparison keeps the lowest quality on ties.
        if (err < bestError)
            bestError = err, best = q;
    }
    return best;
}

} // namespace kestrova
