#include "engine/io/jpeg/jpeg_codec.h"
#include "engine/io/jpeg/jpeg_bands.h"

#include "engine/io/decode_target.h"
#include "engine/io/image_limits.h"
#include "engine/io/pixel_rows.h"

#include <QThread>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <future>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace kestrova {

namespace {
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    ByteSpan data;          // what is decoded, to tell where damage starts
    qint64 damagedAt = -1;  // byte where the first sign of damaged or missing data showed
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// The byte the decompressor has read up to (the end when it ran past the data).
qint64 inputPosition(j_common_ptr cinfo) {
    const auto* err = reinterpret_cast<const ErrorManager*>(cinfo->err);
    if (!cinfo->is_decompressor)
        return -1;
    const jpeg_source_mgr* src = reinterpret_cast<j_decompress_ptr>(cinfo)->src;
    const auto* begin = err->data.data();
    if (!src || !begin || src->next_input_byte < begin || src->next_input_byte > begin + err->data.size())
        return qint64(err->data.size());
    return qint64(src->next_input_byte - begin);
}

// Warnings that mean pixel data is missing or wrong; the library goes on and fills in (grey
// for a file that ends early), which must not pass for an intact picture. Other warnings (an
// unknown JFIF revision, a bad ICC marker, stray bytes before the end marker) leave the
// pixels whole.
bool meansDamage(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION: return true;
    default: return false;
    }
}

void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0)
        return; // trace output
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    ++err->pub.num_warnings;
    if (err->damagedAt < 0 && meansDamage(err->pub.msg_code))
        err->damagedAt = err->pub.msg_code == JWRN_JPEG_EOF ? qint64(err->data.size()) : inputPosition(cinfo);
}

// A decompressor over memory, destroyed on scope exit. Code between setjmp and the end of the
// scope must not own C++ objects with destructors.
struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    Decompressor() {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = onError;
        err.pub.emit_message = onMessage;
        jpeg_create_decompress(&cinfo);
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
};

// Density from the JFIF header in dots per inch; 0 when absent or without units (an aspect
// ratio only). Units 2 are dots per centimetre, and the unit is kept for writing back.
void densityOf(const jpeg_decompress_struct& c, double& x, double& y, ResolutionUnit* unit = nullptr) {
    if (!c.saw_JFIF_marker || c.X_density == 0 || c.Y_density == 0 || c.density_unit == 0)
        return;
    const double k = c.density_unit == 2 ? 2.54 : 1.0;
    x = c.X_density * k;
    y = c.Y_density * k;
    if (unit)
        *unit = c.density_unit == 2 ? ResolutionUnit::Centimetre : ResolutionUnit::Inch;
}

QString errorText(const ErrorManager& e) {
    return QStringLiteral("not a valid JPEG file (%1)").arg(QString::fromLatin1(e.message));
}

// Decodes output rows [first, last) of an already configured decompressor into bmp. Rows the
// stream does not give (it ends or breaks off) are filled with zero and the damage noted.
void decodeRows(Decompressor& d, Bitmap& bmp, int first, int last, bool invertCmyk) {
    ImageView v = bmp.view();
    const std::size_t rowBytes = std::size_t(bmp.width()) * std::size_t(bitsPerPixel(bmp.format()) / 8);
    auto fillFrom = [&](int y) {
        if (y < last && d.err.damagedAt < 0)
            d.err.damagedAt = qint64(d.err.data.size());
        for (; y < last; ++y)
            std::memset(v.row(y), 0, rowBytes);
    };
    if (first > 0 && int(jpeg_skip_scanlines(&d.cinfo, JDIMENSION(first))) != first)
        return fillFrom(first);
    while (int(d.cinfo.output_scanline) < last) {
        JSAMPROW rows[8];
        int n = 0;
        for (; n < 8 && int(d.cinfo.output_scanline) + n < last; ++n)
            rows[n] = v.row(int(d.cinfo.output_scanline) + n);
        const JDIMENSION got = jpeg_read_scanlines(&d.cinfo, rows, JDIMENSION(n));
        if (got == 0)
            break;
        if (invertCmyk)
            for (JDIMENSION r = 0; r < got; ++r)
                for (int x = 0; x < bmp.width() * 4; ++x)
                    rows[r][x] = JSAMPLE(255 - rows[r][x]);
    }
    fillFrom(std::max(first, int(d.cinfo.output_scanline)));
}

