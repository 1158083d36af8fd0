#include "engine/io/magick/psd_layer_records.h"

#include <algorithm>

namespace kestrova {

namespace {
// Bounds-checked big-endian reading.
struct Reader {
    ByteSpan data;
    std::size_t pos = 0;
    bool ok = true;

    std::uint64_t read(int bytes) {
        if (!ok || data.size() - pos < std::size_t(bytes) || pos > data.size()) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | data[pos++];
        return v;
    }
    void skip(std::uint64_t bytes) {
        if (!ok || bytes > data.size() - pos)
            ok = false;
        else
            pos += std::size_t(bytes);
    }
};
} // namespace

std::vector<PsdLayerRecord> psdLayerRecords(ByteSpan data) {
    Reader r{data};
    if (r.read(4) != 0x38425053) // "8BPS"
        return {};
    const std::uint64_t version = r.read(2);
    if (version != 1 && version != 2)
        return {};
    const int wide = version == 2 ? 8 : 4; // PSB widens the section and channel lengths
    r.skip(6 + 2 + 4 + 4 + 2 + 2);         // reserved, channels, height, width, depth, mode
    r.skip(r.read(4));                     // colour mode data
    r.skip(r.read(4));                     // image resources
    const std::uint64_t sectionLength = r.read(wide);
    const std::uint64_t infoLength = r.read(wide);
    if (!r.ok || sectionLength == 0 || infoLength < 2)
        return {};
    const std::size_t infoEnd = r.pos + std::size_t(std::min<std::uint64_t>(infoLength, data.size() - r.pos));
    int count = int(std::int16_t(r.read(2)));
    if (count < 0)
        count = -count; // negative: the first alpha channel holds the merged transparency
    std::vector<PsdLayerRecord> records;
    for (int i = 0; i < count && r.ok; ++i) {
        r.skip(16); // top, left, bottom, right
        const std::uint64_t channels = r.read(2);
        if (channels > 56)
            return {};
        r.skip(channels * std::uint64_t(2 + wide));
        if (r.read(4) != 0x3842494D) // "8BIM"
            return {};
        r.skip(4); // blend mode key
        PsdLayerRecord rec;
        rec.opacityOffset = r.pos;
        rec.opacity = std::uint8_t(r.read(1));
        r.skip(1); // clipping
        rec.visible = (r.read(1) & kPsdLayerHidden) == 0;
        r.skip(1); // filler
        r.skip(r.read(4)); // extra data: mask, blending ranges, name, additional information
        if (!r.ok || r.pos > infoEnd)
            return {};
        records.push_back(rec);
    }
    return r.ok ? records : std::vector<PsdLayerRecord>{};
}

} // namespace kestrova
