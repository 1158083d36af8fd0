/*
 * Drives the variant view's layer boxes with the mouse. A press picks what to do: a grip of the
 * current layer, or else the layer under the pointer. Each move rewrites the dragged layers'
 * properties from their snapshot taken at the press; a release pushes one LayerPropertiesCommand
 * onto the undo store and notifies, and Esc restores the snapshots. The same interaction is
 * registered for the move, resize and rotate layer items, and which of them the view enables
 * decides what a press may start and which cursor shows. The calls must come in order: begin fills
 * m_ids, m_before and m_command, which move, release and Esc then read.
 */
#include "widgets/interactions/layer_transform_interaction.h"

#include "engine/document/commands/layer_properties_command.h"
#include "engine/document/document.h"
#include "engine/document/layer.h"
#include "widgets/variant_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

constexpr double kGripRadius = 6;   // viewport pixels around a grip that grab it
constexpr double kRotateReach = 24; // the rotate grip stands this far above the box

QRectF canvasBounds(const LayerProperties& p) {
    // The axis-aligned canvas rectangle around the layer's possibly rotated box, used to decide
    // what to repaint.
    return p.layerToCanvas().mapRect(QRectF(0, 0, p.width, p.height));
}

QRect repaintRect(const QRectF& r) {
    // Rounds outward and adds one pixel on each side, so the antialiased edges of both the old and
    // the new box get repainted.
    return r.toAlignedRect().adjusted(-1, -1, 1, 1);
}

class LayerTransformInteraction : public ViewInteraction {
public:
    using ViewInteraction::ViewInteraction;

