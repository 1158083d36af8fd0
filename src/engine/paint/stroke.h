#pragma once
// Stroke: one press-drag-release of a brush on an image layer's pixels.
//
// Points arrive as the pointer moves; dabs are placed along the straight segments between them
// every `spacing` per cent of the (pressure-scaled) tip size, the remaining distance carrying over
// from one segment to the next, so the dabs do not depend on how finely the path was sampled.
// Each pixel remembers the highest tip coverage any dab of the stroke gave it, and its colour is
// always the layer's pixel from before the stroke composited (through the blend operation) with
// the fill at coverage × opacity × selection: overlapping dabs never build up past the opacity.
// The erasers follow the same rule with the alpha plane (or, without one, the eraser colour).
//
// The stroke keeps the pixels it is about to change, tile by tile, before its first dab writes
// them: they are the composite's backdrop and, at the end, the undo step (beforePixels()). It
// writes into the layer's Bitmap directly, so no copy of the layer is made unless that Bitmap
// shares its storage with another (then the first write detaches it, as any Bitmap write does).
// A Bw1 layer is the exception: tiles cannot hold its packed bits, so the stroke keeps a shared
// copy of the layer as its backdrop and the first write copies those bits (1/24 of an RGB layer).
//
//   Stroke s(layer.bitmap(), params, &selection, layerOffset);
//   for (const StrokePoint& p : events) { s.addPoint(p); repaint(s.takeDirtyRect()); }
//   StrokeCommand::push(document, layerId, s, caption);
#include "engine/paint/brush_params.h"
#include "engine/paint/brush_tip.h"
#include "engine/paint/paint_stroke.h"
#include "engine/paint/tile_backup.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kestrova {

class CloneStroke;
class Selection;

class Stroke : public PaintStroke {
public:
    // `layer` must outlive the stroke. `selection` (may be null; a null or empty selection
    // paints everywhere) is over the canvas, on which the layer's top-left pixel sits at
    // `layerOffset`. Every pixel format is painted in its own format, with or without alpha:
    // Gray8, Rgb24, Rgb32 and Rgb48 directly; Palette8 maps each changed pixel to the nearest
    // entry of the layer's palette; Cmyk32 is composited in RGB and converted back; Bw1 is
    // thresholded at 50 % grey. A null layer or an unknown operation makes the stroke invalid.
    Stroke(Bitmap& layer, BrushParams params, const Selection* selection = nullptr, QPoint layerOffset = {});
    ~Stroke() override;
    Stroke(const Stroke&) = delete;
    Stroke& operator=(const Stroke&) = delete;

    static bool supportsFormat(PixelFormat format);
    bool isValid() const override { return m_valid; }

    // Adds a sample: the first places one dab, the next ones dab along the segment from the
    // previous sample (pressure and tilt interpolated along it). Pressure scales the tip; a
    // sample with tilt turns a Circle tip into an ellipse stretched along the tilt's direction
    // (longer side × (1 + |tilt| / 60), |tilt| = hypot(tiltX, tiltY) up to 90, the shorter side
    // across it); other shapes ignore tilt.
    void addPoint(const StrokePoint& point) override;

    // Dabs placed so far (those entirely off the layer included).
    int dabCount() const { return m_dabs; }
    // Layer pixels changed since the previous call (for the view to repaint).
    QRect takeDirtyRect() override;
    // Every layer pixel the stroke changed so far (bounding rectangle).
    QRect changedRect() const override { return m_changed; }
    // The pixels of changedRect() as they were before the stroke (null when nothing changed).
    Bitmap beforePixels() const override;
    // Bytes the stroke keeps while it runs (its saved tiles; for a Bw1 layer also the packed
    // layer it keeps as the backdrop).
    std::size_t bytesHeld() const;

private:
    friend class CloneStroke;
    enum class Mode : std::uint8_t {
        Paint,      // composite a fill through the blend operation
        EraseAlpha, // lower the alpha plane only
        Clone,      // copy the layer's own pixels from m_cloneOffset away
    };
    struct CloneTag {};
    Stroke(CloneTag, Bitmap& layer, const TipGeometry& tip, QPoint sourceOffset, const Selection* selection,
           QPoint layerOffset);

    using Tile = TileBackup::Tile;
    void dab(QPointF centre, double pressure, double tiltX, double tiltY);
    void paintRow(Tile& tile, int y, int x0, int x1, const std::uint8_t* cov, QPointF centre,
                  TipGeometry const& tip);
    void cloneRow(Tile& tile, int y, int x0, int x1, const std::uint8_t* cov, int& first, int& last);
    // Pre-stroke colour of layer pixel (x, y) as 8-bit R, G, B.
    void beforeRgb8(int x, int y, std::uint8_t* out) const;
    void storeRgb8(std::uint8_t* row, int x, const std::uint8_t* rgb);
    std::uint8_t nearestPaletteIndex(const std::uint8_t* rgb);

    Bitmap& m_layer;
    BrushParams m_params;
    Mode m_mode = Mode::Paint;
    const Selection* m_selection = nullptr;
    QPoint m_offset;
    QPoint m_cloneOffset;
    bool m_valid = false;
    int m_opacity = 255;
    QRgb m_paintColour = 0;
    BlendOp m_operation = BlendOp::Normal;
    QImage m_pictureMask;
    QImage m_texture;
    bool m_hasPoint = false;
    StrokePoint m_last;
    double m_carry = 0; // distance still to go from m_last to the next dab
    int m_dabs = 0;
    // SmartEraser: the colour under the current dab's centre (before the stroke).
    std::uint8_t m_sample[3] = {0, 0, 0};
    double m_toleranceSq = 0; // squared RGB distance that still matches m_sample
    QRect m_changed;
    QRect m_dirty;
    std::vector<std::uint8_t> m_coverage;
    std::unordered_map<QRgb, std::uint8_t> m_paletteCache;
    Bitmap m_packed; // Bw1 only: the layer as it was (tiles cannot hold packed bits)
    TileBackup m_backup;
};

} // namespace kestrova
