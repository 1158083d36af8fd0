/*
 * Implements Bitmap, an implicitly shared pixel buffer: each instance holds a shared_ptr to one
 * Data block with size, format, padded row stride, colour bytes, an optional unpadded alpha plane,
 * a palette and a write serial. Const accessors read the block directly. Every writing accessor
 * first calls detach, which copies Data when another Bitmap still shares it and then renews the
 * serial that Version compares. allocate sets up the block for both constructors, and the
 * remaining methods turn this layout into QImage or cv::Mat, either as zero-copy headers over the
 * same bytes or as converted copies.
 */
#include "engine/pixels/bitmap.h"

#include <atomic>

#include <opencv2/core.hpp>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstring>

namespace kestrova {

namespace {
// Asks for transparent huge pages over the whole 2 MB pages inside [p, p + size), so that a
// large buffer written at once takes a few dozen page faults instead of tens of thousands. Must
// run before the memory is first touched; harmless where the kernel ignores the advice.
void adviseLargePages(void* p, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = 2u << 20;
    if (size < 4 * kHuge)
        return;
    // begin rounds p up to the next 2 MB boundary and end rounds p + size down, so only whole huge
    // pages inside the buffer are advised; e.g. p at 1 MB with size 10 MB gives begin 2 MB and end
    // 11 MB rounded down to 10 MB, so 8 MB is advised.
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)size;
#endif
}

// The bits of one row are rounded up to whole 32-bit words: 24 bits per pixel at width 10 give 240
// bits, (240 + 31) / 32 = 8 words, 32 bytes, so each row has 2 padding bytes. The 64-bit product
// keeps width × bits from overflowing int.
std::ptrdiff_t rowBytes(int width, PixelFormat format) {
    // Rows are padded to 4 bytes, as QImage requires for zero-copy views.
    const std::int64_t bits = std::int64_t(width) * bitsPerPixel(format);
    return std::ptrdiff_t(((bits + 31) / 32) * 4);
}
} // namespace

// The product is taken in 64 bits, so 65535 × 65535 is compared with kMaxPixels without overflow;
// zero or negative sides are refused.
bool Bitmap::sizeIsAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

Bitmap::Bitmap(int width, int height, PixelFormat format) {
    allocate(width, height, format, true);
}

Bitmap::Bitmap(int width, int height, PixelFormat format, Uninitialized) {
    allocate(width, height, format, false);
}

// A rejected size or PixelFormat::None returns before m_d is touched, so the Bitmap stays null.
// Data is filled while it is local and moved into m_d only at the end.
void Bitmap::allocate(int width, int height, PixelFormat format, bool zeroed) {
    if (!sizeIsAllowed(width, height) || format == PixelFormat::None)
        return;
    auto d = std::make_shared<Data>();
    d->width = width;
    d->height = height;
    d->format = format;
    d->stride = rowBytes(width, format);
    if (zeroed) {
        d->pixels.assign(std::size_t(d->stride) * height, 0);
        // Zero-filled Rgb32 pixels get 255 in their fourth byte, the same value that fill writes
        // there.
        if (format == PixelFormat::Rgb32) // padding byte kept at 255
            for (int y = 0; y < height; ++y) {
                std::uint8_t* p = d->pixels.data() + y * d->stride;
                for (int x = 0; x < width; ++x)
                    p[x * 4 + 3] = 255;
            }
    } else {
        // resize on ByteBuffer leaves the new bytes unset, so the huge-page advice still comes
        // before the memory is first touched.
        d->pixels.resize(std::size_t(d->stride) * height);
        adviseLargePages(d->pixels.data(), d->pixels.size());
        // Only the bytes past the last sample of each row: files and comparisons never see
        // unset memory there.
        const std::size_t used = std::size_t((std::int64_t(width) * bitsPerPixel(format) + 7) / 8);
        if (used < std::size_t(d->stride))
            for (int y = 0; y < height; ++y)
                std::memset(d->pixels.data() + y * d->stride + used, 0, std::size_t(d->stride) - used);
    }
    // Palette8 bitmaps start with a 256-entry grey ramp, entry i being grey level i, until
    // setPalette replaces it.
    if (format == PixelFormat::Palette8) {
        d->palette.resize(256);
        for (int i = 0; i < 256; ++i)
            d->palette[i] = qRgb(i, i, i);
    }
    m_d = std::move(d);
}

