#pragma once
// Bitmap: the pixels of one image layer or decoded file. Colour samples in one PixelFormat plus an
// optional 8-bit alpha plane. Storage is implicitly shared: copying a Bitmap copies no pixels until
// one of the copies is written to (any non-const accessor detaches).
#include "engine/pixels/image_view.h"
#include "engine/pixels/pixel_format.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QVector>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace cv {
class Mat;
}

namespace kestrova {

class Bitmap {
public:
    // Largest side and pixel count a Bitmap accepts; loaders check against these before they
    // allocate anything.
    static constexpr int kMaxSide = 65535;
    static constexpr std::int64_t kMaxPixels = std::int64_t(1) << 30;

    Bitmap() = default;
    // Allocates width × height pixels of format (contents zeroed). Dimensions past the limits
    // give a null Bitmap.
    Bitmap(int width, int height, PixelFormat format);
    // Same, but leaves the samples unset (row padding is still zeroed): for decoders and
    // operations that write every sample at once, where zero-filling first would cost a full
    // extra pass over memory. The caller writes every sample byte, Rgb32's unused byte included.
    struct Uninitialized {};
    Bitmap(int width, int height, PixelFormat format, Uninitialized);

    static bool sizeIsAllowed(std::int64_t width, std::int64_t height);

    bool isNull() const { return !m_d; }
    int width() const { return m_d ? m_d->width : 0; }
    int height() const { return m_d ? m_d->height : 0; }
    QSize size() const { return {width(), height()}; }
    PixelFormat format() const { return m_d ? m_d->format : PixelFormat::None; }
    std::ptrdiff_t stride() const { return m_d ? m_d->stride : 0; }
    std::size_t byteCount() const; // colour bytes plus alpha bytes

    // Colour samples.
    ConstImageView view() const;
    ImageView view(); // detaches
    const std::uint8_t* constRow(int y) const;
    std::uint8_t* row(int y); // detaches

    // Alpha plane (absent means fully opaque).
    bool hasAlpha() const { return m_d && !m_d->alpha.empty(); }
    void ensureAlpha(std::uint8_t fill = 255); // creates the plane if absent
    void ensureAlpha(Uninitialized);           // creates it unset; the caller writes every byte
    void removeAlpha();
    ConstPlaneView alphaView() const; // null view without alpha
    PlaneView alphaView();            // detaches; null view without alpha

    // Palette of Palette8 bitmaps (256 entries once set).
    const QVector<QRgb>& palette() const;
    void setPalette(const QVector<QRgb>& palette);

    // Fills every pixel with colour; alpha plane (when present) gets colour's alpha.
    void fill(const QColor& colour);

    // True when both share the same storage (no pixel was copied).
    bool sharesWith(const Bitmap& other) const { return m_d && m_d == other.m_d; }

    // Which pixels a Bitmap holds, without keeping them alive: its storage and a serial that every
    // write access (any non-const accessor) renews. Caches remember it instead of a shared copy,
    // which would make the next write copy the whole picture.
    struct Version {
        std::weak_ptr<const void> storage;
        std::uint64_t serial = 0;
    };
    Version version() const { return {m_d, m_d ? m_d->serial : 0}; }
    // True while this Bitmap holds the storage of `v` unwritten since `v` was taken.
    bool isVersion(const Version& v) const {
        return m_d && !v.storage.owner_before(std::weak_ptr<const void>(m_d)) &&
               !std::weak_ptr<const void>(m_d).owner_before(v.storage) && m_d->serial == v.serial;
    }
    // Same size, format, palette, pixels and alpha (padding bytes ignored).
    bool operator==(const Bitmap& other) const;
    bool operator!=(const Bitmap& other) const { return !(*this == other); }

    // A QImage over this Bitmap's colour samples without copying, valid while the Bitmap lives
    // unchanged. Formats QImage cannot show (Cmyk32) give a null image; use toQImage instead.
    QImage asQImage() const;
    // A converted, self-contained ARGB32 copy (alpha applied, not premultiplied).
    QImage toQImage() const;
    // A Bitmap from a QImage: Rgb24 (+ alpha plane when the image has an alpha channel), Gray8 for
    // grayscale images, Bw1 for mono images, Palette8 for indexed images.
    static Bitmap fromQImage(const QImage& image);

    // OpenCV headers over the samples (CV_8UC1/3/4 or CV_16UC3) and alpha, without copying.
    // cv::Mat keeps no reference: the Bitmap must outlive the Mat and stay unchanged.
    cv::Mat asMat() const;
    cv::Mat asMat(); // detaches
    cv::Mat alphaAsMat() const;
    cv::Mat alphaAsMat(); // detaches

private:
    // A byte vector whose resize() leaves new bytes unset (assign() still fills).
    template <class T>
    struct DefaultInitAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = DefaultInitAllocator<U>;
        };
        using std::allocator<T>::allocator;
        template <class U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    using ByteBuffer = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;
    void allocate(int width, int height, PixelFormat format, bool zeroed);
    struct Data {
        int width = 0;
        int height = 0;
        PixelFormat format = PixelFormat::None;
        std::ptrdiff_t stride = 0;
        ByteBuffer pixels;
        ByteBuffer alpha; // width × height bytes, or empty
        QVector<QRgb> palette;
        std::uint64_t serial = 0; // renewed at every write access (see Version)
    };
    void detach();
    std::shared_ptr<Data> m_d;
};

} // namespace kestrova
