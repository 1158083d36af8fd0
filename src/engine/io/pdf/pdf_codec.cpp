#include "engine/io/pdf/pdf_codec.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <cstring>

namespace kestrova {

const CodecInfo& PdfCodec::info() const {
    static const CodecInfo i{QStringLiteral("pdf"), QStringLiteral("Adobe PDF"), {QStringLiteral("pdf")}, true, true, true, false, false};
    return i;
}

bool PdfCodec::sniff(ByteSpan h) const { return h.size() >= 5 && std::memcmp(h.data(), "%PDF-", 5) == 0; }

IoResult<ImageHeader> PdfCodec::readHeader(ByteSpan data) const {
    // Page objects are "/Type /Page" (not "/Pages"); enough for files without object streams.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    const int pages = int(QString::fromLatin1(bytes).count(page));
    ImageHeader h;
    h.pageCount = std::max(1, pages);
    return h;
}

IoResult<DecodedImage> PdfCodec::read(ByteSpan, const LoadOptions&) const {
    return IoResult<DecodedImage>::failure(QStringLiteral("PDF files can be written but not opened here (no PDF renderer is installed)"));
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
    const double dpiX = image.dpiX > 0 ? image.dpiX : 72.0, dpiY = image.dpiY > 0 ? image.dpiY : 72.0;
    const QString size = params.choiceValue(QStringLiteral("pdf.pageSize"));
    const double margin = params.realValue(QStringLiteral("pdf.margin"));
    const QSizeF pictureMm(bmp.width() * 25.4 / dpiX, bmp.height() * 25.4 / dpiY);
    QPageSize pageSize;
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
    const bool landscape = o == u"Landscape" || (o == u"Auto" && size != u"Image" && bmp.width() > bmp.height());
    writer.setPageLayout(QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter));
    writer.setResolution(300);
    QPainter painter;
    if (!painter.begin(&writer))
        return IoResult<QByteArray>::failure(QStringLiteral("PDF writer failed to start"));
    // Fit the picture into the printable area at its own resolution, never enlarged.
    const QRect area = painter.viewport();
    QSizeF target(pictureMm.width() / 25.4 * 300, pictureMm.height() / 25.4 * 300);
    if (target.width() > area.width() || target.height() > area.height())
        target.scale(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(0, 0), target), picture);
    painter.end();
    return out;
}

} // namespace kestrova
