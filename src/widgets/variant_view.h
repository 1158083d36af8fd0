#pragma once
// VariantView: shows one variant (a Document) at any zoom. Only the visible part of the canvas is
// rendered, on a worker thread (ViewRenderer) while the view keeps showing the previous picture
// scaled, and from halved copies of the layers while zoomed out. It scrolls with always-visible
// scroll bars, zooms with the wheel around the mouse, draws a chessboard behind transparency,
// the pixel grid from 1000 %, optional rulers and the box and grips of the current layer.
// Editing tools plug in through the interaction hooks.
#include "engine/document/selection.h"
#include "widgets/paint_tools.h"
#include "widgets/ruler.h"
#include "widgets/view_geometry.h"
#include "widgets/view_interaction.h"
#include "widgets/view_renderer.h"

#include <QAbstractScrollArea>
#include <QDeadlineTimer>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace kestrova {

class Document;

class VariantView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double kPixelGridFromZoom = 10.0; // 1000 %

    explicit VariantView(std::unique_ptr<Document> document, QWidget* parent = nullptr);
    ~VariantView() override;

    Document& document() { return *m_document; }
    const Document& document() const { return *m_document; }

    // The variant's file and name (kept in the document's settings).
    QString TheFileName() const;
    void setTheFileName(const QString& path);
    QString VersionName() const;
    void setVersionName(const QString& name);

    double zoom() const { return m_geometry.zoom; } // 1 = 100 %
    void setZoom(double zoom);                       // around the viewport centre
    void zoomAround(double zoom, const QPointF& viewportPos);
    void fit();
    // Scrolls so that canvasTopLeft is at the viewport's top-left (clamped to the allowed range).
    void scrollTo(const QPointF& canvasTopLeft);
    // Fits as soon as the view has its size (right after creation it has none yet).
    void requestFit();
    // Fits now and again at every resize in the next `ms` milliseconds: for a window whose new
    // geometry reaches the view only later (full screen on and off).
    void fitThroughResizes(int ms = 1000);
    const ViewGeometry& geometry() const { return m_geometry; }
    QPointF viewToCanvas(const QPointF& viewportPos) const { return m_geometry.viewToCanvas(viewportPos); }

    void setOuterBackground(const QColor& colour);
    QColor outerBackground() const { return m_background; }
    void setRulersVisible(bool visible);
    bool rulersVisible() const { return m_rulersVisible; }
    void setRulerUnits(RulerUnits units);
    // Display resampling filter ordinal chosen in View > Zoom Filter (0 = none). The nearest
    // neighbour filters (7 and 14) show pixels unsmoothed at every zoom; the others sample
    // smoothly below 1000 %, where the pixel grid starts.
    void setZoomFilter(int filter);
    int zoomFilter() const { return m_zoomFilter; }
    void setLayerBoxesVisible(bool visible);

    // ---- tool configuration (see view_interaction.h) ------------------------------------------
    // Setting either set remakes the view's interaction object.
    void setMouseInteractGeneral(MouseInteractGeneral items);
    MouseInteractGeneral mouseInteractGeneral() const { return m_general; }
    void setMouseInteractLayers(MouseInteractLayers items);
    MouseInteractLayers mouseInteractLayers() const { return m_layerItems; }
    void setPopupMenus(PopupMenus modes) { m_popupMenus = modes; }
    PopupMenus popupMenus() const { return m_popupMenus; }
    // With automatic cursors the interaction chooses the cursor by position; else `cursor`.
    void setAutoCursors(bool on);
    bool autoCursors() const { return m_autoCursors; }
    void setToolCursor(ToolCursor cursor);
    ToolCursor toolCursorKind() const { return m_cursor; }
    // Instructions of the armed tool, shown over the view (empty: none).
    void setToolHint(const QString& hint);
    QString toolHint() const { return m_hint; }
    ViewInteraction* interaction() const { return m_interactionObject.get(); }

    // Layer options of the view: snap to a grid of `distance` pixels while moving and resizing,
    // and keep the aspect ratio while resizing.
    void setLayersSnap(bool on, int distance);
    bool layersSnap() const { return m_snap; }
    int layersSnapDistance() const { return m_snapDistance; }
    void setLayersResizeAspectRatio(bool always) { m_keepAspect = always; }

    // The view's painting tools (brush, clone, retouch), set by the tool cards.
    PaintTools& paintTools() { return m_paintTools; }
    const PaintTools& paintTools() const { return m_paintTools; }
    // The pen sample of the latest tablet event, when it is recent enough to belong to the mouse
    // event being handled (a mouse gives none: pressure 1, no tilt).
    PenSample currentPen() const;

    bool layersResizeAspectRatio() const { return m_keepAspect; }

    // ---- image selection ------------------------------------------------------------------------
    // The pixel selection over the canvas (always the canvas's size). After changing it, call
    // selectionChanged(): the view redraws the marching ants and tells its listeners.
    Selection& selection();
    const Selection& selection() const;
    bool hasSelection() const { return !m_selection.isNull() && !m_selection.isEmpty(); }
    // The outline was changed: recomputes the ants, starts or stops their animation and emits
    // selectionChanged.
    void notifySelectionChanged();
    // Magic-wand tolerance (0..100) of the select interactions.
    int magicWandTolerance() const { return m_wandTolerance; }
    void setMagicWandTolerance(int tolerance) { m_wandTolerance = std::clamp(tolerance, 0, 100); }
    // The phase of the marching ants' dashes, for interactions drawing an outline being made.
    int antsPhase() const { return m_antsPhase; }
    // Draws `outline` (viewport coordinates) as marching ants.
    void drawAnts(QPainter& painter, const QPolygonF& outline, bool closed) const;
    // The ants are animating (a selection exists).
    bool antsAnimating() const { return m_antsTimer.isActive(); }

    // Call after the document's pixels or layers changed: drops cached pictures and repaints.
    void documentChanged();
    // Call after a change confined to `canvasRect` (canvas pixels): only the part of the view
    // showing it is rendered again.
    void documentChanged(const QRect& canvasRect);
    // During a drag the frames are rendered without smoothing (much faster zoomed out); turning it
    // off renders `dragged` (canvas pixels) again, smooth.
    void setDragFrames(bool on, const QRect& dragged = {});
    // Call after layer properties changed that do not alter pixels of the picture (grips, box).
    void overlayChanged();

    // Renders what the viewport shows now into an image, sharp, on the calling thread (for tests,
    // benchmarks and screenshots).
    QImage grabViewport();
    // True when the last paint showed only sharp pictures of the current document and zoom;
    // false while a scaled earlier picture stands in for parts still being rendered.
    bool pictureIsSharp() const { return m_pictureSharp; }
    ViewRenderer& renderer() { return *m_renderer; }

