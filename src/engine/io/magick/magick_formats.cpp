/*
 * Builds the table of formats that go through ImageMagick. Each row pairs a CodecInfo with
 * ImageMagick's format name and an optional signature test that runs on the first bytes of a file.
 * Every sniff helper compares bytes at fixed offsets and checks the span's length before reading,
 * so a head that is too short gives false instead of a read past its end. MagickCodec::sniff calls
 * a row's test only when the row has one; the TGA row has none.
 */
#include "engine/io/magick/magick_codec.h"

#include <cctype>
#include <cstring>

namespace kestrova {

namespace {
// True when the bytes of sig, without its terminating zero, start at offset at. The size check
// comes first, so a head shorter than at + strlen(sig) is a plain mismatch: "DICM" at 128 needs at
// least 132 bytes.
bool starts(ByteSpan h, const char* sig, std::size_t at = 0) {
    const std::size_t n = std::strlen(sig);
    return h.size() >= at + n && std::memcmp(h.data() + at, sig, n) == 0;
}
// Besides the two-letter mark, at least 18 bytes are required, so a short head that happens to
// start with "BM" is refused.
bool sniffBmp(ByteSpan h) { return starts(h, "BM") && h.size() >= 18; }
bool sniffPsd(ByteSpan h) { return starts(h, "8BPS"); }
// The last test needs byte 4 or byte 5 to be non-zero, so four matching bytes followed by two
// zeros are refused.
bool sniffIco(ByteSpan h) { return h.size() >= 6 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0 && (h[4] | h[5]); }
// Apart from the first byte, each byte checked only has to fall in a small set of values, and the
// head must be at least 128 bytes long.
bool sniffPcx(ByteSpan h) { return h.size() >= 128 && h[0] == 0x0A && h[1] <= 5 && h[2] <= 1 && (h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8); }
bool sniffDcx(ByteSpan h) { return h.size() >= 4 && h[0] == 0xB1 && h[1] == 0x68 && h[2] == 0xDE && h[3] == 0x3A; }
// Shared by the three PNM kinds: 'P', one of the two digits passed in, then whitespace. For
// example "P6\n" matches sniffPpm, but "P6x" and "P7\n" do not.
bool sniffPnm(ByteSpan h, char kind1, char kind2) { return h.size() >= 3 && h[0] == 'P' && (h[1] == kind1 || h[1] == kind2) && std::isspace(h[2]); }
bool sniffPpm(ByteSpan h) { return sniffPnm(h, '3', '6'); }
bool sniffPgm(ByteSpan h) { return sniffPnm(h, '2', '5'); }
bool sniffPbm(ByteSpan h) { return sniffPnm(h, '1', '4'); }
// Either byte order of the four letters is accepted.
bool sniffDpx(ByteSpan h) { return starts(h, "SDPX") || starts(h, "XPDS"); }
bool sniffCin(ByteSpan h) { return h.size() >= 4 && h[0] == 0x80 && h[1] == 0x2A && h[2] == 0x5F && h[3] == 0xD7; }
bool sniffJng(ByteSpan h) { static const std::uint8_t s[8] = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; return h.size() >= 8 && std::memcmp(h.data(), s, 8) == 0; }
bool sniffDicom(ByteSpan h) { return starts(h, "DICM", 128); }
bool sniffJp2(ByteSpan h) { static const std::uint8_t s[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}; return h.size() >= 12 && std::memcmp(h.data(), s, 12) == 0; }
bool sniffJ2k(ByteSpan h) { return h.size() >= 4 && h[0] == 0xFF && h[1] == 0x4F && h[2] == 0xFF && h[3] == 0x51; }
// Either of two byte patterns at offset 522 is accepted; the 528-byte minimum keeps every index
// that is read inside the span.
bool sniffPict(ByteSpan h) {
    // A PICT file starts with a 512-byte header of any content, then size, frame and version.
    return h.size() >= 528 && ((h[522] == 0x00 && h[523] == 0x11 && h[524] == 0x02 && h[525] == 0xFF) ||
                               (h[522] == 0x11 && h[523] == 0x01));
}

// The fourth CodecInfo field is true for every row. The three trailing flags default to false, so
// most rows pass only write and multi.
CodecInfo info(const char* id, const char* name, QStringList ext, bool write, bool multi, bool meta = false,
               bool layers = false, bool writesPages = false) {
    return CodecInfo{QString::fromLatin1(id), QString::fromLatin1(name), std::move(ext), true, write, multi, meta, layers, writesPages};
}
} // namespace

// Flags are positional. The PSD row passes true, false, true, true, which sets meta and layers.
// The JP2 row also sets meta. DCX is the only row that sets writesPages.
std::vector<MagickFormat> magickFormats() {
    using L = QStringList;
    return {
        {info("bmp", "Windows Bitmap", L{"bmp", "dib"}, true, false), "BMP", sniffBmp},
        {info("psd", "Photoshop", L{"psd"}, true, false, true, true), "PSD", sniffPsd},
        {info("ico", "Windows Icon", L{"ico"}, true, true), "ICO", sniffIco},
        {info("dcx", "Multipage PCX", L{"dcx"}, true, true, false, false, true), "DCX", sniffDcx},
        {info("pcx", "PaintBrush", L{"pcx"}, true, false), "PCX", sniffPcx},
        {info("ppm", "Portable PixelMap", L{"ppm", "pnm"}, true, false), "PPM", sniffPpm},
        {info("pgm", "Portable Graymap", L{"pgm"}, true, false), "PGM", sniffPgm},
        {info("pbm", "Portable Bitmap", L{"pbm"}, true, false), "PBM", sniffPbm},
        {info("dpx", "Digital Picture Exchange", L{"dpx"}, true, false), "DPX", sniffDpx},
        {info("cin", "Cineon Image File", L{"cin"}, true, false), "CIN", sniffCin},
        {info("jng", "JPEG Network Graphics", L{"jng"}, true, false), "JNG", sniffJng},
        {info("jp2", "JPEG2000", L{"jp2"}, true, false, true), "JP2", sniffJp2},
        {info("j2k", "JPEG2000 Code Stream", L{"j2k", "j2c", "jpc"}, true, false), "J2K", sniffJ2k},
        {info("pict", "QuickDraw PICT", L{"pict", "pct", "pic"}, true, false), "PICT", sniffPict},
        {info("tga", "Targa Image", L{"tga", "icb", "vda", "vst"}, true, false), "TGA", nullptr},
    };
}

} // namespace kestrova
