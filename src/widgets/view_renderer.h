#pragma once
// ViewRenderer: the variant view's pictures, rendered off the UI thread.
//
// The canvas is shown as tiles (view_tiles.h) rendered at the current zoom by one worker at a
// time, nearest to the middle of the view first, then a small whole-canvas overview, then a ring
// of tiles around the view so that panning finds them ready. Until a tile at the current zoom is
// ready, the view shows the nearest picture it already has, scaled: tiles of the previous zoom,
// tiles made before the last document change, or the overview. A request that no longer matches
// what the view shows (other zoom, changed document, panned elsewhere) is dropped as soon as a
// newer one comes. Zoomed out, layers are read from their pyramid levels (LayerPreviewCache), so a
// zoom step does not shrink every full-size layer again.
#include "engine/compose/layer_preview_cache.h"
#include "widgets/view_geometry.h"

#include <QBrush>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPoint>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;

namespace kestrova {

class Document;

class ViewRenderer : public QObject {
    Q_OBJECT
public:
    explicit ViewRenderer(const Document& document, QObject* parent = nullptr);
    ~ViewRenderer() override;

    // The document's pixels or layers changed: what was rendered so far becomes stale. It is still
    // shown until fresh tiles replace it, so an edit never blanks the view.
    void documentChanged();

    // Paints the canvas part of the view for `geometry`: the chessboard, the sharp tiles that are
    // ready and, elsewhere, the nearest earlier picture scaled; asks the worker for what is
    // missing. Returns true when everything painted was sharp and current.
    bool paint(QPainter& p, const ViewGeometry& geometry, const QBrush& chessboard);

    // Renders canvasRect at zoom on the calling thread (from the pyramid where zoomed out).
    QImage renderNow(const QRect& canvasRect, double zoom);

    // Drops every rendered tile and the overview (the pyramid stays).
    void dropPictures();

    LayerPreviewCache& previews();

signals:
    // A tile or the overview arrived, or the worker finished: the view should repaint.
    void pictureReady();

private:
    struct TileId {
        double zoom;
        int col;
        int row;
        bool operator==(const TileId&) const = default;
    };
    struct TileIdHash {
        std::size_t operator()(const TileId& t) const;
    };
    struct Tile {
        QImage image;
        QRect canvasRect;
        quint64 generation = 0;
        quint64 lastUsed = 0;
    };
    struct Shared;
    struct Job;

    void startJob(double zoom, std::vector<QPoint> visible, std::vector<QPoint> ring, bool overview);
    static void runJob(std::shared_ptr<Shared> shared, std::shared_ptr<Job> job, ViewRenderer* receiver);
    void acceptTile(quint64 generation, double zoom, QPoint tile, QRect canvasRect, QImage image);
    void acceptOverview(quint64 generation, double scale, QImage image);
    void jobFinished(quint64 request);
    void evictTiles();
    double overviewScale() const;

    const Document& m_document;
    std::shared_ptr<Shared> m_shared;
    std::unordered_map<TileId, Tile, TileIdHash> m_tiles;
    QImage m_overview;
    double m_overviewScale = 0;
    quint64 m_overviewGeneration = 0;
    quint64 m_generation = 1;
    quint64 m_useCounter = 0;
    quint64 m_requestCounter = 0;

    // The job in flight.
    QFuture<void> m_future;
    bool m_running = false;
    quint64 m_runRequest = 0;
    quint64 m_runGeneration = 0;
    double m_runZoom = 0;
    bool m_runOverview = false;
    std::vector<QPoint> m_runTiles;
};

} // namespace kestrova
