/*
 * Recognises, opens, rasterises and writes PDF files with Poppler for reading and Qt's PDF writer
 * for output. Opening checks the header and size, loads the document, and rejects locked or
 * page-less files. Poppler's error callback is routed into a per-thread string so failure messages
 * can name Poppler's reason. Reading renders the chosen page in horizontal bands twice, once on
 * white and once on black paper, and foldBand turns each pair into RGB plus alpha. Writing draws
 * the bitmap onto one page whose size, orientation and margin come from the format parameters.
 */
#include "engine/io/pdf/pdf_codec.h"

#include "engine/io/decode_target.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace kestrova {

const CodecInfo& PdfCodec::info() const {
    static const CodecInfo i{QStringLiteral("pdf"), QStringLiteral("Adobe PDF"), {QStringLiteral("pdf")}, true, true, true, false, false};
    return i;
}

// Unlike openPdf, which accepts the marker anywhere in the first 1024 bytes, sniffing requires it
// at byte 0.
bool PdfCodec::sniff(ByteSpan h) const { return h.size() >= 5 && std::memcmp(h.data(), "%PDF-", 5) == 0; }

namespace {
using R = IoResult<DecodedImage>;

// Poppler reports problems through one process-wide callback; keep the last message of this
// thread so a failure can say what went wrong instead of printing to the terminal.
thread_local QString t_lastError;

void noteError(const std::string& message, void*) {
    // The 7 characters removed below are the length of the "error: " prefix.
    t_lastError = QString::fromStdString(message).trimmed();
    if (t_lastError.startsWith(QLatin1String("error: ")))
        t_lastError.remove(0, 7);
}

void routePopplerMessages() {
    // A function-local static is initialised once per process, so the callback is installed a
    // single time however many threads open PDFs.
    static const bool routed = [] {
        poppler::set_debug_error_function(noteError, nullptr);
        return true;
    }();
    (void)routed;
}

QString withLastError(const QString& reason) {
    // For a reason "not a valid PDF file" and a stored message X this gives "not a valid PDF file
    // (X)"; with nothing stored, the reason alone.
    return t_lastError.isEmpty() ? reason : QStringLiteral("%1 (%2)").arg(reason, t_lastError);
}

struct OpenedPdf {
    std::unique_ptr<poppler::document> document;
    QString error;
};

OpenedPdf openPdf(ByteSpan data) {
    routePopplerMessages();
    // Cleared before each load so that a message left by an earlier document on this thread is not
    // attached to this one.
    t_lastError.clear();
    OpenedPdf pdf;
    // The header may follow a little leading junk, as readers have always allowed.
    const std::string_view head(reinterpret_cast<const char*>(data.data()), std::min<std::size_t>(data.size(), 1024));
    if (head.find("%PDF-") == std::string_view::npos) {
        pdf.error = QStringLiteral("not a PDF file");
        return pdf;
    }
    // Poppler's raw-data loader takes an int length, so larger inputs are refused before the
    // narrowing cast.
    if (data.size() > std::size_t(std::numeric_limits<int>::max())) {
        pdf.error = QStringLiteral("the PDF file is too large to open (2 GB at most)");
        return pdf;
    }
    pdf.document.reset(poppler::document::load_from_raw_data(reinterpret_cast<const char*>(data.data()), int(data.size())));
    // Checked in this order: failed load, then password lock, then zero pages; only the first and
    // last can carry Poppler's message.
    if (!pdf.document)
        pdf.error = withLastError(QStringLiteral("not a valid PDF file"));
    else if (pdf.document->is_locked())
        pdf.error = QStringLiteral("the PDF file is protected by a password and cannot be opened");
    else if (pdf.document->pages() < 1)
        pdf.error = withLastError(QStringLiteral("the PDF file has no pages"));
    return pdf;
}

// Pixel size of page rendered at dpi (the page's own rotation applied), rounded as the renderer
// rounds it. Negative when the page box is unusable.
struct PageSize {
    // The -1 defaults are what an unusable page box returns.
    std::int64_t width = -1, height = -1;
};

PageSize renderedSize(const poppler::page& page, double dpi) {
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    // Page boxes are in points of 1/72 inch. A 595-point-wide box at 150 DPI is 1239.58 pixels,
    // rounded to 1240. abs() accepts boxes given with reversed corners, and the 1e9 limit keeps
    // the later int64 conversion in range.
    double w = std::abs(box.width()) * dpi / 72.0, h = std::abs(box.height()) * dpi / 72.0;
    if (!std::isfinite(w) || !std::isfinite(h) || w > 1e9 || h > 1e9)
        return {};
    const auto o = page.orientation();
    // These two orientations turn the page a quarter turn, so width and height change places.
    if (o == poppler::page::landscape || o == poppler::page::seascape)
        std::swap(w, h);
    return {std::int64_t(w + 0.5), std::int64_t(h + 0.5)};
}

// Pixels in one band of rendering: each band is rendered twice (on white and on black paper),
// so the renderer never holds more than two bands of 32 MB.
constexpr std::int64_t kBandPixels = std::int64_t(8) << 20;

// Folds one band rendered on white and on black paper into bitmap rows y0.. . A sample painted
// with coverage a over paper p reads a*c + (1-a)*p, so white - black = 255 - a.
void foldBand(Bitmap& bitmap, int y0, const poppler::image& onWhite, const poppler::image& onBlack) {
    const int w = bitmap.width();
    for (int r = 0; r < onWhite.height(); ++r) {
        const auto* pw = reinterpret_cast<const std::uint32_t*>(onWhite.const_data() + std::ptrdiff_t(r) * onWhite.bytes_per_row());
        const auto* pb = reinterpret_cast<const std::uint32_t*>(onBlack.const_data() + std::ptrdiff_t(r) * onBlack.bytes_per_row());
        // Bitmap rows hold 3 bytes per pixel, R, G, B; Poppler's rows are 32-bit ARGB words read
        // through bytes_per_row.
        std::uint8_t* d = bitmap.row(y0 + r);
        std::uint8_t* alpha = bitmap.hasAlpha() ? bitmap.alphaView().row(y0 + r) : nullptr;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t cw = pw[x], cb = pb[x]; // 0xAARRGGBB
            const int rw = (cw >> 16) & 0xff, gw = (cw >> 8) & 0xff, bw = cw & 0xff;
            const int rb = (cb >> 16) & 0xff, gb = (cb >> 8) & 0xff, bb = cb & 0xff;
            // The largest channel difference gives the coverage. White paper reading 200 and black
            // paper reading 100 differ by 100, so a = 155. The clamp absorbs rounding that would
            // make black read brighter than white.
            const int a = 255 - std::clamp(std::max({rw - rb, gw - gb, bw - bb}), 0, 255);
            if (a == 255) {
                d[3 * x] = std::uint8_t(rw), d[3 * x + 1] = std::uint8_t(gw), d[3 * x + 2] = std::uint8_t(bw);
            } else {
                if (!alpha) {
                    // Alpha is created only at the first non-opaque pixel, filled with 255 for
                    // everything before it, and the row pointer is fetched again after it.
                    bitmap.ensureAlpha(255); // rows before were all opaque
                    d = bitmap.row(y0 + r);
                    alpha = bitmap.alphaView().row(y0 + r);
                }
                // Fully transparent pixels are stored as white.
                if (a == 0) {
                    d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = 255;
                } else {
                    // Over black paper the reading is a*c, so c = black*255/a, rounded. Black
                    // reading 100 with a = 155 gives (25500 + 77) / 155 = 165.
                    d[3 * x] = std::uint8_t(std::min(255, (rb * 255 + a / 2) / a));
                    d[3 * x + 1] = std::uint8_t(std::min(255, (gb * 255 + a / 2) / a));
                    d[3 * x + 2] = std::uint8_t(std::min(255, (bb * 255 + a / 2) / a));
                }
            }
            // Once alpha exists, every later pixel writes it, opaque ones included.
            if (alpha)
                alpha[x] = std::uint8_t(a);
        }
    }
}
} // namespace

