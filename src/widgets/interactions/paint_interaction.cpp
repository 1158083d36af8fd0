#include "widgets/interactions/paint_interaction.h"

#include "engine/document/commands/stroke_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/paint/clone_stroke.h"
#include "engine/paint/retouch.h"
#include "engine/paint/stroke.h"
#include "widgets/variant_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// Strokes paint only inside the view's image selection, when there is one.
const Selection* selectionOf(VariantView& view) {
    return view.hasSelection() ? &view.selection() : nullptr;
}

// The tip's outline (size in layer pixels, turned by angle degrees) around the pointer at
// viewportPos, carried from the layer's pixels to the canvas and then the viewport.
QPainterPath outlineOnScreen(const VariantView& view, const QTransform& toLayer, QSizeF size, bool round,
                             double angle, QPointF viewportPos) {
    const QPointF centre = toLayer.map(view.viewToCanvas(viewportPos));
    QPainterPath outline;
    const QRectF box(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    if (round)
        outline.addEllipse(box);
    else
        outline.addRect(box);
    QTransform place;
    place.translate(centre.x(), centre.y());
    place.rotate(-angle);
    const QPointF origin = view.geometry().canvasToView(QPointF());
    const QTransform canvasToView =
        QTransform::fromScale(view.zoom(), view.zoom()) * QTransform::fromTranslate(origin.x(), origin.y());
    return (place * toLayer.inverted() * canvasToView).map(outline);
}

void strokeOutline(QPainter& painter, const QPainterPath& path) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 3));
    painter.drawPath(path);
    painter.setPen(QPen(QColor(0, 0, 0, 220), 1));
    painter.drawPath(path);
    painter.restore();
}

bool sameShape(const QPainterPath& a, const QPainterPath& b) {
    if (a.elementCount() != b.elementCount())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element p = a.elementAt(i), q = b.elementAt(i);
        if (p.type != q.type || std::abs(p.x - q.x) > 1.0 / 64 || std::abs(p.y - q.y) > 1.0 / 64)
            return false;
    }
    return true;
}

// Where the outline was last drawn, so that the next move repaints exactly that.
struct {
    const QPaintDevice* device = nullptr;
    QRect rect;
} g_lastOutline;

