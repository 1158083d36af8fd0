#pragma once
// The painting interactions of the variant view: press, drag and release paint one stroke on the
// current layer of the view (an image layer that is visible and not locked by the user; the
// background, always locked in place, is painted; anything else is left alone and records
// nothing). The pointer's path is mapped into the layer's own pixels (its
// placement, size and rotation), pen pressure and tilt come along, the view repaints only what
// each event changed, and the release records the stroke as one undo step. While the pointer
// hovers, the tip's outline follows it.
#include "engine/document/layer.h"
#include "engine/paint/paint_stroke.h"
#include "widgets/view_interaction.h"

#include <QPointF>
#include <QTransform>

#include <memory>
#include <optional>

namespace kestrova {

class Bitmap;
class RasterLayer;

// Registers the brush interaction (brush, pencil and eraser paint through it), the clone
// interaction and the retouch interaction (retouch and heal).
void registerPaintInteractions();

// Ends cloning on `view` (Esc, "Finish", another clone shape): the source is forgotten.
void cancelCloning(VariantView& view);

// Shared press-drag-release handling; a tool says how to make its stroke and how its tip looks.
class StrokeInteraction : public ViewInteraction {
public:
    using ViewInteraction::ViewInteraction;

    bool mousePress(QMouseEvent& event) override;
    bool mouseMove(QMouseEvent& event) override;
    bool mouseRelease(QMouseEvent& event) override;
    void mouseLeave() override;
    void paintOverlay(QPainter& painter) override;
    QCursor cursorAt(const QPointF& viewportPos) const override;

    // The current layer of the view when a stroke may paint it, else none.
    static RasterLayer* paintableLayer(VariantView& view);
    // Canvas → the layer's bitmap pixels.
    static QTransform canvasToLayerPixels(const RasterLayer& layer);

protected:
    struct TipOutline {
        QSizeF size; // layer pixels
        bool round = true;
        double angle = 0; // degrees, counter-clockwise
    };
    // The stroke for `layer`, or none when the tool cannot paint now. `offset` places the
    // layer's pixel (0, 0) on the canvas (for the selection mask).
    virtual std::unique_ptr<PaintStroke> makeStroke(Bitmap& layer, QPoint offset, const QPointF& layerPos) = 0;
    virtual TipOutline tipOutline() const = 0;
    virtual QString caption() const = 0;
    // Called on a left press before a stroke starts; returning true consumes the press (the
    // clone tool picks its source so).
    virtual bool pressBeforeStroke(QMouseEvent& event) { (void)event; return false; }
    virtual void strokeFinished() {}
    // Extra marks over the picture (the clone source).
    virtual void paintMarks(QPainter& painter) { (void)painter; }

    std::optional<QPointF> m_hover; // viewport position of the pointer over the view
    bool stroking() const { return m_stroke != nullptr; }
    // Layer pixels → viewport, for the stroke in progress.
    QPointF layerToViewport(const QPointF& layerPos) const;

private:
    StrokePoint samplePoint(const QPointF& viewportPos) const;
    void repaint(const QRect& layerRect);

    std::unique_ptr<PaintStroke> m_stroke;
    LayerId m_layer = 0;
    QTransform m_toLayer;   // canvas → layer pixels, fixed for the stroke
    QTransform m_fromLayer; // layer pixels → canvas
};

} // namespace kestrova
