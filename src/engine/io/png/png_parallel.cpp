// PNG encoding on all cores: the rows are filtered and deflated in independent bands, each band
// primed with the last 32 KiB of the band before it (so the output stays as small as one
// sequential stream), flushed to a byte boundary and concatenated into one zlib stream whose
// checksum is combined from the bands' checksums. The chunks around it are written here.
#include "engine/io/png/png_deflate.h"

#include "engine/io/pixel_rows.h"

#include <QThread>
#include <QtEndian>

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

namespace kestrova {

// The parallel encoder only writes interlace method 0 into IHDR, so an interlaced request goes to
// libpng.
IoResult<QByteArray> writePng(const DecodedImage& image, int level, bool interlaced) {
    if (interlaced)
        return writePngWithLibpng(image, level, true);
    return writePngParallel(image, level);
}

namespace {
struct Layout {
    int colorType = 2; // PNG colour types: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    // 1 for Bw1 without alpha, 16 for Rgb48 without alpha, otherwise 8.
    int bitDepth = 8;
    int channels = 3;
    std::size_t rowBytes = 0; // without the filter byte
    int bpp = 3;              // bytes per complete pixel for filtering (at least 1)
};

// Bw1 stays 1-bit grey only without alpha, a palette with alpha becomes RGBA, and Rgb48 keeps 16
// bits only without alpha; Rgb24, Rgb32 and Cmyk32 take the default RGB or RGBA.
Layout layoutOf(const Bitmap& b) {
    Layout l;
    const bool alpha = b.hasAlpha();
    switch (b.format()) {
    case PixelFormat::Gray8: l.colorType = alpha ? 4 : 0, l.channels = alpha ? 2 : 1; break;
    case PixelFormat::Bw1:
        if (alpha)
            l.colorType = 4, l.channels = 2;
        else
            l.colorType = 0, l.channels = 1, l.bitDepth = 1;
        break;
    case PixelFormat::Palette8:
        if (alpha)
            l.colorType = 6, l.channels = 4;
        else
            l.colorType = 3, l.channels = 1;
        break;
    case PixelFormat::Rgb48:
        if (alpha)
            l.colorType = 6, l.channels = 4;
        else
            l.bitDepth = 16;
        break;
    default:
        if (alpha)
            l.colorType = 6, l.channels = 4;
        break;
    }
    // Bits are rounded up to whole bytes: 10 Bw1 pixels give (10 + 7) / 8 = 2 bytes. For those
    // pixels bpp would be 0 without the max; Rgb48 gives 6.
    l.rowBytes = (std::size_t(b.width()) * l.channels * l.bitDepth + 7) / 8;
    l.bpp = std::max(1, l.channels * l.bitDepth / 8);
    return l;
}

// Row y of the picture in PNG sample layout.
void pngRow(const Bitmap& b, const Layout& l, int y, std::uint8_t* out) {
    const int w = b.width();
    switch (l.colorType) {
    case 0:
        // Bw1 rows are copied as stored, since they are packed most significant bit first, as PNG
        // packs them.
        if (l.bitDepth == 1)
            std::memcpy(out, b.constRow(y), l.rowBytes);
        else
            rowToGray(b, y, out);
        return;
    // Palette indices are copied directly; the PLTE chunk written later supplies their colours.
    case 3: std::memcpy(out, b.constRow(y), l.rowBytes); return;
    case 4: {
        rowToGray(b, y, out);
        const std::uint8_t* a = std::as_const(b).alphaView().row(y);
        // Grey fills the front of out and is then spread backwards into grey/alpha pairs; pixel x
        // writes bytes 2x and 2x+1, which never lie before a grey byte still to be read.
        for (int x = w - 1; x >= 0; --x)
            out[2 * x + 1] = a[x], out[2 * x] = out[x];
        return;
    }
    case 6: rowToRgba(b, y, out); return;
    default:
        // PNG stores 16-bit samples big-endian, so each native sample is swapped on the way out.
        if (l.bitDepth == 16) {
            const auto* q = reinterpret_cast<const std::uint16_t*>(b.constRow(y));
            for (int i = 0; i < w * 3; ++i)
                qToBigEndian(q[i], out + 2 * i);
        } else if (b.format() == PixelFormat::Rgb24) {
            std::memcpy(out, b.constRow(y), l.rowBytes);
        } else {
            rowToRgb(b, y, out);
        }
    }
}

// Paeth predictor with a = left, b = above and c = upper left; ties go to a, then b. For a = 10, b
// = 20 and c = 15, p = 15 and c is returned.
inline int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Filters cur (prev = row above, or zeros) into out[0] = filter type, out[1..] = bytes, choosing
// the filter with the smallest sum of absolute signed bytes (the usual heuristic).
void filterRow(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, int bpp, bool allowFilters,
               std::uint8_t* out, std::vector<std::uint8_t>& scratch) {
    // Without filters every row gets type 0 (None).
    if (!allowFilters) {
        out[0] = 0;
        std::memcpy(out + 1, cur, n);
        return;
    }
    scratch.resize(n * 3);
    std::uint8_t* sub = scratch.data();
    std::uint8_t* up = sub + n;
    std::uint8_t* pa = up + n;
    long sums[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= std::size_t(bpp) ? cur[i - bpp] : 0;
        const int b = prev[i];
        const int c = i >= std::size_t(bpp) ? prev[i - bpp] : 0;
        sub[i] = std::uint8_t(cur[i] - a);
        up[i] = std::uint8_t(cur[i] - b);
        pa[i] = std::uint8_t(cur[i] - paeth(a, b, c));
        // Bytes are summed as signed values, so 255 counts as 1 and 128 as 128; rows of small
        // differences score low.
        sums[0] += std::abs(int(std::int8_t(sub[i])));
        sums[1] += std::abs(int(std::int8_t(up[i])));
        sums[2] += std::abs(int(std::int8_t(pa[i])));
    }
    // Only Sub (1), Up (2) and Paeth (4) compete, and on equal sums the earlier one wins.
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (sums[k] < sums[best])
            best = k;
    static const std::uint8_t types[3] = {1, 2, 4};
    out[0] = types[best];
    std::memcpy(out + 1, scratch.data() + best * n, n);
}

// One band's raw deflate output, plus the adler32 and byte count of its filtered input; both are
// needed to combine the final checksum.
struct Band {
    QByteArray deflated;
    // 1 is the starting value of adler32.
    uLong adler = 1;
    uLong length = 0; // filtered bytes
    bool ok = true;
};

void appendChunk(QByteArray& out, const char type[4], const char* data, std::size_t size) {
    char len[4];
    qToBigEndian(quint32(size), len);
    out.append(len, 4);
    // The CRC covers the type and the data but not the length field, so start marks the type.
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, qsizetype(size));
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(size + 4));
    char c[4];
    qToBigEndian(quint32(crc), c);
    out.append(c, 4);
}
} // namespace

