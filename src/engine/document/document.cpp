/*
 * Builds documents three ways and answers canvas questions from layer 0. createBlank fills a new
 * Bitmap and hands it to fromBitmap, which wraps it in one locked raster layer and makes that
 * layer current. duplicate copies every layer with a fresh identity, then carries over the
 * selection by index and the current index, with settings and metadata. canvasSize and background
 * both read only the bottom layer.
 */
#include "engine/document/document.h"

#include "engine/document/raster_layer.h"

#include <cmath>

namespace kestrova {

// The undo store is built with a reference to this document, so it exists from the start and is
// never null.
Document::Document() : m_undo(std::make_unique<UndoStore>(*this)) {}

Document::~Document() = default;

std::unique_ptr<Document> Document::createBlank(int width, int height, PixelFormat format, BlankBody body,
                                                const QColor& customColour, double dpi) {
    Bitmap bitmap(width, height, format);
    // A null bitmap means the size or format was refused; the caller gets nullptr instead of a
    // document.
    if (bitmap.isNull())
        return nullptr;
    switch (body) {
    case BlankBody::Transparent:
        // The colour channels are set to white first, then ensureAlpha(0) is asked for an alpha
        // plane with the value 0.
        bitmap.fill(Qt::white);
        bitmap.ensureAlpha(0);
        break;
    case BlankBody::White: bitmap.fill(Qt::white); break;
    case BlankBody::CustomColour: bitmap.fill(customColour); break;
    }
    return fromBitmap(std::move(bitmap), dpi);
}

std::unique_ptr<Document> Document::fromBitmap(Bitmap bitmap, double dpi) {
    auto doc = std::make_unique<Document>();
    auto layer = std::make_unique<RasterLayer>(std::move(bitmap));
    // The background starts locked.
    layer->properties().locked = true;
    doc->m_layers.append(std::move(layer));
    doc->m_layers.setCurrentIndex(0);
    doc->m_settings.dpiX = doc->m_settings.dpiY = dpi;
    return doc;
}

std::unique_ptr<Document> Document::duplicate() const {
    auto doc = std::make_unique<Document>();
    for (int i = 0; i < m_layers.count(); ++i) {
        doc->m_layers.append(m_layers.at(i).duplicate());
        // Identities are new in the copy, so selection is carried over by index; index i exists
        // because the layer was appended just before.
        doc->m_layers.setSelected(i, m_layers.isSelected(i));
    }
    // A source without a current layer gives −1, which setCurrentIndex turns into "none".
    doc->m_layers.setCurrentIndex(m_layers.currentIndex());
    doc->m_settings = m_settings;
    doc->m_metadata = m_metadata;
    return doc;
}

QSize Document::canvasSize() const {
    if (m_layers.isEmpty())
        return {};
    const LayerProperties& p = m_layers.at(0).properties();
    // The box is in doubles; lround rounds halves away from zero, so a width of 799.5 gives 800.
    return {int(std::lround(p.width)), int(std::lround(p.height))};
}

RasterLayer* Document::background() {
    // Null when the stack is empty or layer 0 is not an image layer.
    return m_layers.isEmpty() || m_layers.at(0).kind() != LayerKind::Image ? nullptr
                                                                            : &static_cast<RasterLayer&>(m_layers.at(0));
}

const RasterLayer* Document::background() const {
    // Reuses the non-const version, which only reads.
    return const_cast<Document*>(this)->background();
}

} // namespace kestrova