// Padding bytes are counted; the palette is not.
std::size_t Bitmap::byteCount() const {
    return m_d ? m_d->pixels.size() + m_d->alpha.size() : 0;
}

void Bitmap::detach() {
    // fetch_add gives each call a distinct value, even across threads; relaxed ordering orders no
    // other memory.
    static std::atomic<std::uint64_t> serials{0};
    // A copy is made only while another Bitmap shares the block. Version holds only a weak_ptr,
    // which does not raise use_count, so a remembered version never forces a copy.
    if (m_d && m_d.use_count() > 1)
        m_d = std::make_shared<Data>(*m_d);
    // The serial is renewed on every write access, even when no copy was made, so any Version
    // taken earlier stops matching. Serials handed out here start at 1, while fresh Data has 0.
    if (m_d)
        m_d->serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
}

ConstImageView Bitmap::view() const {
    if (!m_d)
        return {};
    return {m_d->pixels.data(), m_d->width, m_d->height, m_d->stride, m_d->format};
}

// Detaches even when the caller only reads, which renews the serial.
ImageView Bitmap::view() {
    detach();
    if (!m_d)
        return {};
    return {m_d->pixels.data(), m_d->width, m_d->height, m_d->stride, m_d->format};
}

// There is no null or range check: the Bitmap must be non-null and y must lie in [0, height).
const std::uint8_t* Bitmap::constRow(int y) const {
    return m_d->pixels.data() + y * m_d->stride;
}

// Same precondition as constRow; detach runs on every call, so writing row by row renews the
// serial once per row.
std::uint8_t* Bitmap::row(int y) {
    detach();
    return m_d->pixels.data() + y * m_d->stride;
}

// An existing plane is kept unchanged and fill is ignored, with no detach.
void Bitmap::ensureAlpha(std::uint8_t fill) {
    if (!m_d || !m_d->alpha.empty())
        return;
    detach();
    m_d->alpha.assign(std::size_t(m_d->width) * m_d->height, fill);
}

// resize leaves the plane's bytes unset, so the huge-page advice comes before anything writes
// them.
void Bitmap::ensureAlpha(Uninitialized) {
    if (!m_d || !m_d->alpha.empty())
        return;
    detach();
    m_d->alpha.resize(std::size_t(m_d->width) * m_d->height);
    adviseLargePages(m_d->alpha.data(), m_d->alpha.size());
}

void Bitmap::removeAlpha() {
    if (!hasAlpha())
        return;
    detach();
    m_d->alpha.clear();
    m_d->alpha.shrink_to_fit();
}

// The alpha plane has no row padding, so its stride equals width.
ConstPlaneView Bitmap::alphaView() const {
    if (!hasAlpha())
        return {};
    return {m_d->alpha.data(), m_d->width, m_d->height, m_d->width};
}

// hasAlpha is checked before detach, so without a plane nothing is copied and the serial is not
// renewed.
PlaneView Bitmap::alphaView() {
    if (!hasAlpha())
        return {};
    detach();
    return {m_d->alpha.data(), m_d->width, m_d->height, m_d->width};
}

// The static empty vector lets a null Bitmap return a reference that stays valid.
const QVector<QRgb>& Bitmap::palette() const {
    static const QVector<QRgb> empty;
    return m_d ? m_d->palette : empty;
}

// Any input is cut or padded to exactly 256 entries, with padded entries value-initialised to 0.
// This applies to every format, not only Palette8.
void Bitmap::setPalette(const QVector<QRgb>& palette) {
    if (!m_d)
        return;
    detach();
    m_d->palette = palette;
    m_d->palette.resize(256);
}