IoResult<ImageHeader> PdfCodec::readHeader(ByteSpan data) const {
    const OpenedPdf pdf = openPdf(data);
    if (!pdf.error.isEmpty())
        return IoResult<ImageHeader>::failure(pdf.error);
    ImageHeader h;
    h.pageCount = pdf.document->pages();
    const std::unique_ptr<poppler::page> first(pdf.document->create_page(0));
    if (first) {
        // The header size is the first page at full kRenderDpi. It stays unset if that page cannot
        // be created or either side exceeds Bitmap::kMaxSide.
        const PageSize s = renderedSize(*first, kRenderDpi);
        if (s.width >= 0 && s.width <= Bitmap::kMaxSide && s.height >= 0 && s.height <= Bitmap::kMaxSide)
            h.size = QSize(int(s.width), int(s.height));
    }
    h.dpiX = h.dpiY = kRenderDpi;
    return h;
}

R PdfCodec::read(ByteSpan data, const LoadOptions& options) const {
    const OpenedPdf pdf = openPdf(data);
    if (!pdf.error.isEmpty())
        return R::failure(pdf.error);
    DecodedImage img;
    img.pageCount = pdf.document->pages();
    // options.page counts from 0, while the message counts from 1.
    if (options.page < 0 || options.page >= img.pageCount)
        return R::failure(QStringLiteral("page %1 does not exist; the file has %2 page(s)").arg(options.page + 1).arg(img.pageCount));
    img.pageIndex = options.page;
    const std::unique_ptr<poppler::page> page(pdf.document->create_page(options.page));
    if (!page)
        return R::failure(withLastError(QStringLiteral("page %1 of the PDF file cannot be read").arg(options.page + 1)));
    // Only 2, 4 and 8 reduce the render resolution; any other denominator renders at full
    // resolution.
    int denom = options.scaleDenominator;
    if (denom != 2 && denom != 4 && denom != 8)
        denom = 1;
    const double dpi = kRenderDpi / denom;
    // The full-resolution size is computed separately only to report originalSize when a reduced
    // render is requested.
    const PageSize full = renderedSize(*page, kRenderDpi);
    const PageSize size = renderedSize(*page, dpi);
    if (size.width < 0 || full.width < 0)
        return R::failure(QStringLiteral("page %1 of the PDF file has an unusable page size").arg(options.page + 1));
    if (size.width < 1 || size.height < 1)
        return R::failure(QStringLiteral("page %1 of the PDF file has no area").arg(options.page + 1));
    if (!Bitmap::sizeIsAllowed(size.width, size.height))
        return R::failure(QStringLiteral("page %1 would be %2 x %3 pixels at %4 DPI, larger than allowed")
                              .arg(options.page + 1)
                              .arg(size.width)
                              .arg(size.height)
                              .arg(dpi));
    const int w = int(size.width), h = int(size.height);
    if (Bitmap::sizeIsAllowed(full.width, full.height))
        img.originalSize = QSize(int(full.width), int(full.height));
    img.bitmap = decodeTarget(w, h, PixelFormat::Rgb24);
    if (img.bitmap.isNull())
        return R::failure(QStringLiteral("not enough memory for the image"));
    poppler::page_renderer onWhite, onBlack;
    for (poppler::page_renderer* r : {&onWhite, &onBlack}) {
        r->set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
        r->set_image_format(poppler::image::format_argb32);
    }
    // Both papers are opaque. The difference between the two renders is what reveals transparency,
    // since anything fully painted reads the same on both.
    onWhite.set_paper_color(0xffffffff);
    onBlack.set_paper_color(0xff000000);
    // bandRows is kBandPixels divided by the width, kept between 1 and the page height. A
    // 4096-pixel-wide page gets 2048-row bands of 8,388,608 pixels, 32 MB each at 4 bytes.
    const int bandRows = int(std::clamp<std::int64_t>(kBandPixels / w, 1, h));
    try {
        for (int y0 = 0; y0 < h; y0 += bandRows) {
            const int rows = std::min(bandRows, h - y0);
            // Both renderers draw the same pixel rectangle of the page at the same DPI, so their
            // rows line up one to one in foldBand.
            const poppler::image white = onWhite.render_page(page.get(), dpi, dpi, 0, y0, w, rows);
            const poppler::image black = onBlack.render_page(page.get(), dpi, dpi, 0, y0, w, rows);
            // foldBand assumes 32-bit pixels and exactly w by rows samples, so any band that
            // differs stops the read.
            for (const poppler::image* band : {&white, &black})
                if (!band->is_valid() || band->format() != poppler::image::format_argb32 || band->width() != w ||
                    band->height() != rows)
                    return R::failure(withLastError(QStringLiteral("page %1 of the PDF file could not be rendered").arg(options.page + 1)));
            foldBand(img.bitmap, y0, white, black);
        }
    } catch (const std::bad_alloc&) {
        return R::failure(QStringLiteral("not enough memory for the image"));
    }
    img.dpiX = img.dpiY = dpi;
    img.scaleDenominator = denom;
    img.bitsPerSample = 8;
    // Four samples only when foldBand met at least one pixel that was not fully opaque.
    img.samplesPerPixel = img.bitmap.hasAlpha() ? 4 : 3;
    return img;
}

