/*
 * Saves a rectangle of a bitmap as one zstd-compressed block and writes it back later, for history
 * steps. capture packs the covered bytes of each row, then the alpha bytes of the same rows, into
 * one buffer and compresses it. restoreInto unpacks that same layout into a bitmap whose size,
 * format and alpha match the capture. spill can move the compressed bytes into a shared spill
 * file, after which restores read them from the file. changedRect finds the bounding rectangle of
 * the pixels where two bitmaps of identical geometry differ.
 */
#include "engine/history/compressed_region.h"

#include "engine/history/spill_file.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kestrova {

namespace {

// Byte range [first, last) of a row that covers pixels [x0, x1).
std::pair<std::ptrdiff_t, std::ptrdiff_t> byteSpan(PixelFormat f, int x0, int x1) {
    // Below 8 bits per pixel, pixels share bytes, so the span widens to whole bytes: at 1 bpp,
    // pixels [3, 10) need bytes [0, 2), since 3/8 = 0 and (10 + 7)/8 = 2.
    const int bpp = bitsPerPixel(f);
    if (bpp < 8)
        return {std::ptrdiff_t(x0) * bpp / 8, (std::ptrdiff_t(x1) * bpp + 7) / 8};
    return {std::ptrdiff_t(x0) * (bpp / 8), std::ptrdiff_t(x1) * (bpp / 8)};
}

bool sameGeometry(const Bitmap& a, const Bitmap& b) {
    return a.size() == b.size() && a.format() == b.format() && a.hasAlpha() == b.hasAlpha();
}

} // namespace

CompressedRegion CompressedRegion::capture(const Bitmap& bitmap, const QRect& rect) {
    CompressedRegion region;
    // The rectangle is clipped to the bitmap first; one lying fully outside, or a null bitmap,
    // gives a null region.
    const QRect r = rect.intersected(QRect(QPoint(0, 0), bitmap.size()));
    if (r.isEmpty() || bitmap.isNull())
        return region;
    region.m_rect = r;
    region.m_size = bitmap.size();
    region.m_format = bitmap.format();
    region.m_alpha = bitmap.hasAlpha();
    const auto [b0, b1] = byteSpan(bitmap.format(), r.left(), r.right() + 1);
    const std::size_t rowBytes = std::size_t(b1 - b0);
    // The alpha plane holds one byte per pixel and is stored after all the colour rows.
    const std::size_t alphaBytes = region.m_alpha ? std::size_t(r.width()) : 0;
    std::vector<std::uint8_t> raw(std::size_t(r.height()) * (rowBytes + alphaBytes));
    std::uint8_t* out = raw.data();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        std::memcpy(out, bitmap.constRow(y) + b0, rowBytes);
        out += rowBytes;
    }
    if (region.m_alpha) {
        const ConstPlaneView a = bitmap.alphaView();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            std::memcpy(out, a.row(y) + r.left(), alphaBytes);
            out += alphaBytes;
        }
    }
    region.m_rawSize = raw.size();
    // The buffer is sized for the worst case and shrunk to the real size afterwards; level 1 is
    // zstd's fastest standard level.
    region.m_data.resize(qsizetype(ZSTD_compressBound(raw.size())));
    const std::size_t n = ZSTD_compress(region.m_data.data(), std::size_t(region.m_data.size()), raw.data(),
                                        raw.size(), 1);
    if (ZSTD_isError(n)) { // keep the bytes as they are rather than lose the step
        region.m_data = QByteArray(reinterpret_cast<const char*>(raw.data()), qsizetype(raw.size()));
        // A raw size of 0 tells restoreInto that the bytes are stored uncompressed.
        region.m_rawSize = 0;
    } else {
        region.m_data.resize(qsizetype(n));
        region.m_data.squeeze();
    }
    return region;
}

void CompressedRegion::spill(const std::shared_ptr<SpillFile>& file) {
    // A region spills at most once, and a null region has no bytes to move.
    if (m_spill || m_data.isEmpty() || !file)
        return;
    const qint64 at = file->append(m_data);
    if (at < 0)
        return; // keep the bytes in memory
    m_spill = file;
    m_spillOffset = at;
    m_spillSize = m_data.size();
    // The in-memory copy is dropped only after a successful append, and later restores read from
    // the file.
    m_data = QByteArray();
}

