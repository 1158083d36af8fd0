/*
 * Reads and writes TIFF through libtiff over in-memory streams. Reading picks the page's directory
 * and rejects sizes over the limits, compressions this build cannot decode, and files too small
 * for the declared pixels. 16-bit contiguous RGB in strips is read scanline by scanline into
 * Rgb48. Everything else goes through libtiff's RGBA raster and is then split into Gray8 or Rgb24
 * plus an optional alpha plane. A failed decode keeps the rows already read and records damage
 * from the Stream's readPastEnd flag and libtiff's last error. Writing emits one directory per
 * page through writeDirectory.
 */
#include "engine/io/tiff/tiff_codec.h"
#include "engine/io/decode_target.h"

#include "engine/io/image_limits.h"
#include "engine/io/pixel_rows.h"
#include "engine/io/tiff/tiff_memory.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace kestrova {

namespace {
using R = IoResult<DecodedImage>;

// Prefers libtiff's last error text and uses fallback only when libtiff reported none.
QString why(const QString& fallback) {
    const QString e = tiffmem::lastError();
    return QStringLiteral("not a valid TIFF file (%1)").arg(e.isEmpty() ? fallback : e);
}

// How many decoded bytes one stored byte can give at most, by compression; 0 where the scheme
// has no useful bound (its pictures are held to the size limits alone).
double maxExpansion(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;           // 128 repeats in two bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1100;         // zlib's limit is about 1032
    case COMPRESSION_LZW: return 2731;              // a 12-bit code stands for at most 4096 bytes
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 4096;
    default: return 0;
    }
}

// The reason a file of dataSize bytes cannot hold the directory's pixels, or empty.
QString tooSmallFor(uint16_t compression, uint32_t w, uint32_t h, uint16_t spp, uint16_t bps, std::size_t dataSize) {
    const double file = double(dataSize);
    bool tooSmall = false;
    // Fax schemes get a bound on rows rather than bytes. For example, a 100-byte file may declare
    // at most 864 rows.
    if (compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
        compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW)
        tooSmall = double(h) > file * 8 + 64; // fax coding needs at least a bit a row
    else if (const double ratio = maxExpansion(compression); ratio > 0)
        tooSmall = double(w) * h * spp * bps / 8.0 > file * ratio + 1e6;
    if (!tooSmall)
        return {};
    return QStringLiteral("the file is too small for the %1 x %2 pixels it declares").arg(w).arg(h);
}

// Leaves x, y and the unit untouched unless both resolutions are present, positive and finite.
// RESUNIT_NONE gives only an aspect ratio, so it is ignored.
void resolutionOf(TIFF* t, double& x, double& y, ResolutionUnit* resolutionUnit = nullptr) {
    float rx = 0, ry = 0;
    uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &rx) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &ry) && rx > 0 && ry > 0 &&
        std::isfinite(rx) && std::isfinite(ry)) {
        TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_NONE)
            return;
        // Centimetre values become dots per inch. For example, 118.11 px/cm × 2.54 gives 300 dpi.
        const double k = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        x = rx * k, y = ry * k;
        if (resolutionUnit)
            *resolutionUnit = unit == RESUNIT_CENTIMETER ? ResolutionUnit::Centimetre : ResolutionUnit::Inch;
    }
}
// The damage warning for a decode that failed part way: at the end of the data when a read ran
// past it, otherwise with libtiff's words.
QString damageOf(const tiffmem::Stream& s) {
    // Offset -1 is passed when no byte position is known.
    if (s.readPastEnd)
        return damageAt(std::int64_t(s.input.size()), QStringLiteral("the file ends early"));
    return damageAt(-1, tiffmem::lastError());
}
} // namespace

const CodecInfo& TiffCodec::info() const {
    static const CodecInfo i{QStringLiteral("tiff"), QStringLiteral("Tagged Image File"),
                             {QStringLiteral("tif"), QStringLiteral("tiff")}, true, true, true, true, false, true};
    return i;
}

bool TiffCodec::sniff(ByteSpan h) const {
    // Accepts both byte orders, with 42 for classic TIFF and 43 for BigTIFF.
    return h.size() >= 4 && ((h[0] == 'I' && h[1] == 'I' && (h[2] == 42 || h[2] == 43) && h[3] == 0) ||
                             (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && (h[3] == 42 || h[3] == 43)));
}

