/*
 * Registers three navigation tools of the variant view, each a ViewInteraction the view builds
 * through a factory: zooming in steps by clicking, zooming to a dragged rectangle, and grabbing
 * the picture to scroll it. Each handler returns false for buttons or states it does not handle.
 * The two drag tools keep their start point in members from press through move to release.
 */
#include "widgets/interactions/navigation_interactions.h"

#include "widgets/variant_view.h"
#include "widgets/view_geometry.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kestrova {

namespace {

// Left click zooms in around the pointer; right click, or Shift/Ctrl with the left button, out.
class ZoomInteraction : public ViewInteraction {
public:
    using ViewInteraction::ViewInteraction;
    bool mousePress(QMouseEvent& e) override {
        if (e.button() != Qt::LeftButton && e.button() != Qt::RightButton)
            return false;
        const bool in = e.button() == Qt::LeftButton && !(e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
        view().zoomAround(nextZoomStep(view().zoom(), in), e.position());
        return true;
    }
    QCursor cursorAt(const QPointF&) const override { return toolCursor(ToolCursor::Zoom); }
};

// Drag a rectangle; on release the view zooms so that the rectangle fills it. A click without a
// drag zooms one step in.
class SelectZoomInteraction : public ViewInteraction {
public:
    using ViewInteraction::ViewInteraction;
    bool mousePress(QMouseEvent& e) override {
        if (e.button() != Qt::LeftButton)
            return false;
        m_active = true;
        m_from = m_to = e.position();
        return true;
    }
    bool mouseMove(QMouseEvent& e) override {
        if (!m_active)
            return false;
        const QRectF old = band();
        m_to = e.position();
        // Repaints the old and new bands together, widened by 2 pixels so the edges of the dashed
        // outline are cleared too, instead of the whole viewport.
        view().viewport()->update(old.united(band()).toAlignedRect().adjusted(-2, -2, 2, 2));
        return true;
    }
    bool mouseRelease(QMouseEvent& e) override {
        if (!m_active || e.button() != Qt::LeftButton)
            return false;
        m_active = false;
        const QRectF r = band();
        // A band under 4 pixels wide or high counts as a click and zooms one step in around the
        // release point.
        if (r.width() < 4 || r.height() < 4) {
            view().zoomAround(nextZoomStep(view().zoom(), true), e.position());
            return true;
        }
        const QPointF a = view().viewToCanvas(r.topLeft());
        const QPointF b = view().viewToCanvas(r.bottomRight());
        const QSize vp = view().viewport()->size();
        // The zoom is the smaller of the two viewport-to-rectangle ratios, in canvas units, so the
        // whole rectangle fits; for example a 200×100 canvas rectangle in an 800×600 viewport
        // gives min(4, 6) = 4. The 1e-9 floor keeps the division away from zero.
        const double z = std::min(vp.width() / std::max(1e-9, b.x() - a.x()), vp.height() / std::max(1e-9, b.y() - a.y()));
        view().setZoom(std::clamp(z, ViewGeometry::kMinZoom, ViewGeometry::kMaxZoom));
        // Centre the rectangle.
        const QPointF c = (a + b) / 2;
        const double zz = view().zoom();
        // Takes scroll as the canvas point at the viewport's top left, placed half a viewport (in
        // canvas units at the clamped zoom) before the centre, so the rectangle's centre lands in
        // the middle of the view.
        view().scrollTo(c - QPointF(vp.width() / (2 * zz), vp.height() / (2 * zz)));
        return true;
    }
    void paintOverlay(QPainter& p) override {
        if (!m_active)
            return;
        p.save();
        // NotDestination inverts the pixels under the outline, so the band stays visible over
        // light and dark pictures alike.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(band());
        p.restore();
    }
    QCursor cursorAt(const QPointF&) const override { return toolCursor(ToolCursor::Cross); }

private:
    QRectF band() const { return QRectF(m_from, m_to).normalized(); }
    bool m_active = false;
    QPointF m_from, m_to;
};

// Dragging moves the picture with the pointer.
class ScrollInteraction : public ViewInteraction {
public:
    using ViewInteraction::ViewInteraction;
    bool mousePress(QMouseEvent& e) override {
        if (e.button() != Qt::LeftButton)
            return false;
        m_dragging = true;
        m_start = e.position();
        // The scroll position at the press; every move works from it afresh, so rounding does not
        // build up over the drag.
        m_scroll = view().geometry().scroll;
        view().viewport()->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    bool mouseMove(QMouseEvent& e) override {
        if (!m_dragging)
            return false;
        // Pointer movement in viewport pixels divided by the zoom gives canvas units, and
        // subtracting it makes the picture follow the pointer; for example a 100-pixel drag to the
        // right at zoom 2 scrolls 50 canvas units to the left.
        view().scrollTo(m_scroll - (e.position() - m_start) / view().zoom());
        return true;
    }
    bool mouseRelease(QMouseEvent& e) override {
        if (!m_dragging || e.button() != Qt::LeftButton)
            return false;
        m_dragging = false;
        view().viewport()->setCursor(Qt::OpenHandCursor);
        return true;
    }
    QCursor cursorAt(const QPointF&) const override { return Qt::OpenHandCursor; }

private:
    bool m_dragging = false;
    QPointF m_start, m_scroll;
};

// Wraps the construction of T from a view into the factory form that registerViewInteraction
// takes.
template <class T>
ViewInteractionFactory factory() {
    return [](VariantView& v) { return std::make_unique<T>(v); };
}

} // namespace

void registerNavigationInteractions() {
    registerViewInteraction(MouseInteractItem::Zoom, factory<ZoomInteraction>());
    registerViewInteraction(MouseInteractItem::SelectZoom, factory<SelectZoomInteraction>());
    registerViewInteraction(MouseInteractItem::Scroll, factory<ScrollInteraction>());
}

} // namespace kestrova