// Draws the tip's outline around the pointer at `anchor`. Stroking a large antialiased outline
// costs more than the rest of a brush frame, so its picture is kept while the shape stays the
// same and is drawn on the device pixel nearest the pointer (a mouse's pointer sits on one; a
// pen's is at most half a pixel off). Huge outlines are stroked each time instead.
void drawOutline(QPainter& painter, const QPainterPath& path, QPointF anchor) {
    static QPainterPath cachedShape;
    static QImage cachedImage;
    static QPoint cachedOffset;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QPainterPath shape = path.translated(-anchor);
    const QRect box = shape.boundingRect().toAlignedRect().adjusted(-3, -3, 3, 3); // the 3-px pen
    if (double(box.width()) * box.height() * dpr * dpr > 1024.0 * 1024.0) {
        strokeOutline(painter, path);
        g_lastOutline = {painter.device(), path.boundingRect().toAlignedRect().adjusted(-3, -3, 3, 3)};
        return;
    }
    if (cachedImage.isNull() || cachedImage.devicePixelRatio() != dpr || !sameShape(shape, cachedShape)) {
        cachedImage = QImage((QSizeF(box.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        cachedImage.setDevicePixelRatio(dpr);
        cachedImage.fill(Qt::transparent);
        QPainter p(&cachedImage);
        p.translate(-box.topLeft());
        strokeOutline(p, shape);
        cachedShape = shape;
        cachedOffset = box.topLeft();
    }
    const QPointF snapped(std::round(anchor.x() * dpr) / dpr, std::round(anchor.y() * dpr) / dpr);
    painter.drawImage(snapped + QPointF(cachedOffset), cachedImage);
    g_lastOutline = {painter.device(),
                     QRectF(snapped + QPointF(cachedOffset), QSizeF(box.size())).toAlignedRect()};
}

} // namespace

RasterLayer* StrokeInteraction::paintableLayer(VariantView& view) {
    Layer* layer = view.document().layers().current();
    if (!layer || layer->kind() != LayerKind::Image)
        return nullptr;
    const LayerProperties& p = layer->properties();
    // The background is always locked in place; a layer the user locked is kept from paint too.
    const bool userLocked = p.locked && view.document().layers().currentIndex() > 0;
    if (!p.visible || userLocked || p.width < 1 || p.height < 1)
        return nullptr;
    auto* raster = static_cast<RasterLayer*>(layer);
    return raster->bitmap().isNull() ? nullptr : raster;
}

QTransform StrokeInteraction::canvasToLayerPixels(const RasterLayer& layer) {
    const LayerProperties& p = layer.properties();
    const Bitmap& b = layer.bitmap();
    // Layer box → pixels, then the box's own placement on the canvas.
    const QTransform boxToPixels = QTransform::fromScale(b.width() / p.width, b.height() / p.height);
    return p.layerToCanvas().inverted() * boxToPixels;
}

StrokePoint StrokeInteraction::samplePoint(const QPointF& viewportPos) const {
    StrokePoint s;
    s.pos = m_toLayer.map(view().viewToCanvas(viewportPos));
    const PenSample pen = view().currentPen();
    s.pressure = pen.pressure;
    s.tiltX = pen.tiltX;
    s.tiltY = pen.tiltY;
    return s;
}

QPointF StrokeInteraction::layerToViewport(const QPointF& layerPos) const {
    return view().geometry().canvasToView(m_fromLayer.map(layerPos));
}

void StrokeInteraction::repaint(const QRect& layerRect) {
    if (layerRect.isEmpty())
        return;
    const QRectF canvas = m_fromLayer.mapRect(QRectF(layerRect)).adjusted(-1, -1, 1, 1);
    // The view shows the change at once; the window (captions, buttons, panels) hears of the
    // stroke once, when the release records it: refreshing it at every move would cost more than
    // the rest of the move.
    const QSignalBlocker quiet(&view());
    view().documentChanged(canvas.toAlignedRect());
}

bool StrokeInteraction::mousePress(QMouseEvent& event) {
    if (event.button() != Qt::LeftButton)
        return false;
    if (pressBeforeStroke(event))
        return true;
    RasterLayer* layer = paintableLayer(view());
    if (!layer)
        return true; // nothing to paint on: the press is the tool's all the same
    m_toLayer = canvasToLayerPixels(*layer);
    m_fromLayer = m_toLayer.inverted();
    const LayerProperties& p = layer->properties();
    const StrokePoint first = samplePoint(event.position());
    m_stroke = makeStroke(layer->bitmap(), QPoint(int(std::lround(p.posX)), int(std::lround(p.posY))), first.pos);
    if (!m_stroke || !m_stroke->isValid()) {
        m_stroke.reset();
        return true;
    }
    m_layer = layer->id();
    m_stroke->addPoint(first);
    repaint(m_stroke->takeDirtyRect());
    return true;
}

bool StrokeInteraction::mouseMove(QMouseEvent& event) {
    const QPointF previous = m_hover.value_or(event.position());
    m_hover = event.position();
    if (m_stroke && (event.buttons() & Qt::LeftButton)) {
        m_stroke->addPoint(samplePoint(event.position()));
        repaint(m_stroke->takeDirtyRect());
    }
    // The outline moved: repaint where it was drawn and where it is, not the whole view (a tool
    // whose marks follow the pointer repaints them itself).
    if (g_lastOutline.device == view().viewport())
        view().viewport()->update(g_lastOutline.rect);
    const TipOutline tip = tipOutline();
    if (tip.size.isEmpty())
        return m_stroke != nullptr;
    RasterLayer* layer = paintableLayer(view());
    const QTransform toLayer = layer ? canvasToLayerPixels(*layer) : QTransform();
    for (const QPointF& at : {previous, *m_hover})
        view().viewport()->update(outlineOnScreen(view(), toLayer, tip.size, tip.round, tip.angle, at)
                                      .boundingRect()
                                      .toAlignedRect()
                                      .adjusted(-3, -3, 3, 3)); // the 3-px pen
    return m_stroke != nullptr;
}

bool StrokeInteraction::mouseRelease(QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !m_stroke)
        return false;
    std::unique_ptr<PaintStroke> stroke = std::move(m_stroke);
    stroke->finish();
    repaint(stroke->takeDirtyRect());
    Document& document = view().document();
    const bool recorded = StrokeCommand::push(document, m_layer, *stroke, caption());
    stroke.reset();
    strokeFinished();
    if (recorded)
        emit view().imageChanged();
    return true;
}

void StrokeInteraction::mouseLeave() {
    m_hover.reset();
    view().overlayChanged();
}

void StrokeInteraction::paintOverlay(QPainter& painter) {
    paintMarks(painter);
    if (!m_hover)
        return;
    RasterLayer* layer = paintableLayer(view());
    const TipOutline tip = tipOutline();
    if (tip.size.isEmpty())
        return;
    const QTransform toLayer = layer ? canvasToLayerPixels(*layer) : QTransform();
    const QPainterPath onScreen = outlineOnScreen(view(), toLayer, tip.size, tip.round, tip.angle, *m_hover);
    drawOutline(painter, onScreen, *m_hover);
}

QCursor StrokeInteraction::cursorAt(const QPointF&) const {
    return Qt::CrossCursor;
}

namespace {

class BrushInteraction : public StrokeInteraction {
public:
    using StrokeInteraction::StrokeInteraction;

protected:
    BrushParams params() const {
        const PaintTools& tools = view().paintTools();
        BrushParams p = tools.brush;
        if (tools.brushSize > 0)
            p.width = p.height = tools.brushSize;
        return p;
    }
    std::unique_ptr<PaintStroke> makeStroke(Bitmap& layer, QPoint offset, const QPointF&) override {
        return std::make_unique<Stroke>(layer, params(), selectionOf(view()), offset);
    }
    TipOutline tipOutline() const override {
        const BrushParams p = params();
        TipOutline t;
        t.size = QSizeF(p.width, p.height);
        t.round = p.fill == BrushFill::Spray || p.shape == BrushShape::Circle;
        t.angle = p.fill == BrushFill::Spray ? 0 : p.angle;
        return t;
    }
    QString caption() const override { return QString::fromLatin1(view().paintTools().brushCaption); }
};

// The clone tool: the first click picks the source; the next press starts cloning with the
// offset from that pointer position to the source, kept for every later stroke until cloning
// ends (Esc, "Finish").
class CloneInteraction : public StrokeInteraction {
public:
    using StrokeInteraction::StrokeInteraction;

    bool wantsKey(const QKeyEvent& event) const override {
        return event.key() == Qt::Key_Escape && view().paintTools().cloning.active();
    }
    bool keyPress(QKeyEvent& event) override {
        if (!wantsKey(event))
            return false;
        cancelCloning(view());
        return true;
    }
    bool mouseMove(QMouseEvent& event) override {
        // The source marker follows the pointer at the cloning offset: repaint where it was
        // and where it goes.
        const CloneState& c = view().paintTools().cloning;
        if (c.offset && m_hover) {
            view().viewport()->update(markerRect(*m_hover));
            view().viewport()->update(markerRect(event.position()));
        }
        return StrokeInteraction::mouseMove(event);
    }

protected:
    bool pressBeforeStroke(QMouseEvent& event) override {
        CloneState& c = view().paintTools().cloning;
        const QPointF canvas = view().viewToCanvas(event.position());
        if (!c.source) {
            c.source = canvas;
            c.offset.reset();
            view().overlayChanged();
            emit view().cloningChanged(true);
            return true;
        }
        if (!c.offset)
            c.offset = *c.source - canvas;
        return false;
    }
    std::unique_ptr<PaintStroke> makeStroke(Bitmap& layer, QPoint offset, const QPointF& layerPos) override {
        const CloneState& c = view().paintTools().cloning;
        RasterLayer* raster = paintableLayer(view());
        if (!c.offset || !raster)
            return nullptr;
        // The offset in the layer's own pixels: where the source of the first point lies.
        const QTransform toLayer = canvasToLayerPixels(*raster);
        const QPointF canvasPos = toLayer.inverted().map(layerPos);
        const QPointF sourcePos = toLayer.map(canvasPos + *c.offset);
        const QPoint sourceOffset = (sourcePos - layerPos).toPoint();
        const CloneToolSettings& s = view().paintTools().clone;
        TipGeometry tip;
        tip.shape = s.shape;
        tip.width = s.width;
        tip.height = s.height;
        tip.feather = s.feather;
        return std::make_unique<CloneStroke>(layer, tip, sourceOffset, selectionOf(view()), offset);
    }
    TipOutline tipOutline() const override {
        const CloneToolSettings& s = view().paintTools().clone;
        return {QSizeF(s.width, s.height), s.shape != BrushShape::Rectangle, 0};
    }
    QString caption() const override { return QStringLiteral("Clone"); }
    // The viewport rectangle of the source marker while the pointer is at `pointer`.
    QRect markerRect(const QPointF& pointer) const {
        const CloneState& c = view().paintTools().cloning;
        const QPointF canvas = view().viewToCanvas(pointer) + c.offset.value_or(QPointF());
        const QPointF at = view().geometry().canvasToView(canvas);
        return QRectF(at - QPointF(12, 12), QSizeF(24, 24)).toAlignedRect();
    }
    void paintMarks(QPainter& painter) override {
        const CloneState& c = view().paintTools().cloning;
        if (!c.source)
            return;
        // The source: where it was picked, then following the pointer at the fixed offset.
        QPointF canvas = *c.source;
        if (c.offset && m_hover)
            canvas = view().viewToCanvas(*m_hover) + *c.offset;
        const QPointF at = view().geometry().canvasToView(canvas);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& [colour, width] : {std::pair(QColor(255, 255, 255, 220), 3.0), std::pair(QColor(0, 0, 0), 1.0)}) {
            painter.setPen(QPen(colour, width));
            painter.drawLine(at + QPointF(-9, 0), at + QPointF(9, 0));
            painter.drawLine(at + QPointF(0, -9), at + QPointF(0, 9));
            painter.drawEllipse(at, 5, 5);
        }
        painter.restore();
    }
};

// The retouch tool: every mode of RetouchStroke; in the Inpaint mode (the heal tool) nothing
// changes until the release, so the marked path is drawn over the picture meanwhile.
class RetouchInteraction : public StrokeInteraction {
public:
    using StrokeInteraction::StrokeInteraction;

    bool mouseMove(QMouseEvent& event) override {
        if (stroking() && (event.buttons() & Qt::LeftButton) && healing()) {
            const QPointF from = m_marks.empty() ? view().viewToCanvas(event.position()) : m_marks.back();
            m_marks.push_back(view().viewToCanvas(event.position()));
            // The new piece of the marked path.
            const RetouchParams& r = view().paintTools().retouch;
            const double half = std::max(2.0, std::max(r.width, r.height) * view().zoom()) / 2 + 2;
            const QRectF piece = QRectF(view().geometry().canvasToView(from), view().geometry().canvasToView(m_marks.back()))
                                     .normalized()
                                     .adjusted(-half, -half, half, half);
            view().viewport()->update(piece.toAlignedRect());
        }
        return StrokeInteraction::mouseMove(event);
    }

protected:
    bool healing() const { return view().paintTools().retouch.mode == RetouchMode::Inpaint; }
    bool pressBeforeStroke(QMouseEvent& event) override {
        m_marks.clear();
        if (healing())
            m_marks.push_back(view().viewToCanvas(event.position()));
        return false;
    }
    std::unique_ptr<PaintStroke> makeStroke(Bitmap& layer, QPoint offset, const QPointF&) override {
        return std::make_unique<RetouchStroke>(layer, view().paintTools().retouch, selectionOf(view()), offset);
    }
    TipOutline tipOutline() const override {
        const RetouchParams& r = view().paintTools().retouch;
        return {QSizeF(r.width, r.height), r.shape == BrushShape::Circle, 0};
    }
    QString caption() const override { return healing() ? QStringLiteral("Heal") : QStringLiteral("Retouch"); }
    void strokeFinished() override {
        m_marks.clear();
        view().overlayChanged();
    }
    void paintMarks(QPainter& painter) override {
        if (m_marks.empty())
            return;
        const RetouchParams& r = view().paintTools().retouch;
        QPainterPath path(view().geometry().canvasToView(m_marks.front()));
        for (const QPointF& p : m_marks)
            path.lineTo(view().geometry().canvasToView(p));
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const double width = std::max(2.0, std::max(r.width, r.height) * view().zoom());
        painter.setPen(QPen(QColor(255, 60, 60, 110), width, Qt::SolidLine,
                            r.shape == BrushShape::Circle ? Qt::RoundCap : Qt::SquareCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.restore();
    }

private:
    std::vector<QPointF> m_marks; // canvas points of the heal stroke in progress
};

} // namespace

void cancelCloning(VariantView& view) {
    CloneState& c = view.paintTools().cloning;
    if (!c.active())
        return;
    c = CloneState();
    view.overlayChanged();
    emit view.cloningChanged(false);
}

void registerPaintInteractions() {
    registerViewInteraction(MouseInteractItem::BrushTool,
                            [](VariantView& view) { return std::make_unique<BrushInteraction>(view); });
    registerViewInteraction(MouseInteractItem::CloneTool,
                            [](VariantView& view) { return std::make_unique<CloneInteraction>(view); });
    registerViewInteraction(MouseInteractItem::RetouchTool,
                            [](VariantView& view) { return std::make_unique<RetouchInteraction>(view); });
}

} // namespace kestrova