// Prepares a decompressor over data for decoding with the given scale; false on error.
bool start(Decompressor& d, ByteSpan data, int denom, PixelFormat& format, bool& invertCmyk) {
    d.err.data = data;
    jpeg_mem_src(&d.cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = unsigned(denom);
    invertCmyk = false;
    if (d.cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        d.cinfo.out_color_space = JCS_GRAYSCALE;
        format = PixelFormat::Gray8;
    } else if (d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK) {
        d.cinfo.out_color_space = JCS_CMYK;
        format = PixelFormat::Cmyk32;
        invertCmyk = d.cinfo.saw_Adobe_marker; // Adobe writes inverted CMYK
    } else {
        d.cinfo.out_color_space = JCS_EXT_RGB;
        format = PixelFormat::Rgb24;
    }
    jpeg_start_decompress(&d.cinfo);
    return true;
}

// Rows [from, last) of bmp set to zero: the part of a picture a damaged stream did not give.
void fillRows(Bitmap& bmp, int from, int last) {
    const std::size_t rowBytes = std::size_t(bmp.width()) * std::size_t(bitsPerPixel(bmp.format()) / 8);
    for (int y = std::max(0, from); y < last; ++y)
        std::memset(bmp.row(y), 0, rowBytes);
}

struct BandResult {
    bool ok = false;       // false: the stream could not be started at all
    qint64 damagedAt = -1; // >= 0: rows from the damage on are filled
};

// Decodes rows [first, last) of the output in a decompressor of its own (for banded decoding on
// several threads).
BandResult decodeBand(ByteSpan data, int denom, Bitmap& bmp, int first, int last) {
    Decompressor d;
    PixelFormat format;
    bool invert = false;
    volatile bool decoding = false;
    if (setjmp(d.err.jump)) {
        if (!decoding)
            return {};
        fillRows(bmp, std::max(first, int(d.cinfo.output_scanline)), last);
        return {true, d.err.damagedAt >= 0 ? d.err.damagedAt : inputPosition(j_common_ptr(&d.cinfo))};
    }
    start(d, data, denom, format, invert);
    if (int(d.cinfo.output_width) != bmp.width() || format != bmp.format())
        return {};
    decoding = true;
    decodeRows(d, bmp, first, last, invert);
    jpeg_abort_decompress(&d.cinfo);
    return {true, d.err.damagedAt};
}

QByteArray iccOf(jpeg_decompress_struct& c) {
    JOCTET* icc = nullptr;
    unsigned len = 0;
    QByteArray out;
    if (jpeg_read_icc_profile(&c, &icc, &len) && icc) {
        out = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(len));
        free(icc);
    }
    return out;
}
} // namespace

const CodecInfo& JpegCodec::info() const {
    static const CodecInfo i{QStringLiteral("jpeg"), QStringLiteral("JPEG"),
                             {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("jfif")},
                             true, true, false, true, false};
    return i;
}

bool JpegCodec::sniff(ByteSpan h) const { return h.size() >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF; }

