/*
 * Clipboard commands that work on the active variant view's current layer. Copy and Cut turn that
 * layer into a QImage through currentLayerImage and put it on the system clipboard; Paste reads an
 * image from the clipboard and adds it as a new raster layer. Each command returns early when
 * there is no view and ends by refreshing the window's buttons. Cut and Paste push an undo step
 * before they change the document, then mark it modified and redraw the view.
 */
#include "project/clipboard_commands.h"

#include "services/translation/translator.h"
#include "services/editor_window.h"
#include "engine/document/commands/layer_stack_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/pixels/convert.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace kestrova {

namespace {

// The current layer as a picture (vector and text layers drawn at their size).
QImage currentLayerImage(const Document& doc) {
    // A negative index means there is no current layer; the result is a null image, which callers
    // treat as nothing to copy.
    const int index = doc.layers().currentIndex();
    if (index < 0)
        return {};
    const Layer& layer = doc.layers().at(index);
    std::unique_ptr<RasterLayer> rasterized;
    const auto* raster = dynamic_cast<const RasterLayer*>(&layer);
    // A layer that is not raster is converted into a temporary raster copy owned by rasterized,
    // which lives until its bitmap has been turned into a QImage.
    if (!raster) {
        rasterized = RasterLayer::rasterize(layer);
        raster = rasterized.get();
    }
    return raster ? raster->bitmap().toQImage() : QImage();
}

} // namespace

void ActionCopyExecute(EditorWindow& window) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    const QImage image = currentLayerImage(view->document());
    if (!image.isNull())
        QApplication::clipboard()->setImage(image);
    window.UpdateButtonStatus();
}

void ActionCutExecute(EditorWindow& window) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    Document& doc = view->document();
    // Cut needs a raster layer it can edit; for other layer kinds it returns before touching the
    // clipboard, while Copy would still succeed.
    auto* layer = dynamic_cast<RasterLayer*>(doc.layers().current());
    const QImage image = currentLayerImage(doc);
    if (image.isNull() || !layer)
        return;
    QApplication::clipboard()->setImage(image);
    // The cut area becomes transparent.
    doc.undoStore().push(std::make_unique<LayerStackCommand>(TranslateString("Cut"), doc));
    Bitmap& bitmap = layer->bitmap();
    bitmap.ensureAlpha(0);
    // Every alpha value of the whole layer is set to 0: the colour data stays, but every pixel
    // becomes transparent.
    PlaneView alpha = bitmap.alphaView();
    for (int y = 0; y < alpha.height; ++y)
        std::fill(alpha.row(y), alpha.row(y) + alpha.width, std::uint8_t(0));
    doc.setModified(true);
    view->documentChanged();
    window.UpdatePageCaptionAndHint(-1);
    window.UpdateButtonStatus();
}

void ActionPasteExecute(EditorWindow& window) {
    VariantView* view = window.ActiveImageEnView();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!view || !mime || !mime->hasImage())
        return;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    Bitmap bitmap = Bitmap::fromQImage(image);
    if (bitmap.isNull())
        return;
    Document& doc = view->document();
    doc.undoStore().push(std::make_unique<LayerStackCommand>(TranslateString("Paste"), doc));
    // Pasted layers take the working pixel format (the background's).
    if (const RasterLayer* background = doc.background();
        background && background->bitmap().format() != bitmap.format())
        bitmap = convertPixelFormat(bitmap, background->bitmap().format());
    auto layer = std::make_unique<RasterLayer>(std::move(bitmap));
    // Only the pasted layer ends up selected and current, so later commands act on it.
    doc.layers().deselectAll();
    Layer& added = doc.layers().append(std::move(layer));
    const int index = doc.layers().indexOf(added.id());
    doc.layers().setSelected(index, true);
    doc.layers().setCurrentIndex(index);
    doc.setModified(true);
    view->documentChanged();
    window.UpdatePageCaptionAndHint(-1);
    window.UpdateButtonStatus();
}

void installClipboardCommands(EditorWindow& window) {
    window.connectAction("ActionCopy", [&window] { ActionCopyExecute(window); });
    window.connectAction("ActionCut", [&window] { ActionCutExecute(window); });
    window.connectAction("ActionPaste", [&window] { ActionPasteExecute(window); });
    // Clipboard contents can change from other programs, so button states are recomputed on every
    // change; using the window as context ends the connection when the window is destroyed.
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, &window,
                     [&window] { window.UpdateButtonStatus(); });
}

} // namespace kestrova