    bool mousePress(QMouseEvent& e) override {
        if (e.button() != Qt::LeftButton)
            return false;
        Document& doc = view().document();
        LayerStack& layers = doc.layers();
        const MouseInteractLayers items = view().mouseInteractLayers();
        m_startView = e.position();
        m_start = view().viewToCanvas(e.position());
        m_hit = BoxHit::None;
        m_changed = false;

        // A grip of the current layer first.
        const int current = layers.currentIndex();
        // Grips are tried only for a current layer above index 0 that is not locked; index 0 is
        // also left out of the moving layers below.
        if (current > 0 && !layers.at(current).properties().locked) {
            const BoxHit hit = gripAt(layers.at(current).properties(), e.position());
            // None and Inside are not resize grips, and Rotate is checked on its own against its
            // own item flag.
            const bool resize = hit != BoxHit::None && hit != BoxHit::Inside && hit != BoxHit::Rotate;
            if ((resize && items.testFlag(MouseInteractLayerItem::ResizeLayers)) ||
                (hit == BoxHit::Rotate && items.testFlag(MouseInteractLayerItem::RotateLayers))) {
                begin(hit, {layers.at(current).id()});
                return true;
            }
        }

        // With no grip taken, the selection follows the layer under the pointer.
        const int index = layerAt(m_start);
        if (index < 0) {
            // A click on empty canvas without Shift or Ctrl clears the selection; the press is
            // still consumed, and no drag starts.
            if (!(e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && !layers.selectedIndexes().empty()) {
                layers.deselectAll();
                view().overlayChanged();
            }
            return true;
        }
        const bool toggle = e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        if (toggle) {
            layers.setSelected(index, !layers.isSelected(index));
        } else if (!layers.isSelected(index)) {
            layers.deselectAll();
            layers.setSelected(index, true);
        }
        layers.setCurrentIndex(index);
        view().overlayChanged();
        emit view().layerNotify(index, LayerEvent::Selected);

        if (toggle || !items.testFlag(MouseInteractLayerItem::MoveLayers))
            return true;
        std::vector<LayerId> moving;
        // Only selected layers above index 0 that are not locked move; the first one pushed
        // becomes the leader (i == 0) for snapping.
        for (int i : layers.selectedIndexes())
            if (i > 0 && !layers.at(i).properties().locked)
                moving.push_back(layers.at(i).id());
        if (!moving.empty())
            begin(BoxHit::Inside, moving);
        return true;
    }

    bool mouseMove(QMouseEvent& e) override {
        if (m_hit == BoxHit::None)
            return false;
        const QPointF now = view().viewToCanvas(e.position());
        // Movement under 2 viewport pixels (Manhattan length) after the press is ignored until it
        // is exceeded once, so a click neither nudges a layer nor leaves an undo step.
        if (!m_changed && (e.position() - m_startView).manhattanLength() < 2)
            return true;
        m_changed = true;
        LayerStack& layers = view().document().layers();
        QRectF dirty;
        // dirty collects each layer's bounds before and after the change, so both the area it left
        // and the area it now covers are repainted.
        for (size_t i = 0; i < m_ids.size(); ++i) {
            Layer* layer = layers.byId(m_ids[i]);
            if (!layer)
                continue;
            LayerProperties& p = layer->properties();
            dirty |= canvasBounds(p);
            // Every step starts from m_before rather than from the current properties, so rounding
            // does not build up; the leader comes first, so it sets m_leadOffset before the others
            // read it.
            apply(p, m_before[i], now, e.modifiers(), i == 0);
            dirty |= canvasBounds(p);
        }
        view().document().setModified(true);
        // m_dragged keeps growing over the whole drag, so the release can repaint everything the
        // drag touched.
        m_dragged |= repaintRect(dirty);
        view().setDragFrames(true);
        view().documentChanged(repaintRect(dirty));
        return true;
    }

    bool mouseRelease(QMouseEvent& e) override {
        if (e.button() != Qt::LeftButton || m_hit == BoxHit::None)
            return false;
        const BoxHit hit = m_hit;
        m_hit = BoxHit::None;
        view().setDragFrames(false, m_dragged); // the last frame again, smoothly
        m_dragged = QRect();
        // Without movement the command is dropped, so a plain click leaves no undo step.
        if (!m_changed) {
            m_command.reset();
            return true;
        }
        // The command built in begin is pushed only here, which makes the whole drag a single undo
        // step.
        view().document().undoStore().push(std::move(m_command));
        const LayerEvent event = hit == BoxHit::Inside   ? LayerEvent::Moved
                                 : hit == BoxHit::Rotate ? LayerEvent::Rotated
                                                         : LayerEvent::Resized;
        // The notification names the leader layer, at its current index.
        const int index = view().document().layers().indexOf(m_ids.front());
        emit view().layerNotify(index, event);
        emit view().imageChanged();
        return true;
    }

    bool mouseDoubleClick(QMouseEvent& e) override {
        if (e.button() != Qt::LeftButton)
            return false;
        const int index = layerAt(view().viewToCanvas(e.position()));
        if (index >= 0)
            emit view().layerNotify(index, LayerEvent::DblClicked);
        // The double-click is consumed only when it lands on a layer.
        return index >= 0;
    }

    bool keyPress(QKeyEvent& e) override {
        if (e.key() != Qt::Key_Escape || m_hit == BoxHit::None)
            return false;
        // Esc while dragging puts the layers back.
        LayerStack& layers = view().document().layers();
        // Puts back the snapshot of every dragged layer that still exists; nothing is pushed to
        // the undo store, because m_command is reset.
        for (size_t i = 0; i < m_ids.size(); ++i)
            if (Layer* layer = layers.byId(m_ids[i]))
                layer->properties() = m_before[i];
        m_hit = BoxHit::None;
        m_command.reset();
        view().setDragFrames(false);
        m_dragged = QRect();
        view().documentChanged();
        return true;
    }

    void paintOverlay(QPainter& p) override {
        // The round grip is drawn only while rotation is enabled and the current layer is above
        // index 0 and shows its box; rotateGrip gives the same spot that gripAt tests.
        if (!view().mouseInteractLayers().testFlag(MouseInteractLayerItem::RotateLayers))
            return;
        const LayerStack& layers = view().document().layers();
        const int current = layers.currentIndex();
        if (current <= 0 || !layers.at(current).properties().visibleBox)
            return;
        const QPointF g = rotateGrip(layers.at(current).properties());
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(0x4a, 0x90, 0xe2));
        p.drawEllipse(g, 5, 5);
        p.restore();
    }