IoResult<ImageHeader> TiffCodec::readHeader(ByteSpan data) const {
    tiffmem::Stream s{data};
    tiffmem::Handle t = tiffmem::openForReading(s);
    if (!t)
        return IoResult<ImageHeader>::failure(why(QStringLiteral("unreadable header")));
    ImageHeader h;
    uint32_t w = 0, ht = 0;
    uint16_t bps = 1, spp = 1;
    TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &ht);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    h.size = QSize(int(w), int(ht));
    h.bitsPerSample = bps;
    h.samplesPerPixel = spp;
    // A file whose directories cannot be counted still reports one page.
    h.pageCount = std::max(1, int(TIFFNumberOfDirectories(t.get())));
    resolutionOf(t.get(), h.dpiX, h.dpiY);
    return h;
}

R TiffCodec::read(ByteSpan data, const LoadOptions& options) const {
    tiffmem::Stream s{data};
    tiffmem::Handle handle = tiffmem::openForReading(s);
    if (!handle)
        return R::failure(why(QStringLiteral("unreadable header")));
    TIFF* t = handle.get();
    DecodedImage img;
    img.pageCount = std::max(1, int(TIFFNumberOfDirectories(t)));
    // The page index is checked against the count before TIFFSetDirectory, and a failed switch
    // gives the same error.
    if (options.page >= img.pageCount || !TIFFSetDirectory(t, tdir_t(options.page)))
        return R::failure(QStringLiteral("page %1 does not exist; the file has %2 page(s)").arg(options.page + 1).arg(img.pageCount));
    img.pageIndex = options.page;
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_RGB, planar = PLANARCONFIG_CONTIG, extra = 0;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t* extraTypes = nullptr;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    // Without a photometric tag, three or more samples are taken as RGB and fewer as min-is-black.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (const QString tooLarge = checkImageSize(w, h); !tooLarge.isEmpty())
        return R::failure(tooLarge);
    // A scheme this build cannot decode must not turn into a picture of whatever the buffers held.
    if (!TIFFIsCODECConfigured(compression))
        return R::failure(QStringLiteral("unsupported TIFF compression %1").arg(compression));
    // Runs after the codec check and the size limit, so maxExpansion is only asked about
    // configured schemes.
    if (const QString tooSmall = tooSmallFor(compression, w, h, spp, bps, data.size()); !tooSmall.isEmpty())
        return R::failure(tooSmall);
    img.originalSize = QSize(int(w), int(h));
    img.bitsPerSample = bps;
    img.samplesPerPixel = spp;
    resolutionOf(t, img.dpiX, img.dpiY, &img.resolutionUnit);
    {
        uint32_t len = 0;
        void* icc = nullptr;
        // A profile larger than the metadata limit is dropped without failing the read.
        if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &len, &icc) && icc && len <= imageLimits().maxMetadataBytes)
            img.metadata.icc = QByteArray(static_cast<const char*>(icc), qsizetype(len));
    }
    // 16-bit RGB in strips keeps its depth.
    if (bps == 16 && spp == 3 && photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(t)) {
        img.bitmap = decodeTarget(int(w), int(h), PixelFormat::Rgb48);
        if (img.bitmap.isNull())
            return R::failure(QStringLiteral("not enough memory for the image"));
        // Each scanline must be exactly six bytes per pixel, because it is read straight into the
        // Rgb48 row.
        if (TIFFScanlineSize(t) != tmsize_t(w) * 6)
            return R::failure(why(QStringLiteral("unexpected row size")));
        tiffmem::clearError();
        // Reset before reading so that damageOf reflects only this decode, not the earlier
        // directory parsing.
        s.readPastEnd = false;
        for (uint32_t y = 0; y < h; ++y)
            if (TIFFReadScanline(t, img.bitmap.row(int(y)), y, 0) < 0) {
                // Keep the rows read; the rest is filled.
                for (uint32_t r = y; r < h; ++r)
                    std::memset(img.bitmap.row(int(r)), 0, std::size_t(w) * 6);
                img.damage = damageOf(s);
                break;
            }
        return img;
    }
    char message[1024] = {};
    // Checks that the RGBA interface can handle this photometric, depth and sample mix; message
    // receives libtiff's reason.
    if (!TIFFRGBAImageOK(t, message))
        return R::failure(QStringLiteral("unsupported TIFF image (%1)").arg(QString::fromLatin1(message)));
    std::vector<uint32_t> rgba;
    try {
        // w × h 32-bit pixels. For example, 20000 × 20000 needs 1.6 GB, so an allocation failure
        // becomes an error instead of an exception.
        rgba.resize(std::size_t(w) * h);
    } catch (const std::bad_alloc&) {
        return R::failure(QStringLiteral("not enough memory for the image"));
    }
    // Stop at the first strip or tile that cannot be decoded: what was read stays, the rest keeps
    // the cleared raster (transparent black) instead of whatever the library's buffers held.
    tiffmem::clearError();
    s.readPastEnd = false;
    // The last argument stops at the first bad strip or tile. A false return marks damage, but the
    // image is still returned.
    if (!TIFFReadRGBAImageOriented(t, w, h, rgba.data(), ORIENTATION_TOPLEFT, 1))
        img.damage = damageOf(s);
    // Gray means one colour sample besides any extra samples; for such images the RGBA raster
    // repeats the gray value in R, G and B, so only R is kept.
    const bool gray = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && spp - extra == 1;
    // Alpha is assumed for declared extra samples and for the classic gray-plus-one and
    // RGB-plus-one layouts even without an extra-samples tag.
    const bool alpha = extra > 0 || (spp == 2 && gray) || (spp == 4 && photometric == PHOTOMETRIC_RGB);
    img.bitmap = decodeTarget(int(w), int(h), gray ? PixelFormat::Gray8 : PixelFormat::Rgb24);
    if (img.bitmap.isNull())
        return R::failure(QStringLiteral("not enough memory for the image"));
    if (alpha)
        addDecodeAlpha(img.bitmap);
    ImageView v = img.bitmap.view();
    PlaneView a = img.bitmap.alphaView();
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* src = rgba.data() + std::size_t(y) * w;
        std::uint8_t* d = v.row(int(y));
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            if (gray) {
                d[x] = std::uint8_t(TIFFGetR(p));
            } else {
                d[3 * x] = std::uint8_t(TIFFGetR(p));
                d[3 * x + 1] = std::uint8_t(TIFFGetG(p));
                d[3 * x + 2] = std::uint8_t(TIFFGetB(p));
            }
        }
        if (alpha) {
            std::uint8_t* ar = a.row(int(y));
            for (uint32_t x = 0; x < w; ++x)
                ar[x] = std::uint8_t(TIFFGetA(src[x]));
        }
    }
    // TIFFReadRGBA gives associated (premultiplied) colour for associated alpha; undo that.
    if (alpha && extraTypes && extra > 0 && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA) {
        for (uint32_t y = 0; y < h; ++y) {
            std::uint8_t* d = v.row(int(y));
            const std::uint8_t* ar = a.row(int(y));
            const int c = gray ? 1 : 3;
            for (uint32_t x = 0; x < w; ++x)
                if (ar[x] && ar[x] < 255)
                    for (int k = 0; k < c; ++k)
                        d[c * x + k] = std::uint8_t(std::min(255, d[c * x + k] * 255 / ar[x]));
        }
    }
    return img;
}