void Bitmap::fill(const QColor& colour) {
    if (!m_d)
        return;
    detach();
    const int r = colour.red(), g = colour.green(), b = colour.blue();
    for (int y = 0; y < m_d->height; ++y) {
        std::uint8_t* p = m_d->pixels.data() + y * m_d->stride;
        switch (m_d->format) {
        case PixelFormat::Bw1: {
            // Bw1 gets all bits set for light colours (grey ≥ 128) and all bits clear otherwise;
            // the memset covers the whole stride, padding included.
            const bool white = qGray(r, g, b) >= 128;
            std::memset(p, white ? 0xFF : 0x00, std::size_t(m_d->stride));
            break;
        }
        case PixelFormat::Gray8:
            std::memset(p, qGray(r, g, b), std::size_t(m_d->width));
            break;
        // Uses squared RGB distance to each entry, and ties go to the lower index because the
        // comparison is strict; with the default grey ramp, (100, 100, 100) picks index 100.
        case PixelFormat::Palette8: {
            // Nearest palette entry.
            int best = 0, bestDist = INT32_MAX;
            for (int i = 0; i < m_d->palette.size(); ++i) {
                const QRgb c = m_d->palette[i];
                const int d = (qRed(c) - r) * (qRed(c) - r) + (qGreen(c) - g) * (qGreen(c) - g) +
                              (qBlue(c) - b) * (qBlue(c) - b);
                if (d < bestDist) {
                    bestDist = d;
                    best = i;
                }
            }
            std::memset(p, best, std::size_t(m_d->width));
            break;
        }
        case PixelFormat::Rgb24:
            for (int x = 0; x < m_d->width; ++x) {
                p[3 * x] = std::uint8_t(r);
                p[3 * x + 1] = std::uint8_t(g);
                p[3 * x + 2] = std::uint8_t(b);
            }
            break;
        case PixelFormat::Rgb32:
            for (int x = 0; x < m_d->width; ++x) {
                p[4 * x] = std::uint8_t(r);
                p[4 * x + 1] = std::uint8_t(g);
                p[4 * x + 2] = std::uint8_t(b);
                p[4 * x + 3] = 255;
            }
            break;
        case PixelFormat::Cmyk32: {
            const QColor c = colour.toCmyk();
            for (int x = 0; x < m_d->width; ++x) {
                p[4 * x] = std::uint8_t(c.cyan());
                p[4 * x + 1] = std::uint8_t(c.magenta());
                p[4 * x + 2] = std::uint8_t(c.yellow());
                p[4 * x + 3] = std::uint8_t(c.black());
            }
            break;
        }
        case PixelFormat::Rgb48: {
            auto* q = reinterpret_cast<std::uint16_t*>(p);
            for (int x = 0; x < m_d->width; ++x) {
                // Multiplying by 257 spreads 8 bits over 16: 0 stays 0, 128 becomes 32896, 255
                // becomes 65535.
                q[3 * x] = std::uint16_t(r * 257);
                q[3 * x + 1] = std::uint16_t(g * 257);
                q[3 * x + 2] = std::uint16_t(b * 257);
            }
            break;
        }
        case PixelFormat::None: break;
        }
    }
    // Without an alpha plane the colour's alpha is dropped, and no plane is created.
    if (!m_d->alpha.empty())
        std::fill(m_d->alpha.begin(), m_d->alpha.end(), std::uint8_t(colour.alpha()));
}