IoResult<QByteArray> PdfCodec::write(const DecodedImage& image, const FormatParams& params) const {
    const Bitmap& bmp = image.bitmap;
    const QImage picture = bmp.toQImage();
    if (picture.isNull())
        return IoResult<QByteArray>::failure(QStringLiteral("not enough memory for the image"));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Kestrova"));
    // A missing or non-positive resolution is taken as 72 DPI.
    const double dpiX = image.dpiX > 0 ? image.dpiX : 72.0, dpiY = image.dpiY > 0 ? image.dpiY : 72.0;
    const QString size = params.choiceValue(QStringLiteral("pdf.pageSize"));
    const double margin = params.realValue(QStringLiteral("pdf.margin"));
    // Physical picture size: 3000 pixels at 300 DPI is 3000 * 25.4 / 300 = 254 mm.
    const QSizeF pictureMm(bmp.width() * 25.4 / dpiX, bmp.height() * 25.4 / dpiY);
    QPageSize pageSize;
    // An "Image" page is the picture plus the margin on every side.
    if (size == u"Image")
        pageSize = QPageSize(pictureMm + QSizeF(2 * margin, 2 * margin), QPageSize::Millimeter);
    else {
        static const struct { const char* name; QPageSize::PageSizeId id; } sizes[] = {
            {"A4", QPageSize::A4}, {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal},
            {"A3", QPageSize::A3}, {"A5", QPageSize::A5},         {"B5", QPageSize::B5}};
        for (const auto& s : sizes)
            if (size == QLatin1String(s.name))
                pageSize = QPageSize(s.id);
    }
    const QString o = params.choiceValue(QStringLiteral("pdf.orientation"));
    // "Auto" turns the page to landscape only for named paper sizes and only when the picture is
    // wider than tall.
    const bool landscape = o == u"Landscape" || (o == u"Auto" && size != u"Image" && bmp.width() > bmp.height());
    writer.setPageLayout(QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter));
    // At 300 device units per inch, the painter's viewport and the target below share the same
    // units.
    writer.setResolution(300);
    QPainter painter;
    if (!painter.begin(&writer))
        return IoResult<QByteArray>::failure(QStringLiteral("PDF writer failed to start"));
    // Fit the picture into the printable area at its own resolution, never enlarged.
    const QRect area = painter.viewport();
    // The picture's physical size in 300-DPI device units. It is shrunk with aspect kept when it
    // exceeds the printable area, never enlarged.
    QSizeF target(pictureMm.width() / 25.4 * 300, pictureMm.height() / 25.4 * 300);
    if (target.width() > area.width() || target.height() > area.height())
        target.scale(area.size(), Qt::KeepAspectRatio);
    // Drawn from the top-left of the printable area; the viewport already excludes the margins.
    painter.drawImage(QRectF(QPointF(0, 0), target), picture);
    painter.end();
    return out;
}

} // namespace kestrova
