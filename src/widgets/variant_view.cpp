/*
 * Shows a Document in a scroll area. m_geometry (zoom, scroll, canvas and viewport sizes) maps
 * canvas to view, and most changes to it pass through geometryChanged, which keeps the scroll
 * bars, rulers, repaint and viewChanged in step. A ViewRenderer paints the canvas and signals when
 * a frame is ready. Mouse, key and overlay work goes to the interaction object built from the two
 * interaction flag sets. The selection is cached as outlines and bounds and drawn as marching ants
 * that a timer moves. Tablet events only record the latest pen sample for the mouse events that
 * follow.
 */
#include "widgets/variant_view.h"

#include "engine/document/document.h"
#include "engine/document/layer.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabletEvent>
#include <QWheelEvent>

#include <cmath>

namespace kestrova {

namespace {

// Built once and shared by paintCanvas and grabViewport. The 16×16 tile with two grey 8×8 squares
// on white is the checker under transparent pixels.
QBrush chessboardBrush() {
    static const QBrush brush = [] {
        QPixmap tile(16, 16);
        tile.fill(QColor(0xff, 0xff, 0xff));
        QPainter p(&tile);
        p.fillRect(0, 0, 8, 8, QColor(0xcc, 0xcc, 0xcc));
        p.fillRect(8, 8, 8, 8, QColor(0xcc, 0xcc, 0xcc));
        return QBrush(tile);
    }();
    return brush;
}

} // namespace

// The rulers and their corner are created hidden; setRulersVisible shows them.
VariantView::VariantView(std::unique_ptr<Document> document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(std::move(document)), m_background(0x20, 0x22, 0x24) {
    setObjectName("ImageEnView");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_rulerTop = new Ruler(Qt::Horizontal, this);
    m_rulerLeft = new Ruler(Qt::Vertical, this);
    m_rulerCorner = new QWidget(this);
    m_rulerCorner->setFixedSize(Ruler::kThickness, Ruler::kThickness);
    m_rulerTop->hide();
    m_rulerLeft->hide();
    m_rulerCorner->hide();
    m_geometry.canvas = m_document->canvasSize();
    m_renderer = new ViewRenderer(*m_document, this);
    // Frames the renderer finishes later repaint the viewport through this connection.
    connect(m_renderer, &ViewRenderer::pictureReady, viewport(), qOverload<>(&QWidget::update));
    // The selection starts at the canvas size; syncSelectionSize compares against that size.
    m_selection = Selection(m_document->canvasSize());
    // The ants move every 120 ms, but the timer runs only while a selection exists (see
    // notifySelectionChanged).
    m_antsTimer.setInterval(120);
    connect(&m_antsTimer, &QTimer::timeout, this, [this] { antsTick(); });
}

// The renderer is destroyed first (it waits for its worker), while the document still exists.
VariantView::~VariantView() {
    // Without this delete, QObject's child cleanup would run only after the members, m_document
    // among them, are destroyed.
    delete m_renderer;
}

// The file and version names live in the document's settings, not in the view.
QString VariantView::TheFileName() const {
    return m_document->settings().fileName;
}

void VariantView::setTheFileName(const QString& path) {
    m_document->settings().fileName = path;
}

QString VariantView::VersionName() const {
    return m_document->settings().versionName;
}

void VariantView::setVersionName(const QString& name) {
    m_document->settings().versionName = name;
}

// ---- zoom and scroll -------------------------------------------------------------------------

void VariantView::setZoom(double zoom) {
    // Zooms around the viewport centre, so the canvas point shown there stays put.
    zoomAround(zoom, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void VariantView::zoomAround(double zoom, const QPointF& viewportPos) {
    // Any explicit zoom ends the fitted state, so later resizes no longer refit.
    m_stayFitted = false;
    const double before = m_geometry.zoom;
    m_geometry.zoomAround(zoom, viewportPos);
    geometryChanged();
    // zoomChanged is emitted only when the geometry's zoomAround actually changed the value.
    if (m_geometry.zoom != before)
        emit zoomChanged(m_geometry.zoom);
}

void VariantView::fit() {
    m_stayFitted = true;
    // The viewport size is stored before fitZoom, which computes from m_geometry. The scroll
    // resets to its start.
    m_geometry.viewport = viewport()->size();
    const double before = m_geometry.zoom;
    m_geometry.zoom = m_geometry.fitZoom();
    m_geometry.scroll = {};
    geometryChanged();
    if (m_geometry.zoom != before)
        emit zoomChanged(m_geometry.zoom);
}

void VariantView::requestFit() {
    // A hidden or empty viewport cannot give a fit zoom. In that case the flag is set, and
    // resizeEvent consumes it once the viewport has a size.
    if (isVisible() && viewport()->width() > 0 && viewport()->height() > 0)
        fit();
    else
        m_fitPending = true;
}

void VariantView::fitThroughResizes(int ms) {
    // For `ms` after this call, every resize refits, even if fitted mode is not otherwise in
    // force.
    m_fitUntil.setRemainingTime(ms);
    requestFit();
}

void VariantView::geometryChanged() {
    // The canvas size is reread from the document, so a cropped or resized canvas is picked up
    // here. The scroll is clamped after both sizes are current.
    m_geometry.canvas = m_document->canvasSize();
    m_geometry.viewport = viewport()->size();
    m_geometry.clampScroll();
    updateScrollBars();
    updateRulers();
    viewport()->update();
    emit viewChanged();
}

void VariantView::updateScrollBars() {
    // One scroll bar step is one view pixel.
    m_updatingScrollBars = true;
    const QSizeF range = m_geometry.scrollRange();
    const double z = m_geometry.zoom;
    // Ranges are in view pixels (canvas range × zoom), rounded up so the last fraction of the
    // canvas can be reached.
    horizontalScrollBar()->setRange(0, int(std::ceil(range.width() * z)));
    verticalScrollBar()->setRange(0, int(std::ceil(range.height() * z)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setValue(int(std::lround(m_geometry.scroll.x() * z)));
    verticalScrollBar()->setValue(int(std::lround(m_geometry.scroll.y() * z)));
    m_updatingScrollBars = false;
}

void VariantView::scrollContentsBy(int, int) {
    if (m_updatingScrollBars)
        return;
    const double z = m_geometry.zoom;
    // Ignores the pixel deltas and rebuilds the canvas scroll from the bar values, divided by the
    // zoom.
    m_geometry.scroll = QPointF(horizontalScrollBar()->value() / z, verticalScrollBar()->value() / z);
    m_geometry.clampScroll();
    updateRulers();
    viewport()->update();
    emit viewChanged();
}

void VariantView::setOuterBackground(const QColor& colour) {
    m_background = colour;
    viewport()->update();
}

void VariantView::setRulersVisible(bool visible) {
    m_rulersVisible = visible;
    m_rulerTop->setVisible(visible);
    m_rulerLeft->setVisible(visible);
    m_rulerCorner->setVisible(visible);
    layoutRulers();
    geometryChanged();
}

void VariantView::setRulerUnits(RulerUnits units) {
    m_rulerTop->setUnits(units);
    m_rulerLeft->setUnits(units);
}

void VariantView::layoutRulers() {
    const int t = m_rulersVisible ? Ruler::kThickness : 0;
    // The margins leave room for the rulers (none when hidden). The rulers are placed around the
    // viewport geometry that results.
    setViewportMargins(t, t, 0, 0);
    const QRect vp = viewport()->geometry();
    m_rulerCorner->move(vp.left() - t, vp.top() - t);
    m_rulerTop->setGeometry(vp.left(), vp.top() - t, vp.width(), t);
    m_rulerLeft->setGeometry(vp.left() - t, vp.top(), t, vp.height());
}

void VariantView::updateRulers() {
    if (!m_rulersVisible)
        return;
    const QPointF o = m_geometry.canvasOrigin();
    // Each ruler gets the view coordinate of canvas 0 on its axis and its own axis resolution.
    m_rulerTop->setMapping(o.x(), m_geometry.zoom, m_document->settings().dpiX);
    m_rulerLeft->setMapping(o.y(), m_geometry.zoom, m_document->settings().dpiY);
}

void VariantView::setLayerBoxesVisible(bool visible) {
    m_layerBoxes = visible;
    viewport()->update();
}

void VariantView::setMouseInteractGeneral(MouseInteractGeneral items) {
    m_general = items;
    remakeInteraction();
}

void VariantView::setMouseInteractLayers(MouseInteractLayers items) {
    m_layerItems = items;
    remakeInteraction();
}

void VariantView::remakeInteraction() {
    // Rebuilt from both flag sets, replacing the previous interaction; then the cursor and overlay
    // are refreshed.
    m_interactionObject = makeViewInteraction(*this, m_general, m_layerItems);
    applyCursor();
    viewport()->update();
}

void VariantView::setAutoCursors(bool on) {
    m_autoCursors = on;
    applyCursor();
}

void VariantView::setToolCursor(ToolCursor cursor) {
    m_cursor = cursor;
    applyCursor();
}

void VariantView::applyCursor() {
    // With auto cursors, the interaction chooses the cursor for where the pointer is now.
    // Otherwise the tool cursor is used, or the default one when auto is on but there is no
    // interaction.
    if (m_autoCursors && m_interactionObject) {
        const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
        viewport()->setCursor(m_interactionObject->cursorAt(pos));
    } else {
        viewport()->setCursor(toolCursor(m_autoCursors ? ToolCursor::Default : m_cursor));
    }
}

void VariantView::setToolHint(const QString& hint) {
    m_hint = hint;
    viewport()->setToolTip(hint);
}

void VariantView::setLayersSnap(bool on, int distance) {
    m_snap = on;
    // The snap distance is kept at 1 or more.
    m_snapDistance = std::max(1, distance);
}

void VariantView::scrollTo(const QPointF& canvasTopLeft) {
    m_stayFitted = false;
    m_geometry.scroll = canvasTopLeft;
    geometryChanged();
}

void VariantView::setZoomFilter(int filter) {
    m_zoomFilter = filter;
    constexpr int kNearestNeighbor = 7, kNearestNeighborWic = 14;
    // Only the filter values 7 and 14 turn smooth sampling off; the value itself is kept in
    // m_zoomFilter.
    m_renderer->setSmoothSampling(filter != kNearestNeighbor && filter != kNearestNeighborWic);
    viewport()->update();
}

void VariantView::documentChanged() {
    // The selection is resynced first, so a new canvas size drops the old selection before the
    // renderer and geometry update.
    syncSelectionSize();
    m_renderer->documentChanged();
    geometryChanged();
    emit imageChanged();
}

void VariantView::documentChanged(const QRect& canvasRect) {
    // A different canvas size takes the full path. Otherwise only the changed region is
    // re-rendered and repainted.
    if (m_document->canvasSize() != m_geometry.canvas) { // the canvas itself changed
        documentChanged();
        return;
    }
    m_renderer->regionChanged(canvasRect);
    // One is added to bottomRight because QRect's corner is inclusive. Example: canvas rect
    // (10,10) 5×5 at zoom 2 with origin 0 covers view 20..30.
    const QRectF shown = QRectF(m_geometry.canvasToView(canvasRect.topLeft()),
                                m_geometry.canvasToView(canvasRect.bottomRight() + QPoint(1, 1)));
    // A one-pixel margin covers rounding of fractional view edges.
    viewport()->update(shown.toAlignedRect().adjusted(-1, -1, 1, 1));
    emit imageChanged();
}

void VariantView::setDragFrames(bool on, const QRect& dragged) {
    // Nothing happens when the draft state is unchanged. Leaving draft re-renders the dragged area
    // and repaints.
    if (m_renderer->draft() == on)
        return;
    m_renderer->setDraft(on);
    if (!on && !dragged.isEmpty()) {
        m_renderer->regionChanged(dragged);
        viewport()->update();
    }
}

void VariantView::overlayChanged() {
    viewport()->update();
}

// ---- painting --------------------------------------------------------------------------------

void VariantView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    // The paint order is the stacking order: background, canvas, pixel grid (only from
    // kPixelGridFromZoom), layer box, ants, then the interaction overlay on top.
    p.fillRect(event->rect(), m_background);
    paintCanvas(p, event->rect());
    if (m_geometry.zoom >= kPixelGridFromZoom)
        paintPixelGrid(p);
    if (m_layerBoxes)
        paintLayerBox(p);
    paintSelection(p);
    if (m_interactionObject)
        m_interactionObject->paintOverlay(p);
}

void VariantView::paintCanvas(QPainter& p, const QRect&) {
    m_geometry.viewport = viewport()->size();
    // Records whether the renderer drew a sharp picture, after the viewport size is refreshed.
    m_pictureSharp = m_renderer->paint(p, m_geometry, chessboardBrush());
}

void VariantView::paintPixelGrid(QPainter& p) {
    const QRectF visible = m_geometry.visibleCanvasRect();
    p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1));
    const int x0 = int(std::floor(visible.left())), x1 = int(std::ceil(visible.right()));
    const int y0 = int(std::floor(visible.top())), y1 = int(std::ceil(visible.bottom()));
    const QPointF top = m_geometry.canvasToView(QPointF(x0, y0));
    const QPointF bottom = m_geometry.canvasToView(QPointF(x1, y1));
    for (int x = x0; x <= x1; ++x) {
        // Flooring and adding 0.5 puts each one-pixel line on a pixel centre, so grid lines stay
        // crisp.
        const double vx = std::floor(m_geometry.canvasToView(QPointF(x, 0)).x()) + 0.5;
        p.drawLine(QPointF(vx, top.y()), QPointF(vx, bottom.y()));
    }
    for (int y = y0; y <= y1; ++y) {
        const double vy = std::floor(m_geometry.canvasToView(QPointF(0, y)).y()) + 0.5;
        p.drawLine(QPointF(top.x(), vy), QPointF(bottom.x(), vy));
    }
}

void VariantView::paintLayerBox(QPainter& p) {
    const LayerStack& layers = m_document->layers();
    const int current = layers.currentIndex();
    if (current <= 0) // the background has no box
        return;
    const Layer& layer = layers.at(current);
    if (!layer.properties().visibleBox)
        return;
    const QRectF r = layer.properties().rect();
    // The box is drawn in a frame centred on the layer and turned by minus its rotation, with its
    // size scaled by the zoom.
    const QPointF c = m_geometry.canvasToView(r.center());
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(-layer.properties().rotation);
    const double z = m_geometry.zoom;
    const QRectF box(-r.width() * z / 2, -r.height() * z / 2, r.width() * z, r.height() * z);
    p.save();
    p.setTransform(t);
    p.setCompositionMode(QPainter::RasterOp_NotDestination); // inverting, visible on any picture
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    // The composition mode is reset, so the eight grips (corners and edge midpoints, radius 5)
    // draw as normal filled circles.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    const QPointF grips[] = {box.topLeft(),    box.topRight(),    box.bottomLeft(),  box.bottomRight(),
                             {box.center().x(), box.top()},       {box.center().x(), box.bottom()},
                             {box.left(), box.center().y()},      {box.right(), box.center().y()}};
    for (const QPointF& g : grips)
        p.drawEllipse(g, 5, 5);
    p.restore();
}

// ---- image selection -------------------------------------------------------------------------

Selection& VariantView::selection() {
    // The mutable accessor resyncs the size first; the const one returns the selection as it
    // stands.
    syncSelectionSize();
    return m_selection;
}

const Selection& VariantView::selection() const {
    return m_selection;
}

// A canvas of another size (crop, resize, rotation) starts without a selection.
void VariantView::syncSelectionSize() {
    // A matching size is a no-op. The signal fires only when a selection or outline was on show.
    if (m_selection.size() == m_document->canvasSize())
        return;
    const bool had = hasSelection();
    m_selection = Selection(m_document->canvasSize());
    if (had || !m_selectionOutlines.empty())
        notifySelectionChanged();
}

void VariantView::notifySelectionChanged() {
    // The old ants rectangle is taken before the cache changes, and the union of old and new is
    // repainted. Painting and ticks read only these cached outlines and bounds, so every selection
    // change must end here.
    const QRect before = antsViewRect();
    m_selectionOutlines = m_selection.isNull() ? std::vector<QPolygon>() : m_selection.outlines();
    m_selectionBounds = m_selection.isNull() ? QRect() : m_selection.boundingRect();
    if (hasSelection()) {
        if (!m_antsTimer.isActive())
            m_antsTimer.start();
    } else {
        m_antsTimer.stop();
    }
    viewport()->update(before.united(antsViewRect()));
    emit selectionChanged();
}

QRect VariantView::antsViewRect() const {
    if (m_selectionBounds.isEmpty())
        return {};
    const QPointF a = m_geometry.canvasToView(QPointF(m_selectionBounds.topLeft()));
    const QPointF b = m_geometry.canvasToView(QPointF(m_selectionBounds.bottomRight() + QPoint(1, 1)));
    // Adds one to the inclusive bottomRight, widens by 2 for the outline pen, and clips to the
    // viewport.
    return QRectF(a, b).normalized().toAlignedRect().adjusted(-2, -2, 2, 2).intersected(viewport()->rect());
}

void VariantView::antsTick() {
    // The phase runs 0..7, matching the 8-pixel period of the 4-on-4-off dash.
    m_antsPhase = (m_antsPhase + 1) % 8;
    // Only the outline moves: each of its edges is repainted as a thin strip (the picture under
    // it comes from the renderer's finished frame); a very ragged outline repaints its bounds.
    const QRect bounds = antsViewRect();
    if (bounds.isEmpty())
        return;
    // Above 400 outline edges in all, one bounds update replaces the many strip updates.
    constexpr qsizetype kMaxStrips = 400;
    qsizetype edges = 0;
    for (const QPolygon& outline : m_selectionOutlines)
        edges += outline.size();
    if (edges > kMaxStrips) {
        viewport()->update(bounds);
        return;
    }
    const QRect shown = viewport()->rect();
    for (const QPolygon& outline : m_selectionOutlines)
        for (qsizetype i = 0; i < outline.size(); ++i) {
            const QPointF a = m_geometry.canvasToView(QPointF(outline[i]));
            // The modulo links the last corner back to the first, closing the outline.
            const QPointF b = m_geometry.canvasToView(QPointF(outline[(i + 1) % outline.size()]));
            const QRect strip = QRectF(a, b).normalized().toAlignedRect().adjusted(-2, -2, 2, 2).intersected(shown);
            if (!strip.isEmpty())
                viewport()->update(strip);
        }
}

void VariantView::drawAnts(QPainter& painter, const QPolygonF& outline, bool closed) const {
    if (outline.size() < 2)
        return;
    // Width-0 cosmetic pens stay one pixel at any transform. A solid white line under black dashes
    // keeps the ants visible on any picture, and the offset 8 − phase shifts the dashes each tick.
    QPen white(Qt::white, 0);
    white.setCosmetic(true);
    QPen black(Qt::black, 0);
    black.setCosmetic(true);
    black.setDashPattern({4, 4});
    black.setDashOffset(8 - m_antsPhase);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (const QPen& pen : {white, black}) {
        painter.setPen(pen);
        if (closed)
            painter.drawPolygon(outline);
        else
            painter.drawPolyline(outline);
    }
    painter.restore();
}

void VariantView::paintSelection(QPainter& p) {
    if (m_selectionOutlines.empty())
        return;
    // Outlines whose bounds miss the visible canvas, widened by a pixel, are skipped.
    const QRectF visible = m_geometry.visibleCanvasRect().adjusted(-1, -1, 1, 1);
    const double z = m_geometry.zoom;
    const QPointF o = m_geometry.canvasOrigin();
    for (const QPolygon& outline : m_selectionOutlines) {
        if (!QRectF(outline.boundingRect()).adjusted(0, 0, 1, 1).intersects(visible))
            continue;
        QPolygonF shown;
        shown.reserve(outline.size());
        for (const QPoint& c : outline)
            shown << QPointF(o.x() + c.x() * z, o.y() + c.y() * z);
        drawAnts(p, shown, true);
    }
}

QImage VariantView::grabViewport() {
    // Builds the image without painting the widget: background, then checker under the visible
    // canvas part, then a synchronous render.
    QImage img(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(m_background);
    const QSize canvas = m_document->canvasSize();
    if (canvas.isEmpty())
        return img;
    const double z = m_geometry.zoom;
    const QPointF origin = m_geometry.canvasOrigin();
    const QRectF canvasOnView(origin, QSizeF(canvas.width() * z, canvas.height() * z));
    const QRectF shown = canvasOnView.intersected(QRectF(img.rect()));
    if (shown.isEmpty())
        return img;
    QPainter p(&img);
    p.fillRect(shown, chessboardBrush());
    // Exactly the visible canvas pixels (whole pixels around the view) at this zoom.
    const QRect canvasRect = m_geometry.visibleCanvasRect().toAlignedRect().intersected(QRect(QPoint(0, 0), canvas));
    // The rendered pixels are placed at the view position of the rect's top-left.
    p.drawImage(m_geometry.canvasToView(canvasRect.topLeft()), m_renderer->renderNow(canvasRect, z));
    return img;
}

// ---- events ----------------------------------------------------------------------------------

void VariantView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutRulers();
    // A picture shown fitted stays fitted when the window grows or shrinks, until the user zooms.
    if ((m_fitPending || m_stayFitted || !m_fitUntil.hasExpired()) && !viewport()->size().isEmpty()) {
        // The pending fit is consumed here, so it runs once.
        m_fitPending = false;
        fit();
        return;
    }
    // When no fit applies, the geometry just takes the new viewport size.
    geometryChanged();
}

void VariantView::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    // On hide, the renderer gets the current geometry through keepOnlyShown.
    m_renderer->keepOnlyShown(m_geometry);
}

bool VariantView::viewportEvent(QEvent* event) {
    return QAbstractScrollArea::viewportEvent(event);
}

void VariantView::wheelEvent(QWheelEvent* event) {
    // Wheel zooms around the mouse; the direction is inverted from the scrolling sense, so
    // turning the wheel away from you zooms in.
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    // A vertical delta of 0 (a purely horizontal wheel) does nothing. nextZoomStep gets the
    // current zoom and whether the delta was positive.
    zoomAround(nextZoomStep(m_geometry.zoom, delta > 0), event->position());
    event->accept();
}

void VariantView::mousePressEvent(QMouseEvent* event) {
    const QPointF canvasPos = viewToCanvas(event->position());
    // The signal carries canvas coordinates and goes out before the interaction sees the press;
    // the event is accepted only when the interaction handled it.
    emit canvasMousePressed(canvasPos, event->button(), event->modifiers());
    if (m_interactionObject && m_interactionObject->mousePress(*event))
        event->accept();
}

void VariantView::mouseMoveEvent(QMouseEvent* event) {
    emit canvasMouseMoved(viewToCanvas(event->position()), event->buttons());
    if (m_interactionObject) {
        m_interactionObject->mouseMove(*event);
        // The cursor follows the pointer only while no button is down, so a drag keeps its cursor.
        if (m_autoCursors && event->buttons() == Qt::NoButton)
            viewport()->setCursor(m_interactionObject->cursorAt(event->position()));
    }
}

void VariantView::mouseReleaseEvent(QMouseEvent* event) {
    emit canvasMouseReleased(viewToCanvas(event->position()), event->button());
    if (m_interactionObject)
        m_interactionObject->mouseRelease(*event);
}

void VariantView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click the interaction does not handle goes to the base class.
    if (!m_interactionObject || !m_interactionObject->mouseDoubleClick(*event))
        QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void VariantView::contextMenuEvent(QContextMenuEvent* event) {
    // With no popup menus, the event is ignored and passes on to the parent.
    if (m_popupMenus == PopupMenus()) {
        event->ignore();
        return;
    }
    emit popupMenuRequested(m_popupMenus, event->globalPos());
    event->accept();
}

bool VariantView::event(QEvent* event) {
    // Keys an interaction uses (Esc ends cloning) win over the window's shortcuts for them.
    if (event->type() == QEvent::ShortcutOverride && m_interactionObject &&
        m_interactionObject->wantsKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void VariantView::tabletEvent(QTabletEvent* event) {
    m_pen.pressure = event->pressure();
    m_pen.tiltX = event->xTilt();
    m_pen.tiltY = event->yTilt();
    m_pen.msecs = QDateTime::currentMSecsSinceEpoch();
    // A release clears the time, so the mouse events after the pen lifts get default values.
    if (event->type() == QEvent::TabletRelease)
        m_pen.msecs = -1;
    event->ignore(); // Qt then sends the mouse event that the interactions handle
}

PenSample VariantView::currentPen() const {
    // A pen's mouse events follow its tablet events at once; anything older came from a mouse.
    if (m_pen.msecs >= 0 && QDateTime::currentMSecsSinceEpoch() - m_pen.msecs < 100)
        return m_pen;
    return {};
}

void VariantView::leaveEvent(QEvent* event) {
    // The interaction hears of the pointer leaving before the base class handles the event.
    if (m_interactionObject)
        m_interactionObject->mouseLeave();
    QAbstractScrollArea::leaveEvent(event);
}

void VariantView::keyPressEvent(QKeyEvent* event) {
    // Keys the interaction does not take fall through to the base class.
    if (!m_interactionObject || !m_interactionObject->keyPress(*event))
        QAbstractScrollArea::keyPressEvent(event);
}

} // namespace kestrova
