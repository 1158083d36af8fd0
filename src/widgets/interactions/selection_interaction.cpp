/*
 * Implements the view's selection tools: dragging a rectangle or ellipse, clicking a polygon's
 * corners, drawing a freehand lasso, and a magic-wand click. Each tool maps viewport positions to
 * canvas coordinates and takes its SelectionMode from the modifiers held at the press. While a
 * gesture is in progress it draws the outline with view().drawAnts and repaints only the viewport
 * area the outline covered or now covers. When the gesture ends it calls one Selection method and
 * then notifies the view. The polygon, lasso and wand tools compare the selection before and after
 * and notify only on a real change; the box tool always notifies.
 */
#include "widgets/interactions/selection_interaction.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "widgets/variant_view.h"

#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace kestrova {

// Alt or Ctrl is checked first, so it wins over Shift: Ctrl+Shift gives Subtract. With no modifier
// held, the new shape replaces the selection.
SelectionMode selectionModeFor(Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::AltModifier | Qt::ControlModifier))
        return SelectionMode::Subtract;
    if (modifiers & Qt::ShiftModifier)
        return SelectionMode::Add;
    return SelectionMode::Replace;
}

namespace {

// Area enclosed by a closed outline (shoelace); outlines of no area select nothing.
double enclosedArea(const QPolygonF& points) {
    // Sums the cross products of consecutive vertices, with the modulo joining the last vertex
    // back to the first. For the unit square (0,0),(1,0),(1,1),(0,1) the terms are 0, 1, 1 and 0,
    // so twice is 2 and the area is 1. The absolute value makes the winding direction irrelevant,
    // and an empty polygon gives 0.
    double twice = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % points.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}
// A polygon or lasso enclosing less than half a canvas pixel is dropped and leaves the selection
// untouched.
constexpr double kMinArea = 0.5; // canvas pixels

// What every select interaction shares: the cross cursor, the mode taken at the press, and
// telling the view when the selection changed.
class SelectInteractionBase : public ViewInteraction {
public:
    using ViewInteraction::ViewInteraction;
    QCursor cursorAt(const QPointF&) const override { return toolCursor(ToolCursor::Cross); }

protected:
    QPointF toCanvas(const QPointF& viewportPos) const { return view().viewToCanvas(viewportPos); }
    QPointF toView(const QPointF& canvasPos) const { return view().geometry().canvasToView(canvasPos); }
    void changed() { view().notifySelectionChanged(); }
    // Repaints the part of the viewport where `viewPolygon` is or was.
    void repaintAround(const QRectF& before, const QRectF& after) {
        // Grows the union by 3 viewport pixels on each side, so pixels drawn just outside the
        // bounds are repainted too. Callers pass {} as `after` when only the old area needs
        // clearing.
        view().viewport()->update(before.united(after).toAlignedRect().adjusted(-3, -3, 3, 3));
    }

    // Set at the press (for the polygon, at its first corner) and kept for the whole gesture, so
    // changing modifiers mid-gesture has no effect.
    SelectionMode m_mode = SelectionMode::Replace;
};

// Rectangle and ellipse: drag the bounds; the selection covers the canvas pixels between the
// press and the release, each corner rounded to the nearest pixel edge.
class BoxSelectInteraction : public SelectInteractionBase {
public:
    BoxSelectInteraction(VariantView& view, bool ellipse) : SelectInteractionBase(view), m_ellipse(ellipse) {}

