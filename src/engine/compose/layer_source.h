#pragma once
// A layer prepared for one render: its pixels in a readable form and the mapping from output
// pixels to layer pixels, so that tiles can ask for any output row of it.
#include "engine/compose/composite_layer.h"

#include <QTransform>

#include <cstdint>
#include <vector>

namespace kestrova::compose {

// Where output pixels sit on the canvas: output pixel (x, y) covers the canvas square whose
// top-left is origin + (x, y) / scale. `rect` holds the output pixels being rendered.
struct OutputMapping {
    QPointF origin;
    double scale = 1;
    QRect rect;
};

// Straight-alpha RGBA pixels over a rectangle of output pixels.
struct RgbaBuffer {
    QRect rect;
    std::vector<std::uint8_t> data;

    RgbaBuffer() = default;
    explicit RgbaBuffer(QRect r) : rect(r), data(std::size_t(std::max(0, r.width())) * std::max(0, r.height()) * 4, 0) {}
    bool isEmpty() const { return rect.isEmpty(); }
    std::uint8_t* row(int y) { return data.data() + std::size_t(y - rect.top()) * rect.width() * 4; }
    const std::uint8_t* row(int y) const {
        return data.data() + std::size_t(y - rect.top()) * rect.width() * 4;
    }
};

// The transform from the layer's own pixel grid (0..pixelSize) to output pixels.
QTransform layerToOutput(const CompositeLayer& layer, QSizeF pixelSize, const OutputMapping& m);
// The transform from canvas to output pixels.
QTransform canvasToOutput(const OutputMapping& m);

class LayerSource {
public:
    // Prepares `layer` for sampling within `needed` (output pixels; typically the mapping's rect,
    // larger when effects need surroundings). `smooth` selects bilinear (and area reduction when
    // scaled down) instead of nearest-neighbour sampling.
    LayerSource(const CompositeLayer& layer, const OutputMapping& m, QRect needed, bool smooth);
    // A source that reads a ready buffer (effects output).
    explicit LayerSource(RgbaBuffer buffer);

    // Output pixels the layer may cover (within `needed`); empty when it covers nothing.
    QRect bounds() const { return m_bounds; }
    // Writes n RGBA pixels of output row y starting at output column x (transparent outside).
    void sampleRow(int y, int x, int n, std::uint8_t* rgba) const;
    // The layer's pixels over `region` as a buffer.
    RgbaBuffer render(QRect region) const;

private:
    void prepareBitmap(const CompositeLayer& layer, const OutputMapping& m, QRect needed);
    void preparePainted(const CompositeLayer& layer, const OutputMapping& m, QRect needed);

    QRect m_bounds;
    bool m_smooth = true;
    // Buffer mode (painted layers, effects).
    bool m_isBuffer = false;
    RgbaBuffer m_buffer;
    // Bitmap mode.
    Bitmap m_pixels; // kept alive: Gray8, Rgb24 or Rgb32 (converted when needed)
    Bitmap m_alphaHolder; // reduced alpha when scaled down
    const std::uint8_t* m_data = nullptr;
    std::ptrdiff_t m_stride = 0;
    int m_bpp = 3;
    const std::uint8_t* m_alpha = nullptr;
    std::ptrdiff_t m_alphaStride = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_copy = false; // integer translation only
    int m_dx = 0;
    int m_dy = 0;
    QTransform m_inverse; // output -> layer pixels
};

} // namespace kestrova::compose