signals:
    void zoomChanged(double zoom);
    void viewChanged();
    // Canvas coordinates of mouse events, for tools.
    void canvasMousePressed(const QPointF& canvasPos, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void canvasMouseMoved(const QPointF& canvasPos, Qt::MouseButtons buttons);
    void canvasMouseReleased(const QPointF& canvasPos, Qt::MouseButton button);
    // The document changed (pixels, layers or their properties): the window refreshes captions,
    // buttons and the history.
    void imageChanged();
    // The user asked for the view's own context menu (right click or the menu key) while the
    // configured PopupMenus allow one; the window fills it with the commands of those modes.
    void popupMenuRequested(PopupMenus modes, const QPoint& globalPos);
    // A layer event of the interactions (selected, moved, resized, rotated, double-clicked).
    void layerNotify(int layerIndex, LayerEvent event);
    // Cloning started (a source was picked) or ended (Esc, "Finish", another tool).
    void cloningChanged(bool active);
    // The image selection changed (shape, cleared, or reset with the canvas).
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateScrollBars();
    void updateRulers();
    void layoutRulers();
    void geometryChanged();
    void paintCanvas(QPainter& p, const QRect& exposed);
    void paintPixelGrid(QPainter& p);
    void paintLayerBox(QPainter& p);
    void paintSelection(QPainter& p);
    void antsTick();
    QRect antsViewRect() const;
    void syncSelectionSize();

    std::unique_ptr<Document> m_document;
    ViewGeometry m_geometry;
    QColor m_background;
    bool m_rulersVisible = false;
    bool m_layerBoxes = true;
    int m_zoomFilter = 0;
    QDeadlineTimer m_fitUntil{0};
    void remakeInteraction();
    void applyCursor();
    MouseInteractGeneral m_general = MouseInteractItem::Scroll;
    MouseInteractLayers m_layerItems;
    PopupMenus m_popupMenus;
    bool m_autoCursors = false;
    ToolCursor m_cursor = ToolCursor::Hand;
    QString m_hint;
    std::unique_ptr<ViewInteraction> m_interactionObject;
    bool m_snap = false;
    int m_snapDistance = 10;
    bool m_keepAspect = false;
    PaintTools m_paintTools;
    Selection m_selection;
    std::vector<QPolygon> m_selectionOutlines; // canvas pixels
    QRect m_selectionBounds;                   // canvas pixels
    QTimer m_antsTimer;
    int m_antsPhase = 0;
    int m_wandTolerance = 15;
    PenSample m_pen;
    Ruler* m_rulerTop;
    Ruler* m_rulerLeft;
    QWidget* m_rulerCorner;

    ViewRenderer* m_renderer;
    bool m_pictureSharp = false;
    bool m_updatingScrollBars = false;
    bool m_fitPending = false;
    bool m_stayFitted = false; // fitted, and not zoomed by the user since
};

} // namespace kestrova
