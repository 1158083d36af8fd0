#include "widgets/interactions/paint_interaction.h"

#include "engine/document/commands/stroke_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/paint/stroke.h"
#include "widgets/variant_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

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
        return std::make_unique<Stroke>(layer, params(), nullptr, offset);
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

} // namespace

void registerPaintInteractions() {
    registerViewInteraction(MouseInteractItem::BrushTool,
                            [](VariantView& view) { return std::make_unique<BrushInteraction>(view); });
}

} // namespace kestrova