bool CompressedRegion::restoreInto(Bitmap& bitmap) const {
    // The packed byte layout depends on size, format and alpha, so restoring onto any other
    // geometry is refused.
    if (isNull() || bitmap.size() != m_size || bitmap.format() != m_format || bitmap.hasAlpha() != m_alpha)
        return false;
    const QByteArray data = m_spill ? m_spill->read(m_spillOffset, m_spillSize) : m_data;
    if (data.isEmpty())
        return false;
    std::vector<std::uint8_t> raw;
    const std::uint8_t* in = reinterpret_cast<const std::uint8_t*>(data.constData());
    if (m_rawSize) {
        raw.resize(m_rawSize);
        const std::size_t n = ZSTD_decompress(raw.data(), raw.size(), data.constData(), std::size_t(data.size()));
        // A corrupt or short decompression fails the restore before any row of the bitmap is
        // written.
        if (ZSTD_isError(n) || n != m_rawSize)
            return false;
        in = raw.data();
    }
    const QRect r = m_rect;
    const auto [b0, b1] = byteSpan(m_format, r.left(), r.right() + 1);
    const std::size_t rowBytes = std::size_t(b1 - b0);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        std::memcpy(bitmap.row(y) + b0, in, rowBytes);
        in += rowBytes;
    }
    if (m_alpha) {
        const PlaneView a = bitmap.alphaView();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            std::memcpy(a.row(y) + r.left(), in, std::size_t(r.width()));
            in += r.width();
        }
    }
    return true;
}

Bitmap CompressedRegion::restoreWhole() const {
    // Only a region that covered the whole bitmap can rebuild it from nothing.
    if (isNull() || m_rect != QRect(QPoint(0, 0), m_size))
        return {};
    // Leaving the pixels uninitialised is enough because the restore overwrites every row and the
    // whole alpha plane.
    Bitmap bitmap(m_size.width(), m_size.height(), m_format, Bitmap::Uninitialized{});
    if (m_alpha)
        bitmap.ensureAlpha(Bitmap::Uninitialized{});
    if (!restoreInto(bitmap))
        return {};
    return bitmap;
}

QRect changedRect(const Bitmap& a, const Bitmap& b, const QRect& within) {
    if (a.isNull() || b.isNull() || !sameGeometry(a, b))
        return {};
    QRect area = QRect(QPoint(0, 0), a.size());
    if (!within.isEmpty())
        area &= within;
    // Bitmaps that share storage hold the same pixels, so there is no change to find.
    if (area.isEmpty() || a.sharesWith(b))
        return {};
    const PixelFormat f = a.format();
    const int bpp = bitsPerPixel(f);
    const auto [s0, s1] = byteSpan(f, area.left(), area.right() + 1);
    int minX = INT32_MAX, maxX = -1, minY = -1, maxY = -1;
    // Rows are visited top to bottom, so the first changed row sets minY and the last sets maxY.
    auto note = [&](int y, int x0, int x1) {
        minX = std::min(minX, x0);
        maxX = std::max(maxX, x1);
        if (minY < 0)
            minY = y;
        maxY = y;
    };
    const ConstPlaneView aa = a.alphaView(), ba = b.alphaView();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const std::uint8_t* pa = a.constRow(y);
        const std::uint8_t* pb = b.constRow(y);
        if (std::memcmp(pa + s0, pb + s0, std::size_t(s1 - s0)) != 0) {
            std::ptrdiff_t first = s0, last = s1 - 1;
            // The memcmp above has found a difference in [s0, s1), so both scans stop inside that
            // span.
            while (pa[first] == pb[first])
                ++first;
            while (pa[last] == pb[last])
                --last;
            // Turns byte positions back into pixels: at 4 bpp, differing bytes 2..3 give pixels
            // 2·8/4 = 4 through ((3 + 1)·8 + 3)/4 - 1 = 7. Clamping to the area drops pixels of
            // edge bytes that lie outside it.
            const int x0 = int(first * 8 / bpp), x1 = int(((last + 1) * 8 + bpp - 1) / bpp) - 1;
            note(y, std::max(x0, area.left()), std::min(x1, area.right()));
        }
        // The alpha plane is compared separately, one byte per pixel, so a change in alpha alone
        // still widens the rectangle.
        if (!aa.isNull()) {
            const std::uint8_t* qa = aa.row(y) + area.left();
            const std::uint8_t* qb = ba.row(y) + area.left();
            const int w = area.width();
            if (std::memcmp(qa, qb, std::size_t(w)) != 0) {
                int first = 0, last = w - 1;
                while (qa[first] == qb[first])
                    ++first;
                while (qa[last] == qb[last])
                    --last;
                note(y, area.left() + first, area.left() + last);
            }
        }
    }
    // maxX stays -1 only when no row differed.
    if (maxX < 0)
        return {};
    return QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

} // namespace kestrova