    QCursor cursorAt(const QPointF& pos) const override {
        const LayerStack& layers = view().document().layers();
        const int current = layers.currentIndex();
        // Follows mousePress: first the rotate and resize grips of the current unlocked layer,
        // then the move cursor over a selected unlocked layer above index 0.
        if (current > 0 && !layers.at(current).properties().locked) {
            const LayerProperties& p = layers.at(current).properties();
            const BoxHit hit = gripAt(p, pos);
            const MouseInteractLayers items = view().mouseInteractLayers();
            if (hit == BoxHit::Rotate && items.testFlag(MouseInteractLayerItem::RotateLayers))
                return toolCursor(ToolCursor::Cross);
            if (hit != BoxHit::None && hit != BoxHit::Inside && items.testFlag(MouseInteractLayerItem::ResizeLayers))
                return resizeCursor(hit, p.rotation);
        }
        const int index = layerAt(view().viewToCanvas(pos));
        if (index > 0 && layers.isSelected(index) && !layers.at(index).properties().locked &&
            view().mouseInteractLayers().testFlag(MouseInteractLayerItem::MoveLayers))
            return Qt::SizeAllCursor;
        return Qt::ArrowCursor;
    }

private:
    // Snapshots the properties of each id into m_before in the same order; apply and keyPress pair
    // the two vectors by index.
    void begin(BoxHit hit, std::vector<LayerId> ids) {
        m_hit = hit;
        m_ids = std::move(ids);
        m_before.clear();
        const LayerStack& layers = view().document().layers();
        for (LayerId id : m_ids)
            m_before.push_back(layers.byId(id)->properties());
        const char* caption = hit == BoxHit::Inside ? "Move Layer" : hit == BoxHit::Rotate ? "Rotate Layer" : "Resize Layer";
        m_command = std::make_unique<LayerPropertiesCommand>(QString::fromLatin1(caption), view().document(), m_ids);
    }

    // Sets p from its state before the drag for the pointer at `now`. The first layer leads:
    // snapping places it on the grid and the others follow by the same offset.
    void apply(LayerProperties& p, const LayerProperties& before, const QPointF& now, Qt::KeyboardModifiers mods,
               bool leader) {
        const bool snap = view().layersSnap();
        const int grid = view().layersSnapDistance();
        switch (m_hit) {
        case BoxHit::Inside: {
            QPointF d = now - m_start;
            // When snapping, the leader's offset is chosen so that its new position lands on the
            // grid; for example posX 13, a drag of 10 and a grid of 8 give snapToGrid(23) = 24, an
            // offset of 11. The other layers reuse that 11, so they keep their places relative to
            // the leader. Without snapping the offset is rounded to whole pixels.
            if (leader && snap) {
                d.setX(snapToGrid(before.posX + d.x(), grid) - before.posX);
                d.setY(snapToGrid(before.posY + d.y(), grid) - before.posY);
                m_leadOffset = d;
            } else if (snap) {
                d = m_leadOffset;
            } else {
                d = QPointF(std::round(d.x()), std::round(d.y()));
            }
            p.posX = before.posX + d.x();
            p.posY = before.posY + d.y();
            break;
        }
        case BoxHit::Rotate: {
            const QPointF c = before.rect().center();
            const auto angle = [&c](const QPointF& q) { return qRadiansToDegrees(std::atan2(-(q.y() - c.y()), q.x() - c.x())); };
            // Adds how far the pointer's angle around the box centre has turned since the press; y
            // is negated because canvas y grows downward, so a counterclockwise turn on screen
            // counts as positive.
            double r = before.rotation + angle(now) - angle(m_start);
            if (mods & Qt::ShiftModifier) // steps of 15 degrees
                r = std::round(r / 15) * 15;
            // fmod keeps r within (-360, 360), and a negative angle stays negative.
            r = std::fmod(r, 360);
            p.rotation = r;
            break;
        }
        default: {
            // The pointer's movement in the box's own frame.
            QTransform unrotate;
            // Rotating by rotation undoes toView's rotation by -rotation, which turns the
            // pointer's canvas movement into the box's own axes, as resizeBox expects.
            unrotate.rotate(before.rotation);
            QPointF d = unrotate.map(now - m_start);
            if (before.flip == FlipDir::Horizontal)
                d.setX(d.x()); // grips follow the screen; flipping mirrors only the content
            const bool keep = view().layersResizeAspectRatio() || before.aspectRatioLocked || (mods & Qt::ShiftModifier);
            // aspect is 0 when the ratio is not kept or the height is 0, and 0 turns ratio keeping
            // off in resizeBox.
            const double aspect = keep && before.height > 0 ? before.width / before.height : 0;
            QRectF r = resizeBox(before.rect(), m_hit, d, aspect);
            // Snapping happens only when no ratio is kept, since snapping each edge on its own
            // would break the ratio. Only the dragged edges snap, and each stays at least 1 pixel
            // from the opposite edge.
            if (snap && aspect <= 0) {
                const double l = snapToGrid(r.left(), grid), t = snapToGrid(r.top(), grid);
                const double rr = snapToGrid(r.right(), grid), b = snapToGrid(r.bottom(), grid);
                if (m_hit == BoxHit::Left || m_hit == BoxHit::TopLeft || m_hit == BoxHit::BottomLeft)
                    r.setLeft(std::min(l, r.right() - 1));
                if (m_hit == BoxHit::Right || m_hit == BoxHit::TopRight || m_hit == BoxHit::BottomRight)
                    r.setRight(std::max(rr, r.left() + 1));
                if (m_hit == BoxHit::Top || m_hit == BoxHit::TopLeft || m_hit == BoxHit::TopRight)
                    r.setTop(std::min(t, r.bottom() - 1));
                if (m_hit == BoxHit::Bottom || m_hit == BoxHit::BottomLeft || m_hit == BoxHit::BottomRight)
                    r.setBottom(std::max(b, r.top() + 1));
            }
            // Position and size are rounded to whole pixels, with width and height at least 1.
            p.setRect(QRectF(std::round(r.x()), std::round(r.y()), std::max(1.0, std::round(r.width())),
                             std::max(1.0, std::round(r.height()))));
            break;
        }
        }
    }

