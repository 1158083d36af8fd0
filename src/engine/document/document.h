#pragma once
// Document: one variant of a project. It owns the layer stack (index 0 is the background, whose
// size is the canvas), the variant's settings, the metadata of its source file, the modified
// flag and its undo store (20 steps).
#include "engine/compose/composite_layer.h"
#include "engine/document/layer_stack.h"
#include "engine/document/variant_settings.h"
#include "engine/history/undo_store.h"
#include "engine/pixels/bitmap.h"

#include <QImage>
#include <QRect>

namespace kestrova {

class RasterLayer;

// Body of a blank image: transparent, white, or a custom colour.
enum class BlankBody : std::uint8_t { Transparent = 0, White = 1, CustomColour = 2 };

class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // A document with one background layer of width × height (format pixels, an alpha plane for
    // a transparent body), filled as `body` asks, at `dpi`. Null when the size is not allowed.
    static std::unique_ptr<Document> createBlank(int width, int height, PixelFormat format, BlankBody body,
                                                 const QColor& customColour = Qt::white, double dpi = 96);
    // A document whose background layer shows `bitmap`.
    static std::unique_ptr<Document> fromBitmap(Bitmap bitmap, double dpi = 96);

    // A new variant with copies of every layer (new identities, pixels shared), the same
    // settings and metadata, an empty undo store and not modified.
    std::unique_ptr<Document> duplicate() const;

    LayerStack& layers() { return m_layers; }
    const LayerStack& layers() const { return m_layers; }
    VariantSettings& settings() { return m_settings; }
    const VariantSettings& settings() const { return m_settings; }
    DocumentMetadata& metadata() { return m_metadata; }
    const DocumentMetadata& metadata() const { return m_metadata; }
    UndoStore& undoStore() { return *m_undo; }
    const UndoStore& undoStore() const { return *m_undo; }

    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // The canvas: the background layer's box (empty without layers).
    QSize canvasSize() const;
    // The background, when it is an image layer.
    RasterLayer* background();
    const RasterLayer* background() const;

    // All visible layers composited into one picture of the canvas size; with withAlpha the
    // result keeps the transparency of the layers, otherwise it is flattened onto white. Path
    // layers are left out. Null when cancelled through hooks.
    Bitmap mergeAll(bool withAlpha, const OperationHooks& hooks = {}) const;
    // The canvas area `rect` (canvas pixels) rendered at `scale` (1 = 100 %), ARGB32
    // premultiplied, for views and thumbnails. Path layers are shown.
    QImage renderRect(const QRect& rect, double scale, const RenderOptions& options = {},
                      const OperationHooks& hooks = {}) const;
    // Output pixels `pixels` of the rendering whose pixel (0, 0) starts at canvas point `origin`
    // (see renderPixels of the compositor): part of a picture rendered earlier, made again.
    QImage renderPixels(const QPointF& origin, double scale, const QRect& pixels, const RenderOptions& options = {},
                        const OperationHooks& hooks = {}) const;

private:
    LayerStack m_layers;
    VariantSettings m_settings;
    DocumentMetadata m_metadata;
    bool m_modified = false;
    std::unique_ptr<UndoStore> m_undo;
};

} // namespace kestrova