namespace {
// Writes bmp as the current directory of t (page index of count); false on failure.
bool writeDirectory(TIFF* t, const Bitmap& bmp, const DecodedImage& image, const FormatParams& params, int index,
                    int count) {
    // Reads the compression and depth choices from params. The chosen compression and the source
    // format together decide the stored kind.
    const QString comp = params.choiceValue(QStringLiteral("tiff.compression"));
    const bool sixteen = params.choiceValue(QStringLiteral("tiff.bitsPerSample")) == u"16";
    const bool g4 = comp == u"CCITT G4";
    const bool jpeg = comp == u"JPEG";
    const PixelFormat f = bmp.format();
    const bool alpha = bmp.hasAlpha() && !g4 && !jpeg;
    // CCITT G4 forces bilevel output and drops alpha. JPEG drops alpha and excludes the palette,
    // CMYK and 16-bit kinds, so it ends in Gray or Rgb.
    enum Kind { Bw, Gray, Pal, Rgb, Rgb16, Cmyk } kind = Rgb;
    if (g4 || f == PixelFormat::Bw1)
        kind = Bw;
    else if (f == PixelFormat::Gray8)
        kind = Gray;
    else if (f == PixelFormat::Palette8 && !alpha && !jpeg)
        kind = Pal;
    else if (f == PixelFormat::Cmyk32 && !alpha && !jpeg)
        kind = Cmyk;
    else if ((sixteen || f == PixelFormat::Rgb48) && !jpeg)
        kind = Rgb16;
    // Bilevel source pixels cannot be stored with JPEG, so they are written as 8-bit gray.
    if (kind == Bw && !g4 && jpeg)
        kind = Gray;

    // Page tags are written only for multi-page output, with each directory marked as one page of
    // count.
    if (count > 1) {
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(index), uint16_t(count));
    }
    const int channels = kind == Bw || kind == Gray || kind == Pal ? 1 : kind == Cmyk ? 4 : 3;
    const int spp = channels + (alpha ? 1 : 0);
    const int bps = kind == Bw ? 1 : kind == Rgb16 ? 16 : 8;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(bmp.width()));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(bmp.height()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bps));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(kind == Bw ? 1 : spp));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // G4 is written min-is-white, so the row bits are inverted below. The other bilevel output is
    // min-is-black.
    uint16_t photometric = kind == Bw ? (g4 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)
                           : kind == Gray ? PHOTOMETRIC_MINISBLACK
                           : kind == Pal  ? PHOTOMETRIC_PALETTE
                           : kind == Cmyk ? PHOTOMETRIC_SEPARATED
                                          : PHOTOMETRIC_RGB;
    uint16_t compression = COMPRESSION_NONE;
    if (g4)
        compression = COMPRESSION_CCITTFAX4;
    else if (comp == u"LZW")
        compression = COMPRESSION_LZW;
    else if (comp == u"Deflate")
        compression = COMPRESSION_ADOBE_DEFLATE;
    else if (comp == u"PackBits")
        compression = COMPRESSION_PACKBITS;
    else if (jpeg)
        compression = COMPRESSION_JPEG;
    // RGB under JPEG is stored as YCbCr, and JPEGCOLORMODE_RGB has libtiff convert the RGB
    // scanlines given to it.
    if (jpeg && kind == Rgb)
        photometric = PHOTOMETRIC_YCBCR;
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (jpeg) {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, params.intValue(QStringLiteral("tiff.jpegQuality")));
        if (photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    // The horizontal predictor is applied only with LZW or Deflate and not to bilevel or palette
    // rows, where sample differences carry no meaning.
    if ((compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE) && kind != Bw && kind != Pal &&
        params.boolValue(QStringLiteral("tiff.predictor")))
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (alpha) {
        const uint16_t type = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &type);
    }
    if (kind == Cmyk)
        TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    std::vector<uint16_t> map[3];
    if (kind == Pal) {
        for (auto& m : map)
            m.resize(256);
        const auto& pal = bmp.palette();
        for (int i = 0; i < 256; ++i) {
            const QRgb c = i < pal.size() ? pal[i] : 0;
            // Widens 8-bit palette entries to TIFF's 16-bit colormap. 255 × 257 gives 65535, and
            // entries past the palette's size are black.
            map[0][i] = uint16_t(qRed(c) * 257), map[1][i] = uint16_t(qGreen(c) * 257), map[2][i] = uint16_t(qBlue(c) * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    if (image.dpiX > 0 && image.dpiY > 0) {
        const ResolutionUnit unit = image.resolutionUnit;
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(resolutionInUnit(image.dpiX, unit)));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(resolutionInUnit(image.dpiY, unit)));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT,
                     unit == ResolutionUnit::Centimetre ? RESUNIT_CENTIMETER : RESUNIT_INCH);
    }
    if (!image.metadata.icc.isEmpty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(image.metadata.icc.size()), image.metadata.icc.constData());
    // JPEG gets 16 rows per strip, a multiple of the JPEG block height; other schemes take
    // libtiff's default.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, jpeg ? 16u : TIFFDefaultStripSize(t, 0));

    const int w = bmp.width();
    // row holds up to 8 bytes per pixel for 16-bit RGB with alpha, and tmp holds up to 4 bytes for
    // 8-bit conversions.
    std::vector<std::uint8_t> row(std::size_t(w) * 8 + 16), tmp(std::size_t(w) * 4 + 16);
    for (int y = 0; y < bmp.height(); ++y) {
        std::uint8_t* r = row.data();
        switch (kind) {
        case Bw:
            if (f == PixelFormat::Bw1) {
                std::memcpy(r, bmp.constRow(y), std::size_t((w + 7) / 8));
            } else {
                rowToGray(bmp, y, tmp.data());
                std::memset(r, 0, std::size_t((w + 7) / 8));
                // Gray values of 128 or more set the bit, with the most significant bit first. For
                // example, x = 10 sets bit 0x20 of byte 1.
                for (int x = 0; x < w; ++x)
                    if (tmp[std::size_t(x)] >= 128)
                        r[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
            }
            if (g4) // min-is-white: 1 = black
                for (int i = 0; i < (w + 7) / 8; ++i)
                    r[i] = std::uint8_t(~r[i]);
            break;
        case Gray:
            rowToGray(bmp, y, r);
            if (alpha) {
                const std::uint8_t* a = bmp.alphaView().row(y);
                // Widens gray to gray-plus-alpha in place. Going from the last pixel down writes
                // r[2x] and r[2x+1], which are never below x, before any smaller r[x] is read.
                for (int x = w - 1; x >= 0; --x)
                    r[2 * x + 1] = a[x], r[2 * x] = r[x];
            }
            break;
        case Pal: std::memcpy(r, bmp.constRow(y), std::size_t(w)); break;
        case Cmyk: std::memcpy(r, bmp.constRow(y), std::size_t(w) * 4); break;
        case Rgb:
            if (alpha)
                rowToRgba(bmp, y, r);
            else
                rowToRgb(bmp, y, r);
            break;
        case Rgb16: {
            auto* o = reinterpret_cast<uint16_t*>(r);
            const std::uint8_t* a = alpha ? bmp.alphaView().row(y) : nullptr;
            if (f == PixelFormat::Rgb48) {
                const auto* q = reinterpret_cast<const uint16_t*>(bmp.constRow(y));
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        o[x * spp + c] = q[3 * x + c];
            } else {
                rowToRgb(bmp, y, tmp.data());
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        o[x * spp + c] = uint16_t(tmp[std::size_t(3 * x + c)] * 257);
            }
            if (a)
                for (int x = 0; x < w; ++x)
                    o[x * spp + 3] = uint16_t(a[x] * 257);
            break;
        }
        }
        if (TIFFWriteScanline(t, r, uint32_t(y), 0) < 0)
            return false;
    }
    // Completes this page's directory; the next TIFFSetField calls then describe a new one.
    return TIFFWriteDirectory(t) != 0;
}
} // namespace

IoResult<QByteArray> TiffCodec::write(const DecodedImage& image, const FormatParams& params) const {
    using W = IoResult<QByteArray>;
    if (image.bitmap.isNull())
        return W::failure(QStringLiteral("there is no image to write"));
    QByteArray out;
    tiffmem::Stream s;
    s.output = &out;
    tiffmem::Handle handle = tiffmem::openForWriting(s);
    if (!handle)
        return W::failure(QStringLiteral("TIFF encoder failed"));
    // One directory per page; the resolution and profile of the document apply to each.
    const int count = int(image.morePages.size()) + 1;
    // Page 0 is image.bitmap, and page i is morePages[i - 1]. All pages share the same params,
    // resolution and profile.
    for (int i = 0; i < count; ++i) {
        const Bitmap& bmp = i == 0 ? image.bitmap : image.morePages[std::size_t(i - 1)].bitmap;
        if (!writeDirectory(handle.get(), bmp, image, params, i, count))
            return W::failure(QStringLiteral("TIFF encoder failed on page %1 (%2)").arg(i + 1).arg(tiffmem::lastError()));
    }
    // Released before out is returned, so whatever libtiff writes while closing lands in out
    // first.
    handle.reset();
    return out;
}

} // namespace kestrova
