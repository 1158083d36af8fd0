#pragma once
// Stroke: one press-drag-release of a brush on an image layer's pixels.
//
// Points arrive as the pointer moves; dabs are placed along the straight segments between them
// every `spacing` per cent of the (pressure-scaled) tip size, the remaining distance carrying over
// from one segment to the next, so the dabs do not depend on how finely the path was sampled.
// Each pixel remembers the highest tip coverage any dab of the stroke gave it, and its colour is
// always the layer's pixel from before the stroke composited (through the blend operation) with
// the fill at coverage × opacity × selection: overlapping dabs never build up past the opacity.
//
// The stroke keeps the pixels it is about to change, tile by tile, before its first dab writes
// them: they are the composite's backdrop and, at the end, the undo step (beforePixels()). It
// writes into the layer's Bitmap directly, so no copy of the layer is made unless that Bitmap
// shares its storage with another (then the first write detaches it, as any Bitmap write does).
//
//   Stroke s(layer.bitmap(), params, &selection, layerOffset);
//   for (const StrokePoint& p : events) { s.addPoint(p); repaint(s.takeDirtyRect()); }
//   StrokeCommand::push(document, layerId, s, caption);
#include "engine/paint/brush_params.h"
#include "engine/paint/brush_tip.h"
#include "engine/paint/paint_stroke.h"
#include "engine/paint/tile_backup.h"

#include <cstdint>
#include <vector>

namespace kestrova {

class Selection;

class Stroke : public PaintStroke {
public:
    // `layer` must outlive the stroke. `selection` (may be null; a null or empty selection
    // paints everywhere) is over the canvas, on which the layer's top-left pixel sits at
    // `layerOffset`. Layers of Gray8, Rgb24, Rgb32 and Rgb48 (with or without alpha) are painted
    // in their own format; other formats make the stroke invalid and it paints nothing.
    Stroke(Bitmap& layer, BrushParams params, const Selection* selection = nullptr, QPoint layerOffset = {});
    ~Stroke() override;
    Stroke(const Stroke&) = delete;
    Stroke& operator=(const Stroke&) = delete;

    static bool supportsFormat(PixelFormat format);
    bool isValid() const override { return m_valid; }

    // Adds a sample: the first places one dab, the next ones dab along the segment from the
    // previous sample.
    void addPoint(const StrokePoint& point) override;

    // Dabs placed so far (those entirely off the layer included).
    int dabCount() const { return m_dabs; }
    // Layer pixels changed since the previous call (for the view to repaint).
    QRect takeDirtyRect() override;
    // Every layer pixel the stroke changed so far (bounding rectangle).
    QRect changedRect() const override { return m_changed; }
    // The pixels of changedRect() as they were before the stroke (null when nothing changed).
    Bitmap beforePixels() const override { return m_backup.copy(m_changed); }

private:
    using Tile = TileBackup::Tile;
    void dab(QPointF centre, double pressure);
    void paintRow(Tile& tile, int y, int x0, int x1, const std::uint8_t* cov, QPointF centre,
                  TipGeometry const& tip);

    Bitmap& m_layer;
    BrushParams m_params;
    const Selection* m_selection = nullptr;
    QPoint m_offset;
    bool m_valid = false;
    int m_opacity = 255;
    QImage m_pictureMask;
    QImage m_texture;
    bool m_hasPoint = false;
    StrokePoint m_last;
    double m_carry = 0; // distance still to go from m_last to the next dab
    int m_dabs = 0;
    QRect m_changed;
    QRect m_dirty;
    std::vector<std::uint8_t> m_coverage;
    TileBackup m_backup;
};

} // namespace kestrova
