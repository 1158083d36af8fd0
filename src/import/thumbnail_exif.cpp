#include "import/thumbnail_exif.h"

#include <cstring>

namespace kestrova {

namespace {

std::uint32_t be16(ByteSpan b, std::size_t at) {
    return std::uint32_t(b[at]) << 8 | b[at + 1];
}

// Start-of-frame markers: SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
bool isFrameMarker(std::uint8_t m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Reads TIFF numbers in the block's byte order; every read is checked against the block.
class TiffReader {
public:
    TiffReader(ByteSpan data, bool little) : m_data(data), m_little(little) {}
    bool has(std::uint64_t at, std::uint64_t n) const {
        return at <= m_data.size() && n <= m_data.size() - at;
    }
    std::uint32_t u16(std::size_t at) const {
        return m_little ? std::uint32_t(m_data[at]) | std::uint32_t(m_data[at + 1]) << 8
                        : std::uint32_t(m_data[at]) << 8 | std::uint32_t(m_data[at + 1]);
    }
    std::uint32_t u32(std::size_t at) const {
        return m_little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    }

private:
    ByteSpan m_data;
    bool m_little;
};

constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;

// An IFD's entries as (tag, type, count, the value's first SHORT or LONG); visit returns nothing.
// Gives the offset of the next IFD, 0 when there is none or this one does not fit the block.
template <typename Visit> std::uint32_t walkIfd(const TiffReader& r, std::uint32_t offset, Visit visit) {
    if (!r.has(offset, 2))
        return 0;
    const std::uint32_t count = r.u16(offset);
    const std::uint64_t entries = std::uint64_t(offset) + 2;
    if (!r.has(entries, std::uint64_t(count) * 12 + 4))
        return 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = std::size_t(entries + std::uint64_t(i) * 12);
        const std::uint32_t type = r.u16(e + 2);
        const std::uint32_t n = r.u32(e + 4);
        std::uint32_t value = 0;
        if (type == kTypeShort)
            value = r.u16(e + 8);
        else if (type == kTypeLong)
            value = r.u32(e + 8);
        visit(r.u16(e), type, n, value);
    }
    return r.u32(std::size_t(entries + std::uint64_t(count) * 12));
}

} // namespace

JpegHeadLayout scanJpegHead(ByteSpan b) {
    JpegHeadLayout out;
    if (b.size() < 3 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF)
        return out;
    out.isJpeg = true;
    std::size_t pos = 2;
    while (pos < b.size()) {
        if (b[pos] != 0xFF)
            break; // not a marker where one must be: the head is damaged, stop here
        while (pos < b.size() && b[pos] == 0xFF)
            ++pos; // fill bytes
        if (pos >= b.size())
            break;
        const std::uint8_t marker = b[pos++];
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a length
        if (marker == 0xD9 || marker == 0xDA || pos + 2 > b.size())
            break; // end of picture, start of scan, or the head ends
        const std::uint32_t length = be16(b, pos);
        if (length < 2)
            break;
        const std::size_t body = pos + 2;
        const std::size_t bodyLength = length - 2;
        if (marker == 0xE1 && out.exifOffset < 0 && bodyLength > 6 + 8 && body + 6 <= b.size() &&
            std::memcmp(b.data() + body, "Exif\0\0", 6) == 0) {
            out.exifOffset = std::int64_t(body + 6);
            out.exifLength = std::int64_t(bodyLength - 6);
        }
        if (isFrameMarker(marker)) {
            if (bodyLength >= 5 && body + 5 <= b.size()) {
                const int height = int(be16(b, body + 1));
                const int width = int(be16(b, body + 3));
                if (width > 0 && height > 0)
                    out.frameSize = QSize(width, height);
            }
            break; // the EXIF block comes before the frame header
        }
        pos = body + bodyLength;
    }
    return out;
}

ExifThumbnailFacts parseExifThumbnail(ByteSpan tiff) {
    ExifThumbnailFacts out;
    if (tiff.size() < 8)
        return out;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little = false;
    else
        return out;
    const TiffReader r(tiff, little);
    if (r.u16(2) != 42)
        return out;
    const std::uint32_t ifd0 = r.u32(4);
    const std::uint32_t ifd1 =
        walkIfd(r, ifd0, [&](std::uint32_t tag, std::uint32_t type, std::uint32_t n, std::uint32_t value) {
            if (tag == 0x0112 && type == kTypeShort && n >= 1 && value >= 1 && value <= 8)
                out.orientation = int(value);
        });
    if (ifd1 == 0 || ifd1 == ifd0)
        return out;
    std::int64_t offset = -1, length = 0;
    std::uint32_t compression = 6;
    walkIfd(r, ifd1, [&](std::uint32_t tag, std::uint32_t type, std::uint32_t n, std::uint32_t value) {
        if (n < 1 || (type != kTypeShort && type != kTypeLong))
            return;
        if (tag == 0x0201)
            offset = value;
        else if (tag == 0x0202)
            length = value;
        else if (tag == 0x0103)
            compression = value;
    });
    // Only a JPEG thumbnail that lies wholly inside the block is used (6: old-style JPEG, the kind
    // IFD1 holds; 7 is seen too). An uncompressed thumbnail is left to the decoder path.
    if ((compression == 6 || compression == 7) && offset > 0 && length > 0 &&
        r.has(std::uint64_t(offset), std::uint64_t(length))) {
        out.thumbnailOffset = offset;
        out.thumbnailLength = length;
    }
    return out;
}

} // namespace kestrova
