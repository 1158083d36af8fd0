/*
 * Reads only the embedded preview of a RAW file from disk for small displays. The file is opened
 * and checked here, and LibRaw then reads that same open file through its /proc descriptor path.
 * After unpack_thumb, a JPEG preview has its header read so that a reduced decode scale can be
 * chosen before decoding. A plain RGB thumbnail is copied as it is. LibRaw's flip becomes the EXIF
 * orientation returned next to the unturned image.
 */
#include "engine/io/raw/raw_preview.h"

#include "engine/io/decode_target.h"
#include "engine/io/file_input.h"
#include "engine/io/jpeg/jpeg_codec.h"

#include <libraw/libraw.h>

#include <QFile>

#include <cstring>
#include <memory>

namespace kestrova {

namespace {
using R = IoResult<RawPreview>;

// LibRaw's flip (0, 3, 5, 6) as an EXIF orientation.
int orientationOfFlip(int flip) {
    // Flip 5 maps to EXIF 8 and flip 6 to EXIF 6. Any other value, 0 included, counts as upright.
    switch (flip) {
    case 3:
        return 3;
    case 5:
        return 8;
    case 6:
        return 6;
    default:
        return 1;
    }
}
} // namespace

IoResult<RawPreview> readRawPreview(const QString& path, int minLongSide) {
    // Opened here, so that a FIFO or device is refused and what LibRaw reads is the file checked.
    QFile file;
    if (const QString reason = openRegularFile(path, file); !reason.isEmpty())
        return R::failure(reason);
    // Names the already open descriptor, so LibRaw reads the file that passed openRegularFile, not
    // whatever the path names later.
    const QByteArray name = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(file.handle());
    auto raw = std::make_unique<LibRaw>(); // several megabytes of tables: on the heap
    if (const int e = raw->open_file(name.constData()); e != LIBRAW_SUCCESS)
        return R::failure(QStringLiteral("not a readable camera RAW file (%1)")
                              .arg(QString::fromLatin1(libraw_strerror(e))));
    if (const int e = raw->unpack_thumb(); e != LIBRAW_SUCCESS)
        return R::failure(QStringLiteral("the RAW file has no embedded picture (%1)")
                              .arg(QString::fromLatin1(libraw_strerror(e))));
    RawPreview out;
    out.orientation = orientationOfFlip(raw->imgdata.sizes.flip);
    const auto& t = raw->imgdata.thumbnail;
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG && t.thumb && t.tlength > 0) {
        const ByteSpan data(reinterpret_cast<const std::uint8_t*>(t.thumb), t.tlength);
        const JpegCodec codec;
        const IoResult<ImageHeader> header = codec.readHeader(data);
        if (!header)
            return R::failure(header.error());
        LoadOptions options;
        const int longer = std::max(header->size.width(), header->size.height());
        // Doubles the denominator, up to 8, while the next halving still reaches minLongSide. For
        // example, with a 6000-pixel long side and minLongSide 1000, the steps are 3000 and 1500;
        // 750 falls short, so the denominator stays at 4.
        while (options.scaleDenominator < 8 && longer / (options.scaleDenominator * 2) >= minLongSide)
            options.scaleDenominator *= 2;
        options.applyOrientation = false;
        options.readMetadata = false;
        IoResult<DecodedImage> decoded = codec.read(data, options);
        if (!decoded)
            return R::failure(decoded.error());
        // A partly decoded preview is refused so that the caller falls back to developing the
        // sensor data.
        if (!decoded->damage.isEmpty())
            return R::failure(QStringLiteral("the embedded picture is damaged"));
        out.image = std::move(decoded.value());
        return out;
    }
    // Width and height must be positive and the buffer must hold width × height × 3 bytes before
    // any row is copied.
    if (t.tformat == LIBRAW_THUMBNAIL_BITMAP && t.thumb && t.tcolors == 3 && t.twidth > 0 && t.theight > 0 &&
        std::size_t(t.twidth) * t.theight * 3 <= t.tlength && Bitmap::sizeIsAllowed(t.twidth, t.theight)) {
        out.image.bitmap = decodeTarget(t.twidth, t.theight, PixelFormat::Rgb24);
        if (out.image.bitmap.isNull())
            return R::failure(QStringLiteral("not enough memory for the image"));
        for (int y = 0; y < t.theight; ++y)
            std::memcpy(out.image.bitmap.row(y), t.thumb + std::size_t(y) * t.twidth * 3,
                        std::size_t(t.twidth) * 3);
        return out;
    }
    return R::failure(QStringLiteral("the embedded picture of the RAW file is in an unsupported form"));
}

} // namespace kestrova
