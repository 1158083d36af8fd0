#pragma once
// CloneStroke: one press-drag-release of the clone tool. The tip is dabbed along the pointer's
// path like a brush's (same spacing, pressure and tilt); each layer pixel under it takes the
// layer's own pixel `sourceOffset` away, mixed in by coverage × selection, alpha included. The
// source is always read as it was before the stroke, so a stroke that runs over its own source
// copies the original pixels instead of smearing copies of copies. Where the source falls
// outside the layer the pixel stays as it was. Every pixel format is handled as Stroke does.
//
//   CloneStroke s(layer.bitmap(), {BrushShape::Circle, 30, 30, 5}, source - firstPoint);
//   for (const StrokePoint& p : events) { s.addPoint(p); repaint(s.takeDirtyRect()); }
//   StrokeCommand::push(document, layerId, s, caption);
#include "engine/paint/stroke.h"

namespace kestrova {

class CloneStroke : public PaintStroke {
public:
    // `tip`: shape (Circle or Rectangle; Picture with tip.picture also works), width, height,
    // feather and angle of the dab; spacing is the brush default (25 % of the larger side).
    // `selection` and `layerOffset` as for Stroke.
    CloneStroke(Bitmap& layer, const TipGeometry& tip, QPoint sourceOffset,
                const Selection* selection = nullptr, QPoint layerOffset = {});

    static bool supportsFormat(PixelFormat format) { return Stroke::supportsFormat(format); }
    QPoint sourceOffset() const { return m_stroke.m_cloneOffset; }
    int dabCount() const { return m_stroke.dabCount(); }
    std::size_t bytesHeld() const { return m_stroke.bytesHeld(); }

    bool isValid() const override { return m_stroke.isValid(); }
    void addPoint(const StrokePoint& point) override { m_stroke.addPoint(point); }
    QRect takeDirtyRect() override { return m_stroke.takeDirtyRect(); }
    QRect changedRect() const override { return m_stroke.changedRect(); }
    Bitmap beforePixels() const override { return m_stroke.beforePixels(); }

private:
    Stroke m_stroke;
};

} // namespace kestrova
