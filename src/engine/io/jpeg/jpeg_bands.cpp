#include "engine/io/jpeg/jpeg_bands.h"

#include <cstdint>

namespace kestrova {

namespace {

using u8 = std::uint8_t;

struct BandLayout {
    qsizetype scanStart = -1; // first entropy-coded byte (after the SOS segment)
    qsizetype scanEnd = -1;   // the EOI marker
    qsizetype frameAt = -1;   // the SOF0 segment's marker
};

// Walks the marker segments up to the scan, then finds EOI at the end.
BandLayout layoutOf(const QByteArray& band) {
    BandLayout l;
    const auto* p = reinterpret_cast<const u8*>(band.constData());
    const qsizetype n = band.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return {};
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            return {};
        const u8 marker = p[i + 1];
        const int length = (p[i + 2] << 8) | p[i + 3];
        if (length < 2 || i + 2 + length > n)
            return {};
        if (marker == 0xC0)
            l.frameAt = i;
        else if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return {}; // only baseline frames are joined
        if (marker == 0xDA) {
            l.scanStart = i + 2 + length;
            break;
        }
        i += 2 + length;
    }
    if (l.scanStart < 0 || l.frameAt < 0 || n < l.scanStart + 2 || p[n - 2] != 0xFF || p[n - 1] != 0xD9)
        return {};
    l.scanEnd = n - 2;
    return l;
}

} // namespace

QByteArray joinJpegBands(const std::vector<QByteArray>& bands, const std::vector<int>& bandMcuRows, int height) {
    if (bands.empty() || bands.size() != bandMcuRows.size() || height <= 0 || height > 65535)
        return {};
    std::vector<BandLayout> layouts;
    qsizetype total = 0;
    for (const QByteArray& band : bands) {
        layouts.push_back(layoutOf(band));
        if (layouts.back().scanStart < 0)
            return {};
        total += band.size();
    }
    QByteArray out;
    out.reserve(total);
    out.append(bands[0].constData(), layouts[0].scanStart);
    // Frame header: FF C0, length (2), precision (1), height (2), width (2), ...
    const qsizetype heightAt = layouts[0].frameAt + 5;
    out[heightAt] = char((height >> 8) & 0xFF);
    out[heightAt + 1] = char(height & 0xFF);
    int restarts = 0; // markers written so far, numbered modulo 8
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const auto* p = reinterpret_cast<const u8*>(bands[b].constData());
        const qsizetype start = layouts[b].scanStart, end = layouts[b].scanEnd;
        const qsizetype at = out.size();
        out.append(bands[b].constData() + start, end - start);
        // Entropy-coded data escapes every 0xFF data byte with 0x00, so FF D0..D7 are markers.
        auto* q = reinterpret_cast<u8*>(out.data()) + at;
        int seen = 0;
        for (qsizetype i = 0; i + 1 < end - start; ++i)
            if (p[start + i] == 0xFF && p[start + i + 1] >= 0xD0 && p[start + i + 1] <= 0xD7) {
                q[i + 1] = u8(0xD0 + (restarts++ % 8));
                ++seen;
                ++i;
            }
        if (seen != bandMcuRows[b] - 1)
            return {}; // not one marker per MCU row: refuse rather than write a broken file
        if (b + 1 < bands.size()) {
            out.append(char(0xFF));
            out.append(char(0xD0 + (restarts++ % 8)));
        }
    }
    out.append(char(0xFF));
    out.append(char(0xD9));
    return out;
}

} // namespace kestrova
