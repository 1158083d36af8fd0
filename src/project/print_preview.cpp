/*
 * Shows the active variant, merged to one image, in a print preview on the window's printer.
 * printPlacement converts picture pixels to device pixels at the document's DPI, shrinks the
 * result to fit the printable area and centres it. The paint handler draws the captured picture
 * there whenever the preview asks for pages.
 */
#include "project/print_preview.h"

#include "services/translation/translator.h"
#include "services/editor_window.h"
#include "engine/document/document.h"
#include "widgets/variant_view.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

namespace kestrova {

QRect printPlacement(QSize picture, double dpi, const QRect& page, double deviceDpi) {
    if (picture.isEmpty() || page.isEmpty())
        return {};
    // A DPI of 0 or less is treated as 96. For a 600 x 400 picture at 300 DPI on a 600 DPI device,
    // perPixel is 2, giving 1200 x 800.
    const double perPixel = deviceDpi / (dpi > 0 ? dpi : 96.0);
    double w = picture.width() * perPixel, h = picture.height() * perPixel;
    // The shrink factor is capped at 1, so a picture is never enlarged beyond its printed size.
    const double shrink = std::min({1.0, page.width() / w, page.height() / h});
    w *= shrink;
    h *= shrink;
    // Rounded half up and kept at least 1 device pixel, so a tiny picture still gets a rect.
    const int iw = std::max(1, int(w + 0.5)), ih = std::max(1, int(h + 0.5));
    return {page.left() + (page.width() - iw) / 2, page.top() + (page.height() - ih) / 2, iw, ih};
}

void ActionPrinterPreviewExecute(EditorWindow& window) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    const Document& doc = view->document();
    // The picture is merged once here, and each repaint of the preview draws this same image.
    const QImage picture = doc.mergeAll(false).toQImage();
    if (picture.isNull())
        return;
    const double dpi = doc.settings().dpiX;
    QPrintPreviewDialog dialog(&window.printer(), &window);
    dialog.setObjectName("PrintPreviewDialog");
    dialog.setWindowTitle(TranslateString("Printer Preview"));
    // A page large enough to judge the picture on.
    dialog.resize(window.size() * 0.8);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* printer) {
        QPainter p(printer);
        const QRect page = p.viewport();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(printPlacement(picture.size(), dpi, page, printer->resolution()), picture);
    });
    dialog.exec();
}

} // namespace kestrova
