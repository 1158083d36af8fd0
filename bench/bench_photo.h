#pragma once
// The benchmarks' photo: a 6000 × 4000 background with nine 2400 × 1600 layers above it, blended
// in several ways with some transparency, as a layered edit of a 24-megapixel photo.
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QScrollBar>

#include <memory>

namespace kestrova::bench {

inline Bitmap gradient(int w, int h, int seed) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x) {
            p[3 * x] = std::uint8_t((x * 255 / w + seed * 40) & 0xFF);
            p[3 * x + 1] = std::uint8_t((y * 255 / h + seed * 70) & 0xFF);
            p[3 * x + 2] = std::uint8_t(((x + y) / 16 + seed * 20) & 0xFF);
        }
    }
    return b;
}

inline std::unique_ptr<Document> tenLayerPhoto() {
    auto doc = Document::fromBitmap(gradient(6000, 4000, 0));
    const BlendOp ops[] = {BlendOp::Normal, BlendOp::Mul, BlendOp::Add, BlendOp::Normal, BlendOp::Sub};
    for (int i = 1; i < 10; ++i) {
        Bitmap b = gradient(2400, 1600, i);
        b.ensureAlpha(200);
        auto layer = std::make_unique<RasterLayer>(std::move(b), 350.0 * i, 220.0 * i);
        layer->properties().operation = ops[i % 5];
        layer->properties().opacity = 0.8;
        doc->layers().append(std::move(layer));
    }
    return doc;
}

// Shows `view` with a viewport of 1280 × 800 pixels besides its scroll bars.
inline void showAt1280x800(VariantView& view) {
    view.resize(1280 + view.verticalScrollBar()->sizeHint().width(),
                800 + view.horizontalScrollBar()->sizeHint().height());
    view.show();
    QApplication::processEvents();
}

} // namespace kestrova::bench