IoResult<ImageHeader> JpegCodec::readHeader(ByteSpan data) const {
    Decompressor d;
    if (setjmp(d.err.jump))
        return IoResult<ImageHeader>::failure(errorText(d.err));
    jpeg_mem_src(&d.cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    ImageHeader h;
    h.size = QSize(int(d.cinfo.image_width), int(d.cinfo.image_height));
    h.samplesPerPixel = d.cinfo.num_components;
    h.bitsPerSample = d.cinfo.data_precision;
    densityOf(d.cinfo, h.dpiX, h.dpiY);
    return h;
}

IoResult<DecodedImage> JpegCodec::read(ByteSpan data, const LoadOptions& options) const {
    using R = IoResult<DecodedImage>;
    if (options.page != 0)
        return R::failure(QStringLiteral("page %1 does not exist; the file has 1 page").arg(options.page + 1));
    int denom = options.scaleDenominator;
    if (denom != 2 && denom != 4 && denom != 8)
        denom = 1;
    DecodedImage img;
    Decompressor d;
    d.cinfo.mem->max_memory_to_use = 0;
    jpeg_save_markers(&d.cinfo, JPEG_APP0 + 2, 0xFFFF); // ICC
    PixelFormat format = PixelFormat::Rgb24;
    bool invert = false;
    bool parallel = false;
    volatile bool decoding = false;
    d.err.data = data;
    if (setjmp(d.err.jump)) {
        if (!decoding)
            return R::failure(errorText(d.err));
        // A fatal error inside the pixel data: keep the rows decoded so far.
        fillRows(img.bitmap, int(d.cinfo.output_scanline), img.bitmap.height());
        img.damage = damageAt(d.err.damagedAt >= 0 ? d.err.damagedAt : inputPosition(j_common_ptr(&d.cinfo)));
        return img;
    }
    jpeg_mem_src(&d.cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    if (const QString tooLarge = checkImageSize(d.cinfo.image_width, d.cinfo.image_height); !tooLarge.isEmpty())
        return R::failure(tooLarge);
    // A compressed stream can expand at most about 1:2000 (all-zero blocks); refuse a header that
    // promises far more pixels than the data could hold before allocating for it.
    if (double(d.cinfo.image_width) * d.cinfo.image_height > double(data.size()) * 4096.0 + 1e6)
        return R::failure(QStringLiteral("the file is too small for the %1 x %2 pixels it declares")
                              .arg(d.cinfo.image_width)
                              .arg(d.cinfo.image_height));
    img.originalSize = QSize(int(d.cinfo.image_width), int(d.cinfo.image_height));
    img.samplesPerPixel = d.cinfo.num_components;
    img.bitsPerSample = d.cinfo.data_precision;
    densityOf(d.cinfo, img.dpiX, img.dpiY, &img.resolutionUnit);
    img.metadata.icc = iccOf(d.cinfo);
    jpeg_abort_decompress(&d.cinfo);
    start(d, data, denom, format, invert);
    // Every sample is written by the decoder (rows a damaged stream leaves out are filled below).
    img.bitmap = decodeTarget(int(d.cinfo.output_width), int(d.cinfo.output_height), format);
    if (img.bitmap.isNull())
        return R::failure(QStringLiteral("not enough memory for the image"));
    img.scaleDenominator = denom;
    // Large baseline files: the lower band is decoded by a second decompressor that skips the
    // upper band (entropy decoding only) while this thread decodes the upper band in full.
    parallel = !d.cinfo.progressive_mode && QThread::idealThreadCount() > 1 &&
               std::int64_t(d.cinfo.output_width) * d.cinfo.output_height >= 4'000'000;
    if (!parallel) {
        decoding = true;
        decodeRows(d, img.bitmap, 0, int(d.cinfo.output_height), invert);
        if (d.err.damagedAt >= 0)
            img.damage = damageAt(d.err.damagedAt);
        // Every row is read; what follows the pixels (a missing end marker) does not matter.
        jpeg_abort_decompress(&d.cinfo);
        return img;
    }
    // Every decoder but the first entropy-decodes the rows above its band to get there, so the
    // bands grow smaller downward: with e the entropy decoding's part of a full decode, decoder i
    // finishing at the same time T as the others means a(i+1) = T + (1 - e) a(i) for the band
    // starts a. e is about 0.4 with full-resolution chroma and about 0.33 with subsampled chroma
    // (measured on 24 MP photos at q90). Past four decoders a band gains little.
    const bool fullChroma = d.cinfo.max_h_samp_factor == 1 && d.cinfo.max_v_samp_factor == 1;
    const double e = fullChroma ? 0.4 : 0.33;
    // KESTROVA_JPEG_DECODERS sets the number for tests of the band joins.
    const int forced = qEnvironmentVariableIntValue("KESTROVA_JPEG_DECODERS");
    const int decoders = std::clamp(forced > 0 ? forced : QThread::idealThreadCount(), 2, 4);
    std::vector<double> ends{1.0};
    for (int i = 1; i < decoders; ++i)
        ends.push_back(1.0 + (1.0 - e) * ends.back());
    std::vector<double> shares;
    for (double a : ends)
        shares.push_back(a / ends.back());
    jpeg_abort_decompress(&d.cinfo);
    return decodeParallel(data, denom, shares, img);
}

IoResult<DecodedImage> JpegCodec::decodeParallel(ByteSpan data, int denom, const std::vector<double>& bandEnds,
                                                 DecodedImage& img) {
    const int h = img.bitmap.height();
    Bitmap& bmp = img.bitmap;
    std::vector<int> rows{0};
    for (double end : bandEnds)
        rows.push_back(std::clamp(int(h * end), rows.back(), h));
    rows.back() = h;
    std::vector<std::future<BandResult>> lower;
    for (size_t b = 1; b + 1 < rows.size(); ++b)
        lower.push_back(std::async(std::launch::async,
                                   [&, first = rows[b], last = rows[b + 1]] { return decodeBand(data, denom, bmp, first, last); }));
    std::vector<BandResult> results{decodeBand(data, denom, bmp, rows[0], rows[1])};
    for (auto& f : lower)
        results.push_back(f.get());
    qint64 damaged = -1;
    for (const BandResult& r : results) {
        if (!r.ok)
            return IoResult<DecodedImage>::failure(QStringLiteral("not a valid JPEG file (damaged data)"));
        // Every decoder reads the stream from its start; the earliest sign of damage is where it begins.
        if (r.damagedAt >= 0 && (damaged < 0 || r.damagedAt < damaged))
            damaged = r.damagedAt;
    }
    if (damaged >= 0)
        img.damage = damageAt(damaged);
    return img;
}

namespace {
struct Compressor {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    unsigned char* initial = nullptr; // our first buffer; the library frees only those it grows into
    Compressor() {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = onError;
        err.pub.emit_message = onMessage;
        jpeg_create_compress(&cinfo);
    }
    ~Compressor() {
        jpeg_destroy_compress(&cinfo);
        if (buffer != initial)
            free(initial);
        free(buffer);
    }
};
} // namespace

namespace {

// Rows [y0, y0 + rows) of the picture as one complete JPEG stream. With restartEveryRow, a restart
// marker follows every MCU row, so that bands encoded apart can be joined into one stream.
IoResult<QByteArray> encodeRows(const DecodedImage& image, const FormatParams& params, int y0, int rows,
                                bool restartEveryRow) {
    using R = IoResult<QByteArray>;
    const Bitmap& bmp = image.bitmap;
    const bool gray = bmp.format() == PixelFormat::Gray8 || bmp.format() == PixelFormat::Bw1;
    const bool direct = bmp.format() == PixelFormat::Rgb24 || bmp.format() == PixelFormat::Gray8;
    const QString sub = params.choiceValue(QStringLiteral("jpeg.subsampling"));
    std::vector<std::uint8_t> rowBuffer(direct ? 0 : std::size_t(bmp.width()) * 3);
    Compressor c;
    if (setjmp(c.err.jump))
        return R::failure(QStringLiteral("JPEG encoder failed (%1)").arg(QString::fromLatin1(c.err.message)));
    // Start from a buffer that usually holds the whole file (pages are only touched as written),
    // rather than the library's 4 KB doubled a dozen times with a copy each time.
    const std::size_t guess = std::size_t(bmp.width()) * std::size_t(rows) / 2 + 65536;
    c.initial = static_cast<unsigned char*>(malloc(guess));
    if (c.initial) {
        c.buffer = c.initial;
        c.size = guess;
    }
    jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
    c.cinfo.image_width = JDIMENSION(bmp.width());
    c.cinfo.image_height = JDIMENSION(rows);
    c.cinfo.input_components = gray ? 1 : 3;
    c.cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_RGB;
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, params.intValue(QStringLiteral("jpeg.quality")), TRUE);
    c.cinfo.optimize_coding = params.boolValue(QStringLiteral("jpeg.optimize")) ? TRUE : FALSE;
    if (params.boolValue(QStringLiteral("jpeg.progressive")))
        jpeg_simple_progression(&c.cinfo);
    if (!gray) {
        const int h = (sub == u"4:2:0" || sub == u"4:2:2") ? 2 : 1;
        const int v = (sub == u"4:2:0" || sub == u"4:4:0") ? 2 : 1;
        c.cinfo.comp_info[0].h_samp_factor = h;
        c.cinfo.comp_info[0].v_samp_factor = v;
    }
    if (restartEveryRow)
        c.cinfo.restart_in_rows = 1;
    if (image.dpiX > 0 && image.dpiY > 0) {
        // In the picture's own unit; at least 1, as 0 would mean "no resolution".
        const ResolutionUnit unit = image.resolutionUnit;
        c.cinfo.write_JFIF_header = TRUE;
        c.cinfo.density_unit = unit == ResolutionUnit::Centimetre ? 2 : 1;
        c.cinfo.X_density = UINT16(std::clamp(std::round(resolutionInUnit(image.dpiX, unit)), 1.0, 65535.0));
        c.cinfo.Y_density = UINT16(std::clamp(std::round(resolutionInUnit(image.dpiY, unit)), 1.0, 65535.0));
    }
    jpeg_start_compress(&c.cinfo, TRUE);
    if (!image.metadata.icc.isEmpty())
        jpeg_write_icc_profile(&c.cinfo, reinterpret_cast<const JOCTET*>(image.metadata.icc.constData()),
                               unsigned(image.metadata.icc.size()));
    while (c.cinfo.next_scanline < c.cinfo.image_height) {
        const int y = y0 + int(c.cinfo.next_scanline);
        JSAMPROW row;
        if (direct) {
            row = const_cast<JSAMPROW>(bmp.constRow(y));
        } else {
            if (gray)
                rowToGray(bmp, y, rowBuffer.data());
            else
                rowToRgb(bmp, y, rowBuffer.data());
            row = rowBuffer.data();
        }
        jpeg_write_scanlines(&c.cinfo, &row, 1);
    }
    jpeg_finish_compress(&c.cinfo);
    return QByteArray(reinterpret_cast<const char*>(c.buffer), qsizetype(c.size));
}

} // namespace

IoResult<QByteArray> JpegCodec::write(const DecodedImage& image, const FormatParams& params) const {
    using R = IoResult<QByteArray>;
    const Bitmap& bmp = image.bitmap;
    if (bmp.isNull())
        return R::failure(QStringLiteral("there is no image to write"));
    // Large baseline pictures with fixed tables are cut into bands of whole MCU rows, encoded on
    // all cores and joined at restart markers (the decoded picture is the same).
    const bool gray = bmp.format() == PixelFormat::Gray8 || bmp.format() == PixelFormat::Bw1;
    const QString sub = params.choiceValue(QStringLiteral("jpeg.subsampling"));
    const int mcuHeight = !gray && (sub == u"4:2:0" || sub == u"4:4:0") ? 16 : 8;
    const int threads = std::min(4, QThread::idealThreadCount());
    const bool bands = threads > 1 && !params.boolValue(QStringLiteral("jpeg.progressive")) &&
                       !params.boolValue(QStringLiteral("jpeg.optimize")) &&
                       std::int64_t(bmp.width()) * bmp.height() >= 2'000'000 && bmp.height() >= 4 * mcuHeight;
    if (!bands)
        return encodeRows(image, params, 0, bmp.height(), false);
    const int mcuRows = (bmp.height() + mcuHeight - 1) / mcuHeight;
    std::vector<int> firstRow; // in MCU rows
    for (int b = 0; b < threads; ++b)
        firstRow.push_back(mcuRows * b / threads);
    firstRow.push_back(mcuRows);
    std::vector<std::future<IoResult<QByteArray>>> work;
    for (int b = 1; b < threads; ++b)
        work.push_back(std::async(std::launch::async, [&, b] {
            const int y0 = firstRow[std::size_t(b)] * mcuHeight;
            const int y1 = std::min(bmp.height(), firstRow[std::size_t(b) + 1] * mcuHeight);
            return encodeRows(image, params, y0, y1 - y0, true);
        }));
    std::vector<QByteArray> parts;
    IoResult<QByteArray> first = encodeRows(image, params, 0, firstRow[1] * mcuHeight, true);
    QString problem = first.ok() ? QString() : first.error();
    parts.push_back(first.ok() ? first.value() : QByteArray());
    for (auto& w : work) {
        IoResult<QByteArray> part = w.get();
        if (!part.ok() && problem.isEmpty())
            problem = part.error();
        parts.push_back(part.ok() ? part.value() : QByteArray());
    }
    if (!problem.isEmpty())
        return R::failure(problem);
    std::vector<int> bandRows(firstRow.size() - 1);
    for (std::size_t b = 0; b + 1 < firstRow.size(); ++b)
        bandRows[b] = firstRow[b + 1] - firstRow[b];
    QByteArray joined = joinJpegBands(parts, bandRows, bmp.height());
    if (joined.isEmpty()) // not expected: fall back to one encoder
        return encodeRows(image, params, 0, bmp.height(), false);
    return joined;
}

} // namespace kestrova