    bool mousePress(QMouseEvent& e) override {
        if (e.button() != Qt::LeftButton)
            return false;
        m_active = true;
        m_mode = selectionModeFor(e.modifiers());
        m_from = m_to = toCanvas(e.position());
        return true;
    }
    bool mouseMove(QMouseEvent& e) override {
        if (!m_active)
            return false;
        // Takes the band before moving m_to, so that both the old and the new band are repainted.
        const QRectF before = bandOnView();
        m_to = toCanvas(e.position());
        repaintAround(before, bandOnView());
        return true;
    }
    bool mouseRelease(QMouseEvent& e) override {
        if (!m_active || e.button() != Qt::LeftButton)
            return false;
        m_to = toCanvas(e.position());
        m_active = false;
        // Clears the band from the screen before the selection changes. Unlike the other tools,
        // changed() below runs even if the new shape adds nothing.
        repaintAround(bandOnView(), {});
        const QRect box = pixelBox();
        if (box.isEmpty())
            return true; // no area: nothing changes
        if (m_ellipse)
            view().selection().selectEllipse(QRectF(box), m_mode);
        else
            view().selection().selectRect(box, m_mode);
        changed();
        return true;
    }
    void paintOverlay(QPainter& p) override {
        if (!m_active)
            return;
        const QRectF r = bandOnView();
        QPolygonF outline;
        if (m_ellipse) {
            QPainterPath path;
            path.addEllipse(r);
            outline = path.toFillPolygon();
        } else {
            outline = QPolygonF(r);
        }
        view().drawAnts(p, outline, true);
    }

private:
    // Rounds each edge to the nearest pixel boundary, and the right and bottom edges are
    // exclusive. Dragging from (2.4, 5.6) to (7.5, 1.2) gives x0=2, x1=8 (lround rounds halves
    // away from zero), y0=1 and y1=6, so QRect(2, 1, 6, 5). A click without a drag gives an empty
    // box.
    QRect pixelBox() const {
        const int x0 = int(std::lround(std::min(m_from.x(), m_to.x())));
        const int x1 = int(std::lround(std::max(m_from.x(), m_to.x())));
        const int y0 = int(std::lround(std::min(m_from.y(), m_to.y())));
        const int y1 = int(std::lround(std::max(m_from.y(), m_to.y())));
        return QRect(x0, y0, x1 - x0, y1 - y0);
    }
    QRectF bandOnView() const {
        const QRect b = pixelBox();
        // Uses left+width rather than right(), because QRect::right() is one pixel short of the
        // exclusive edge.
        return QRectF(toView(QPointF(b.topLeft())),
                      toView(QPointF(b.left() + b.width(), b.top() + b.height())));
    }

    bool m_ellipse;
    bool m_active = false;
    QPointF m_from, m_to;
};

// Polygon: each click adds a corner; a double click, or a click on the first corner, closes
// it. Esc drops the corners clicked so far.
class PolygonSelectInteraction : public SelectInteractionBase {
public:
    using SelectInteractionBase::SelectInteractionBase;
    // Measured in viewport pixels, so the closing tolerance does not change with zoom.
    static constexpr double kCloseDistance = 5; // viewport pixels around the first corner

    bool mousePress(QMouseEvent& e) override {
        if (e.button() != Qt::LeftButton)
            return false;
        const QPointF c = toCanvas(e.position());
        // Only the first corner sets the mode. A click near the first corner closes the polygon
        // only once it has at least three corners, and that closing click adds no corner.
        if (m_points.isEmpty()) {
            m_mode = selectionModeFor(e.modifiers());
        } else if (m_points.size() >= 3 &&
                   QLineF(toView(m_points.front()), e.position()).length() <= kCloseDistance) {
            finish();
            return true;
        }
        m_points << c;
        // Puts the hover point on the new corner, so the rubber segment to the pointer starts with
        // zero length.
        m_hover = c;
        repaint();
        return true;
    }
    bool mouseMove(QMouseEvent& e) override {
        if (m_points.isEmpty())
            return false;
        const QRectF before = shownBounds();
        m_hover = toCanvas(e.position());
        repaintAround(before, shownBounds());
        return true;
    }
    // Consumes the release while a polygon is in progress, so the corner clicks stay with this
    // tool.
    bool mouseRelease(QMouseEvent& e) override { return e.button() == Qt::LeftButton && !m_points.isEmpty(); }
    bool mouseDoubleClick(QMouseEvent& e) override {
        if (e.button() != Qt::LeftButton || m_points.isEmpty())
            return false;
        // The double click's first press already added its corner; the second adds none.
        finish();
        return true;
    }
    bool wantsKey(const QKeyEvent& e) const override {
        return e.key() == Qt::Key_Escape && !m_points.isEmpty();
    }
    bool keyPress(QKeyEvent& e) override {
        if (!wantsKey(e))
            return false;
        cancel();
        return true;
    }
    void paintOverlay(QPainter& p) override {
        if (m_points.isEmpty())
            return;
        view().drawAnts(p, shown(), false);
    }

private:
    // The corners plus the hover point, in viewport coordinates, drawn as an open outline.
    QPolygonF shown() const {
        QPolygonF v;
        for (const QPointF& c : m_points)
            v << toView(c);
        v << toView(m_hover);
        return v;
    }
    QRectF shownBounds() const { return shown().boundingRect(); }
    void repaint() { repaintAround(shownBounds(), {}); }
    void cancel() {
        const QRectF before = shownBounds();
        m_points.clear();
        repaintAround(before, {});
    }
    void finish() {
        QPolygonF corners = m_points;
        // Repeated corners (the two presses of a double click) count once.
        QPolygonF unique;
        // Only consecutive duplicates are dropped: A, B, C, C becomes A, B, C, while A, B, A keeps
        // all three.
        for (const QPointF& c : corners)
            if (unique.isEmpty() || QLineF(unique.back(), c).length() > 1e-9)
                unique << c;
        // Clears the corners and their overlay before the checks, so an outline too small to
        // select still disappears.
        cancel();
        if (unique.size() < 3 || enclosedArea(unique) < kMinArea)
            return;
        // A copy to compare against, so the view hears only of an actual change.
        const Selection before = view().selection();
        view().selection().selectPolygon(unique, m_mode);
        if (!(view().selection() == before))
            changed();
    }

