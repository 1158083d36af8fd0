#pragma once
// VariantView: shows one variant (a Document) at any zoom. Only the visible part of the canvas is
// rendered, on a worker thread (ViewRenderer) while the view keeps showing the previous picture
// scaled, and from halved copies of the layers while zoomed out. It scrolls with always-visible
// scroll bars, zooms with the wheel around the mouse, draws a chessboard behind transparency,
// the pixel grid from 1000 %, optional rulers and the box and grips of the current layer.
// Editing tools plug in through the interaction hooks.
#include "widgets/ruler.h"
#include "widgets/view_geometry.h"
#include "widgets/view_renderer.h"

#include <QAbstractScrollArea>
#include <QDeadlineTimer>
#include <QImage>

#include <memory>

namespace kestrova {

class Document;

class VariantView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // What the left mouse button does while no tool has taken over.
    enum class MouseInteraction { None, Scroll, Zoom, Tool };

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
    void setMouseInteraction(MouseInteraction mode);
    MouseInteraction mouseInteraction() const { return m_interaction; }

    // Call after the document's pixels or layers changed: drops cached pictures and repaints.
    void documentChanged();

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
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

    std::unique_ptr<Document> m_document;
    ViewGeometry m_geometry;
    QColor m_background;
    bool m_rulersVisible = false;
    bool m_layerBoxes = true;
    int m_zoomFilter = 0;
    QDeadlineTimer m_fitUntil{0};
    MouseInteraction m_interaction = MouseInteraction::Scroll;
    Ruler* m_rulerTop;
    Ruler* m_rulerLeft;
    QWidget* m_rulerCorner;

    ViewRenderer* m_renderer;
    bool m_pictureSharp = false;
    bool m_updatingScrollBars = false;
    QPoint m_dragStart;
    QPointF m_dragScroll;
    bool m_dragging = false;
    bool m_fitPending = false;
    bool m_stayFitted = false; // fitted, and not zoomed by the user since
};

} // namespace kestrova