// Shared storage counts as equal, so two null Bitmaps are equal; a null and a non-null one differ.
bool Bitmap::operator==(const Bitmap& other) const {
    if (m_d == other.m_d)
        return true;
    if (!m_d || !other.m_d)
        return false;
    // Alpha planes compare as whole vectors, so a missing plane differs from a fully opaque one.
    if (m_d->width != other.m_d->width || m_d->height != other.m_d->height ||
        m_d->format != other.m_d->format || m_d->alpha != other.m_d->alpha)
        return false;
    if (m_d->format == PixelFormat::Palette8 && m_d->palette != other.m_d->palette)
        return false;
    // Only the bits that hold samples are compared, so padding never affects the result.
    const std::int64_t bits = std::int64_t(m_d->width) * bitsPerPixel(m_d->format);
    const std::size_t fullBytes = std::size_t(bits / 8);
    const int restBits = int(bits % 8);
    for (int y = 0; y < m_d->height; ++y) {
        const std::uint8_t* a = m_d->pixels.data() + y * m_d->stride;
        const std::uint8_t* b = other.m_d->pixels.data() + y * other.m_d->stride;
        // Rgb32 compares three bytes of each four-byte pixel and skips the fourth.
        if (m_d->format == PixelFormat::Rgb32) {
            for (int x = 0; x < m_d->width; ++x)
                if (std::memcmp(a + 4 * x, b + 4 * x, 3) != 0)
                    return false;
            continue;
        }
        if (std::memcmp(a, b, fullBytes) != 0)
            return false;
        // The last partial byte compares only its leading restBits bits; 10 one-bit samples give
        // fullBytes 1, restBits 2 and mask 0xFF << 6 cut to 8 bits, which is 0xC0.
        if (restBits) {
            const std::uint8_t mask = std::uint8_t(0xFF << (8 - restBits));
            if ((a[fullBytes] & mask) != (b[fullBytes] & mask))
                return false;
        }
    }
    return true;
}

// The QImage shares the pixel buffer and uses this Bitmap's stride. Rgb32 is shown as RGBX8888, so
// its fourth byte is ignored.
QImage Bitmap::asQImage() const {
    if (!m_d)
        return {};
    QImage::Format qf = QImage::Format_Invalid;
    switch (m_d->format) {
    case PixelFormat::Bw1: qf = QImage::Format_Mono; break;
    case PixelFormat::Gray8: qf = QImage::Format_Grayscale8; break;
    case PixelFormat::Palette8: qf = QImage::Format_Indexed8; break;
    case PixelFormat::Rgb24: qf = QImage::Format_RGB888; break;
    case PixelFormat::Rgb32: qf = QImage::Format_RGBX8888; break;
    case PixelFormat::Rgb48: qf = QImage::Format_Invalid; break; // QImage has no 3×16-bit format
    case PixelFormat::Cmyk32:
    case PixelFormat::None: return {};
    }
    if (qf == QImage::Format_Invalid)
        return {};
    QImage img(m_d->pixels.data(), m_d->width, m_d->height, qsizetype(m_d->stride), qf);
    // Bw1 bit 0 shows black and bit 1 shows white, matching fill and fromQImage.
    if (m_d->format == PixelFormat::Bw1)
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    else if (m_d->format == PixelFormat::Palette8)
        img.setColorTable(m_d->palette);
    return img;
}

// Returns a new ARGB32 image that owns its pixels; a failed allocation gives a null image.
QImage Bitmap::toQImage() const {
    if (!m_d)
        return {};
    QImage out(m_d->width, m_d->height, QImage::Format_ARGB32);
    if (out.isNull())
        return {};
    // These two formats have no QImage counterpart, so they are converted here by hand; qRgb sets
    // alpha to 255.
    if (m_d->format == PixelFormat::Cmyk32 || m_d->format == PixelFormat::Rgb48) {
        for (int y = 0; y < m_d->height; ++y) {
            const std::uint8_t* p = m_d->pixels.data() + y * m_d->stride;
            auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < m_d->width; ++x) {
                if (m_d->format == PixelFormat::Cmyk32) {
                    const int k = p[4 * x + 3];
                    // Each channel is (255 − C)(255 − K) / 255: C 0 with K 0 gives 255, C 255
                    // gives 0, and K 128 reduces a full channel to 127.
                    o[x] = qRgb((255 - p[4 * x]) * (255 - k) / 255, (255 - p[4 * x + 1]) * (255 - k) / 255,
                                (255 - p[4 * x + 2]) * (255 - k) / 255);
                } else {
                    const auto* q = reinterpret_cast<const std::uint16_t*>(p);
                    // Takes the high byte of each 16-bit sample, truncating, so 32896 becomes 128.
                    o[x] = qRgb(q[3 * x] >> 8, q[3 * x + 1] >> 8, q[3 * x + 2] >> 8);
                }
            }
        }
    } else {
        out = asQImage().convertToFormat(QImage::Format_ARGB32);
    }
    // The alpha plane replaces the top byte of every pixel without premultiplying the colour.
    if (hasAlpha()) {
        for (int y = 0; y < m_d->height; ++y) {
            const std::uint8_t* a = m_d->alpha.data() + std::size_t(y) * m_d->width;
            auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < m_d->width; ++x)
                o[x] = (o[x] & 0x00FFFFFFu) | (QRgb(a[x]) << 24);
        }
    }
    return out;
}