IoResult<QByteArray> writePngParallel(const DecodedImage& image, int level) {
    using R = IoResult<QByteArray>;
    const Bitmap& bmp = image.bitmap;
    if (bmp.isNull())
        return R::failure(QStringLiteral("there is no image to write"));
    level = std::clamp(level, 0, 9);
    const Layout l = layoutOf(bmp);
    const int h = bmp.height();
    // Palette rows, 1-bit rows and level 0 keep filter type 0 on every row.
    const bool filters = l.colorType != 3 && l.bitDepth >= 8 && level > 0;
    // Bands of at least 256 KiB of pixels; a few per core so uneven bands even out.
    const int threads = std::max(1, QThread::idealThreadCount());
    // Rows per 256 KiB: 1000-pixel RGB rows (3001 bytes with the filter byte) give 87, so a
    // 4000-row picture makes 45 bands, capped at 32 on 8 threads.
    const std::size_t bandRowsMin = std::max<std::size_t>(1, (256u << 10) / (l.rowBytes + 1));
    const int bandCount = int(std::clamp<std::size_t>(std::size_t(h) / bandRowsMin, 1, std::size_t(threads) * 4));
    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    // The rows are split evenly using 64-bit products: h = 10 in 3 bands gives rows 0–3, 3–6 and
    // 6–10.
    auto bandRange = [&](int i) { return std::pair<int, int>(int(std::int64_t(h) * i / bandCount), int(std::int64_t(h) * (i + 1) / bandCount)); };

    // Each call writes only its own Band and only reads the shared pixels, so the bands can run at
    // the same time.
    auto encodeBand = [&](int index) {
        Band& band = bands[std::size_t(index)];
        const auto [first, last] = bandRange(index);
        std::vector<std::uint8_t> prev(l.rowBytes, 0), cur(l.rowBytes), filtered(l.rowBytes + 1), scratch;
        // The dictionary: the filtered bytes of the rows just above this band (up to 32 KiB).
        std::vector<std::uint8_t> dictionary;
        // The rows just above the band are filtered again, each against its own predecessor,
        // exactly as the previous band filters them, so the dictionary equals the bytes that band
        // emits.
        if (first > 0 && level > 0) {
            int start = first;
            std::size_t bytes = 0;
            while (start > 0 && bytes < 32768)
                --start, bytes += l.rowBytes + 1;
            std::vector<std::uint8_t> p(l.rowBytes, 0), c(l.rowBytes);
            if (start > 0)
                pngRow(bmp, l, start - 1, p.data());
            for (int y = start; y < first; ++y) {
                pngRow(bmp, l, y, c.data());
                filterRow(c.data(), p.data(), l.rowBytes, l.bpp, filters, filtered.data(), scratch);
                dictionary.insert(dictionary.end(), filtered.begin(), filtered.end());
                std::swap(p, c);
            }
            // Deflate can only refer back 32 KiB, so older bytes are dropped.
            if (dictionary.size() > 32768)
                dictionary.erase(dictionary.begin(), dictionary.end() - 32768);
            // The band's first row must filter against its real predecessor; starting from zeros
            // would make Up and Paeth rows decode wrongly.
            prev = p;
        }
        z_stream z{};
        // windowBits -15 gives raw deflate with no zlib header or checksum; those are written once
        // around the joined bands.
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            band.ok = false;
            return;
        }
        if (!dictionary.empty())
            deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size()));
        band.deflated.reserve(qsizetype(std::size_t(last - first) * (l.rowBytes + 1) / 2 + 1024));
        std::vector<std::uint8_t> outBuf(1 << 18);
        for (int y = first; y < last; ++y) {
            pngRow(bmp, l, y, cur.data());
            filterRow(cur.data(), prev.data(), l.rowBytes, l.bpp, filters, filtered.data(), scratch);
            band.adler = adler32(band.adler, filtered.data(), uInt(filtered.size()));
            band.length += uLong(filtered.size());
            z.next_in = filtered.data();
            z.avail_in = uInt(filtered.size());
            // The last row of an inner band uses Z_SYNC_FLUSH, which ends on a byte boundary
            // without a final block so the next band's data can follow; only the last band
            // finishes the stream.
            const int flush = y + 1 < last ? Z_NO_FLUSH : (index + 1 < bandCount ? Z_SYNC_FLUSH : Z_FINISH);
            do {
                z.next_out = outBuf.data();
                z.avail_out = uInt(outBuf.size());
                const int rc = deflate(&z, flush);
                if (rc == Z_STREAM_ERROR) {
                    band.ok = false;
                    deflateEnd(&z);
                    return;
                }
                band.deflated.append(reinterpret_cast<const char*>(outBuf.data()), qsizetype(outBuf.size() - z.avail_out));
            } while (z.avail_out == 0 || (flush != Z_NO_FLUSH && z.avail_in > 0));
            std::swap(prev, cur);
        }
        deflateEnd(&z);
    };

    std::vector<std::future<void>> jobs;
    // Bands 1 onwards run on their own threads while band 0 runs here; get waits for each one
    // before the bands are read.
    for (int i = 1; i < bandCount; ++i)
        jobs.push_back(std::async(std::launch::async, encodeBand, i));
    encodeBand(0);
    for (auto& j : jobs)
        j.get();
    for (const Band& b : bands)
        if (!b.ok)
            return R::failure(QStringLiteral("PNG encoder failed"));

    QByteArray out;
    out.append("\x89PNG\r\n\x1a\n", 8);
    char ihdr[13];
    qToBigEndian(quint32(bmp.width()), ihdr);
    qToBigEndian(quint32(h), ihdr + 4);
    // The compression, filter and interlace methods are all 0.
    ihdr[8] = char(l.bitDepth), ihdr[9] = char(l.colorType), ihdr[10] = 0, ihdr[11] = 0, ihdr[12] = 0;
    appendChunk(out, "IHDR", ihdr, 13);
    if (!image.metadata.icc.isEmpty()) {
        uLongf size = compressBound(uLong(image.metadata.icc.size()));
        // The profile name, its null terminator and compression method 0; compress2 produces the
        // zlib format that iCCP holds. If compression fails, the chunk is left out.
        QByteArray iccp("ICC\0\0", 5);
        const qsizetype head = iccp.size();
        iccp.resize(head + qsizetype(size));
        if (compress2(reinterpret_cast<Bytef*>(iccp.data() + head), &size, reinterpret_cast<const Bytef*>(image.metadata.icc.constData()),
                      uLong(image.metadata.icc.size()), 9) == Z_OK) {
            iccp.resize(head + qsizetype(size));
            appendChunk(out, "iCCP", iccp.constData(), std::size_t(iccp.size()));
        }
    }
    if (image.dpiX > 0 && image.dpiY > 0) {
        char phys[9];
        // pHYs counts pixels per metre (unit 1), so 300 dpi is written as 11811.
        qToBigEndian(quint32(std::lround(image.dpiX / 0.0254)), phys);
        qToBigEndian(quint32(std::lround(image.dpiY / 0.0254)), phys + 4);
        phys[8] = 1;
        appendChunk(out, "pHYs", phys, 9);
    }
    if (l.colorType == 3) {
        // The palette always goes out with 256 entries, and entries past the bitmap's palette are
        // black.
        QByteArray plte(768, 0);
        const auto& pal = bmp.palette();
        for (int i = 0; i < 256; ++i) {
            const QRgb c = i < pal.size() ? pal[i] : 0;
            plte[3 * i] = char(qRed(c)), plte[3 * i + 1] = char(qGreen(c)), plte[3 * i + 2] = char(qBlue(c));
        }
        appendChunk(out, "PLTE", plte.constData(), 768);
    }
    // One zlib stream across the IDAT chunks: header, the bands, the combined checksum.
    static const unsigned char headers[4][2] = {{0x78, 0x01}, {0x78, 0x5E}, {0x78, 0x9C}, {0x78, 0xDA}};
    // The header's level field follows the level: 0–1 fastest, 2–5 fast, 6 default, 7–9 maximum;
    // each pair forms a valid zlib header.
    const int hi = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
    QByteArray stream;
    stream.reserve(2 + 4 + [&] { qsizetype n = 0; for (const Band& b : bands) n += b.deflated.size(); return n; }());
    stream.append(reinterpret_cast<const char*>(headers[hi]), 2);
    uLong adler = 1;
    for (const Band& b : bands) {
        stream.append(b.deflated);
        // The checksums are joined in band order, each using the length of the band being
        // appended.
        adler = adler32_combine(adler, b.adler, b.length);
    }
    char a[4];
    qToBigEndian(quint32(adler), a);
    stream.append(a, 4);
    constexpr qsizetype kIdat = 1 << 20;
    // The stream is cut into 1 MiB IDAT chunks, so 2.5 MiB gives three chunks.
    for (qsizetype pos = 0; pos < stream.size(); pos += kIdat)
        appendChunk(out, "IDAT", stream.constData() + pos, std::size_t(std::min(kIdat, stream.size() - pos)));
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace kestrova