    // The topmost visible, selectable layer under the canvas point, or −1.
    int layerAt(const QPointF& canvasPos) const {
        const LayerStack& layers = view().document().layers();
        // Scans from the top of the stack downward, so the highest hit wins; masks and path layers
        // are never picked.
        for (int i = layers.count() - 1; i >= 0; --i) {
            const LayerProperties& p = layers.at(i).properties();
            if (!p.visible || !p.selectable || p.isMask || layers.at(i).isPath())
                continue;
            bool invertible = false;
            // The point is mapped into layer coordinates; when the transform cannot be inverted,
            // the layer is never hit.
            const QPointF local = p.layerToCanvas().inverted(&invertible).map(canvasPos);
            if (invertible && local.x() >= 0 && local.y() >= 0 && local.x() < p.width && local.y() < p.height)
                return i;
        }
        return -1;
    }

    // Grip positions in viewport pixels, as the view draws the box.
    QPointF toView(const LayerProperties& p, const QPointF& boxPoint) const {
        // Rotates by -rotation about the box centre, as the view draws the box, then maps the
        // point to viewport pixels.
        QTransform t;
        const QPointF c = p.rect().center();
        t.translate(c.x(), c.y());
        t.rotate(-p.rotation);
        t.translate(-c.x(), -c.y());
        return view().geometry().canvasToView(t.map(boxPoint));
    }

    QPointF rotateGrip(const LayerProperties& p) const {
        const QPointF top = toView(p, QPointF(p.rect().center().x(), p.rect().top()));
        const QPointF centre = toView(p, p.rect().center());
        // The grip stands kRotateReach pixels beyond the midpoint of the top edge, along the
        // direction from the centre to that midpoint, so it turns with the box; a box of zero
        // height falls back to straight up.
        QPointF dir = top - centre;
        const double len = std::hypot(dir.x(), dir.y());
        if (len < 1e-9)
            dir = QPointF(0, -1);
        else
            dir /= len;
        return top + dir * kRotateReach;
    }

    BoxHit gripAt(const LayerProperties& p, const QPointF& pos) const {
        if (!p.visibleBox)
            return BoxHit::None;
        const QRectF r = p.rect();
        const struct {
            BoxHit hit;
            QPointF at;
        } grips[] = {{BoxHit::TopLeft, r.topLeft()},
                     {BoxHit::TopRight, r.topRight()},
                     {BoxHit::BottomLeft, r.bottomLeft()},
                     {BoxHit::BottomRight, r.bottomRight()},
                     {BoxHit::Top, {r.center().x(), r.top()}},
                     {BoxHit::Bottom, {r.center().x(), r.bottom()}},
                     {BoxHit::Left, {r.left(), r.center().y()}},
                     {BoxHit::Right, {r.right(), r.center().y()}}};
        // The rotate grip is tested before the eight box grips, so it wins where they overlap.
        if (view().mouseInteractLayers().testFlag(MouseInteractLayerItem::RotateLayers)) {
            const QPointF g = rotateGrip(p);
            if (std::hypot(g.x() - pos.x(), g.y() - pos.y()) <= kGripRadius)
                return BoxHit::Rotate;
        }
        // Corners come before edge midpoints in the table, so on a tiny box whose grips overlap a
        // corner wins.
        for (const auto& g : grips) {
            const QPointF v = toView(p, g.at);
            if (std::hypot(v.x() - pos.x(), v.y() - pos.y()) <= kGripRadius)
                return g.hit;
        }
        return BoxHit::None;
    }