Bitmap Bitmap::fromQImage(const QImage& image) {
    if (image.isNull())
        return {};
    PixelFormat pf = PixelFormat::Rgb24;
    QImage src;
    // Both bit orders become MSB-first Format_Mono with a black-and-white table, so bit 1 means
    // white, as in Bw1.
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) {
        pf = PixelFormat::Bw1;
        src = image.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    } else if (image.format() == QImage::Format_Grayscale8) {
        pf = PixelFormat::Gray8;
        src = image;
    } else if (image.format() == QImage::Format_Indexed8 && !image.hasAlphaChannel()) {
        pf = PixelFormat::Palette8;
        src = image;
    } else {
        // Converting to RGB888 drops alpha; the alpha is read back from the original image below.
        src = image.convertToFormat(QImage::Format_RGB888);
    }
    // An image past the size limits gives a null Bitmap, so the result is null.
    Bitmap bmp(image.width(), image.height(), pf);
    if (bmp.isNull())
        return {};
    // Only the sample bytes of each row are copied, because QImage's stride may differ from the
    // Bitmap's.
    const std::size_t bytes = std::size_t((std::int64_t(image.width()) * bitsPerPixel(pf) + 7) / 8);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bmp.row(y), src.constScanLine(y), bytes);
    if (pf == PixelFormat::Palette8)
        bmp.setPalette(src.colorTable());
    // ensureAlpha's default of 255 is overwritten with each pixel's alpha, taken from an ARGB32
    // conversion of the original image.
    if (image.hasAlphaChannel()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        bmp.ensureAlpha();
        PlaneView a = bmp.alphaView();
        for (int y = 0; y < image.height(); ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            std::uint8_t* d = a.row(y);
            for (int x = 0; x < image.width(); ++x)
                d[x] = std::uint8_t(qAlpha(s[x]));
        }
    }
    return bmp;
}

namespace {
// Bw1 has no OpenCV type and gives -1. Palette8 appears as its index bytes, and Cmyk32 as four
// channels in C, M, Y, K order.
int matType(PixelFormat f) {
    switch (f) {
    case PixelFormat::Gray8:
    case PixelFormat::Palette8: return CV_8UC1;
    case PixelFormat::Rgb24: return CV_8UC3;
    case PixelFormat::Rgb32:
    case PixelFormat::Cmyk32: return CV_8UC4;
    case PixelFormat::Rgb48: return CV_16UC3;
    default: return -1;
    }
}
} // namespace

// cv::Mat takes a non-const pointer, hence the const_cast; the header uses the Bitmap's stride and
// owns nothing.
cv::Mat Bitmap::asMat() const {
    const int t = matType(format());
    if (!m_d || t < 0)
        return {};
    return cv::Mat(m_d->height, m_d->width, t, const_cast<std::uint8_t*>(m_d->pixels.data()),
                   std::size_t(m_d->stride));
}

cv::Mat Bitmap::asMat() {
    detach();
    return std::as_const(*this).asMat();
}

cv::Mat Bitmap::alphaAsMat() const {
    if (!hasAlpha())
        return {};
    return cv::Mat(m_d->height, m_d->width, CV_8UC1, const_cast<std::uint8_t*>(m_d->alpha.data()),
                   std::size_t(m_d->width));
}

// Detaches before checking for alpha, so the serial is renewed even when the result is empty.
cv::Mat Bitmap::alphaAsMat() {
    detach();
    return std::as_const(*this).alphaAsMat();
}

} // namespace kestrova
