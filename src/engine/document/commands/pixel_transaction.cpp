/*
 * Wraps a pixel edit of one image layer. The constructor keeps the layer's bitmap as it is, and
 * callers write through bitmap(). Then either commit turns the difference into a
 * LayerPixelsCommand pushed to the undo store, or rollback puts the kept bitmap back; the
 * destructor also runs rollback. Either call ends the transaction, and later calls do nothing.
 */
#include "engine/document/commands/pixel_transaction.h"

#include "engine/document/commands/layer_pixels_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"

namespace kestrova {

namespace {
RasterLayer* imageLayer(Document& document, LayerId id) {
    Layer* layer = document.layers().byId(id);
    return layer && layer->kind() == LayerKind::Image ? static_cast<RasterLayer*>(layer) : nullptr;
}
} // namespace

PixelTransaction::PixelTransaction(Document& document, LayerId layer, QString caption)
    : m_document(document), m_layer(layer), m_caption(std::move(caption)) {
    if (RasterLayer* l = imageLayer(document, layer)) {
        m_before = l->bitmap();
        // A null bitmap leaves the transaction invalid, so neither commit nor rollback touches the
        // layer.
        m_valid = !m_before.isNull();
    }
}

PixelTransaction::~PixelTransaction() {
    if (!m_done)
        rollback();
}

Bitmap& PixelTransaction::bitmap() {
    static Bitmap none;
    RasterLayer* l = m_valid ? imageLayer(m_document, m_layer) : nullptr;
    if (!l) {
        // The fallback is reset on each call, so writes a caller made to it earlier do not carry
        // over.
        none = Bitmap();
        return none;
    }
    return l->bitmap();
}

bool PixelTransaction::commit(const QRect& hint) {
    if (m_done || !m_valid)
        return false;
    // Marked done before the checks, so a failed commit does not trigger a rollback from the
    // destructor either.
    m_done = true;
    RasterLayer* l = imageLayer(m_document, m_layer);
    if (!l)
        return false;
    auto cmd = LayerPixelsCommand::fromChange(m_caption, *l, m_before, hint);
    // The reference is dropped once the command holds its compressed copy.
    m_before = Bitmap();
    if (!cmd)
        return false;
    m_document.undoStore().push(std::move(cmd));
    m_document.setModified(true);
    return true;
}

void PixelTransaction::rollback() {
    if (m_done)
        return;
    m_done = true;
    if (RasterLayer* l = m_valid ? imageLayer(m_document, m_layer) : nullptr)
        l->setBitmap(m_before);
    m_before = Bitmap();
}

} // namespace kestrova