    static QCursor resizeCursor(BoxHit hit, double rotation) {
        // The cursor of the nearest of four directions after the box's rotation.
        double a = 0;
        switch (hit) {
        case BoxHit::Left: case BoxHit::Right: a = 0; break;
        case BoxHit::Top: case BoxHit::Bottom: a = 90; break;
        case BoxHit::TopRight: case BoxHit::BottomLeft: a = 45; break;
        default: a = 135; break;
        }
        // Brings the grip's direction plus the rotation into [0, 180) and picks the nearest of 0,
        // 45, 90 and 135 degrees. For example a Right grip (0) on a box rotated 30 gives 30, and
        // lround(0.67) = 1 picks the diagonal cursor; 170 rounds to 4, which % 4 wraps back to
        // horizontal.
        a = std::fmod(std::fmod(a + rotation, 180) + 180, 180);
        const int step = int(std::lround(a / 45)) % 4;
        static const Qt::CursorShape shapes[] = {Qt::SizeHorCursor, Qt::SizeBDiagCursor, Qt::SizeVerCursor,
                                                 Qt::SizeFDiagCursor};
        return shapes[step];
    }

    BoxHit m_hit = BoxHit::None;
    bool m_changed = false;
    QPointF m_start, m_startView, m_leadOffset;
    QRect m_dragged; // canvas pixels the drag has repainted
    std::vector<LayerId> m_ids;
    std::vector<LayerProperties> m_before;
    std::unique_ptr<LayerPropertiesCommand> m_command;
};

} // namespace

double snapToGrid(double v, int grid) {
    // A grid of 0 or less leaves v as it is; for example v 23 with grid 8 gives round(2.875) * 8 =
    // 24.
    return grid > 0 ? std::round(v / grid) * grid : v;
}

QRectF resizeBox(const QRectF& box, BoxHit hit, const QPointF& delta, double aspect) {
    double l = box.left(), t = box.top(), r = box.right(), b = box.bottom();
    const bool left = hit == BoxHit::Left || hit == BoxHit::TopLeft || hit == BoxHit::BottomLeft;
    const bool right = hit == BoxHit::Right || hit == BoxHit::TopRight || hit == BoxHit::BottomRight;
    const bool top = hit == BoxHit::Top || hit == BoxHit::TopLeft || hit == BoxHit::TopRight;
    const bool bottom = hit == BoxHit::Bottom || hit == BoxHit::BottomLeft || hit == BoxHit::BottomRight;
    // Each dragged edge moves by delta but stops 1 pixel short of the opposite edge, so the box
    // never turns inside out.
    if (left)
        l = std::min(l + delta.x(), r - 1);
    if (right)
        r = std::max(r + delta.x(), l + 1);
    if (top)
        t = std::min(t + delta.y(), b - 1);
    if (bottom)
        b = std::max(b + delta.y(), t + 1);
    if (aspect > 0) {
        double w = r - l, h = b - t;
        const bool horizontalOnly = (left || right) && !(top || bottom);
        const bool verticalOnly = (top || bottom) && !(left || right);
        // An edge grip takes the ratio from the axis it moves, and a corner grip from whichever
        // side is relatively larger. For example, a 100×50 box with aspect 2 whose corner is
        // dragged to 120×50 gives w / aspect = 60 ≥ 50, so h becomes 60.
        if (horizontalOnly || (!verticalOnly && w / aspect >= h))
            h = w / aspect;
        else
            w = h * aspect;
        w = std::max(1.0, w);
        h = std::max(1.0, h);
        // Keep the side opposite the dragged grip (the centre line for an edge grip).
        const auto span = [](double& lo, double& hi, double length, bool dragLo, bool dragHi) {
            if (dragLo) {
                lo = hi - length;
            } else if (dragHi) {
                hi = lo + length;
            } else {
                const double c = (lo + hi) / 2;
                lo = c - length / 2;
                hi = c + length / 2;
            }
        };
        // Along an axis with neither edge dragged, for example the height under a Right grip, the
        // new length is centred on the old middle.
        span(l, r, w, left, right);
        span(t, b, h, top, bottom);
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

void registerLayerTransformInteraction() {
    // The same factory is registered under all three layer items, so each of them creates this one
    // interaction.
    const ViewInteractionFactory make = [](VariantView& v) { return std::make_unique<LayerTransformInteraction>(v); };
    registerViewInteraction(MouseInteractLayerItem::MoveLayers, make);
    registerViewInteraction(MouseInteractLayerItem::ResizeLayers, make);
    registerViewInteraction(MouseInteractLayerItem::RotateLayers, make);
}

} // namespace kestrova