    QPolygonF m_points; // canvas
    QPointF m_hover;
};

// Lasso: the outline follows the pointer while the button is down and closes on release.
class LassoSelectInteraction : public SelectInteractionBase {
public:
    using SelectInteractionBase::SelectInteractionBase;

    bool mousePress(QMouseEvent& e) override {
        if (e.button() != Qt::LeftButton)
            return false;
        m_active = true;
        m_mode = selectionModeFor(e.modifiers());
        // Restarts the outline at the press point, discarding any earlier points.
        m_points = {toCanvas(e.position())};
        return true;
    }
    bool mouseMove(QMouseEvent& e) override {
        if (!m_active)
            return false;
        const QPointF c = toCanvas(e.position());
        const QPointF last = m_points.back();
        m_points << c;
        // Repaints just the new segment's bounds, not the whole lasso.
        repaintAround(QRectF(toView(last), toView(c)).normalized(), {});
        return true;
    }
    bool mouseRelease(QMouseEvent& e) override {
        if (!m_active || e.button() != Qt::LeftButton)
            return false;
        m_active = false;
        const QPointF c = toCanvas(e.position());
        // The release point is appended unless it coincides with the last point.
        if (QLineF(m_points.back(), c).length() > 1e-9)
            m_points << c;
        QPolygonF v;
        for (const QPointF& p : m_points)
            v << toView(p);
        repaintAround(v.boundingRect(), {});
        // Takes the points and leaves m_points empty in one step, so later events start from
        // nothing.
        const QPolygonF points = std::exchange(m_points, {});
        // The release still returns true, since it ended this tool's gesture even when it selects
        // nothing.
        if (points.size() < 3 || enclosedArea(points) < kMinArea)
            return true;
        const Selection before = view().selection();
        view().selection().selectLasso(points, m_mode);
        if (!(view().selection() == before))
            changed();
        return true;
    }
    void paintOverlay(QPainter& p) override {
        if (!m_active)
            return;
        QPolygonF v;
        for (const QPointF& c : m_points)
            v << toView(c);
        view().drawAnts(p, v, false);
    }

private:
    bool m_active = false;
    QPolygonF m_points;
};

// Magic wand: a click selects the colour block of the current image layer around the pointer,
// within the view's tolerance.
class MagicWandInteraction : public SelectInteractionBase {
public:
    using SelectInteractionBase::SelectInteractionBase;

    bool mousePress(QMouseEvent& e) override {
        if (e.button() != Qt::LeftButton)
            return false;
        // Current layers that are not raster layers, or raster layers without pixels, are ignored,
        // and the press is still consumed.
        auto* layer = dynamic_cast<RasterLayer*>(view().document().layers().current());
        if (!layer || layer->bitmap().isNull())
            return true;
        const QPointF c = toCanvas(e.position());
        // floor picks the pixel containing the point: the canvas point (3.9, -0.2) gives the seed
        // (3, -1).
        const QPoint seed(int(std::floor(c.x())), int(std::floor(c.y())));
        const LayerProperties& p = layer->properties();
        // The layer's rounded position places its pixel (0, 0) on the canvas, the same offset the
        // paint strokes pass for the selection mask.
        const QPoint offset(int(std::lround(p.posX)), int(std::lround(p.posY)));
        const Selection before = view().selection();
        view().selection().magicWand(layer->bitmap(), seed, view().magicWandTolerance(),
                                     selectionModeFor(e.modifiers()), true, offset);
        if (!(view().selection() == before))
            changed();
        return true;
    }
};

} // namespace

// Binds each selection tool item to a factory. The rectangle and ellipse items share one class and
// differ only by its flag.
void registerSelectionInteractions() {
    registerViewInteraction(MouseInteractItem::Select,
                            [](VariantView& v) { return std::make_unique<BoxSelectInteraction>(v, false); });
    registerViewInteraction(MouseInteractItem::SelectEllipse,
                            [](VariantView& v) { return std::make_unique<BoxSelectInteraction>(v, true); });
    registerViewInteraction(MouseInteractItem::SelectPolygon,
                            [](VariantView& v) { return std::make_unique<PolygonSelectInteraction>(v); });
    registerViewInteraction(MouseInteractItem::SelectLasso,
                            [](VariantView& v) { return std::make_unique<LassoSelectInteraction>(v); });
    registerViewInteraction(MouseInteractItem::SelectMagicWand,
                            [](VariantView& v) { return std::make_unique<MagicWandInteraction>(v); });
}

} // namespace kestrova
