#include "widgets/view_renderer.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "widgets/view_tiles.h"

#include <QHash>
#include <QPainter>
#include <QRegion>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// Tiles kept per view (about 256 KB each): several zoom levels of a large screen.
constexpr std::size_t kMaxTiles = 192;
// Longest side of the whole-canvas overview shown where nothing better is ready.
constexpr double kOverviewSide = 1024;

// A copy of the document's layers for one render: layers are cloned (pixels shared, not copied),
// so the worker reads them while the user keeps editing the document itself. Image layers can be
// pointed at a pyramid level for the scale being rendered; the layer's box stretches the smaller
// level over the same canvas area.
class Snapshot {
public:
    explicit Snapshot(const Document& document) {
        const LayerStack& layers = document.layers();
        for (int i = 0; i < layers.count(); ++i) {
            const Layer& layer = layers.at(i);
            m_document.layers().append(layer.clone());
            if (layer.kind() == LayerKind::Image)
                m_originals.push_back({i, static_cast<const RasterLayer&>(layer).bitmap()});
        }
    }

    void useLevelsFor(double scale, LayerPreviewCache& previews) {
        for (const auto& [index, original] : m_originals) {
            auto& layer = static_cast<RasterLayer&>(m_document.layers().at(index));
            if (original.isNull())
                continue;
            const LayerProperties& p = layer.properties();
            const double k =
                scale * std::sqrt(std::abs(p.width * p.height) / (double(original.width()) * original.height()));
            layer.setBitmap(previews.levelForScale(layer.id(), original, k));
        }
    }

    QImage render(const QRect& canvasRect, double scale, const OperationHooks& hooks = {}) const {
        return m_document.renderRect(canvasRect, scale, RenderOptions{}, hooks);
    }

private:
    Document m_document;
    std::vector<std::pair<int, Bitmap>> m_originals; // layer index, full pixels
};

QRectF viewRectOf(const ViewGeometry& g, const QRectF& canvasRect) {
    const QPointF a = g.canvasToView(canvasRect.topLeft());
    const QPointF b = g.canvasToView(canvasRect.bottomRight());
    return QRectF(QPointF(std::round(a.x()), std::round(a.y())), QPointF(std::round(b.x()), std::round(b.y())));
}

} // namespace

struct ViewRenderer::Shared {
    LayerPreviewCache previews;
    // What the view wants now; a job whose request is older stops between tiles, and one whose
    // zoom or document generation differs stops within a tile.
    std::atomic<quint64> request{0};
    std::atomic<quint64> generation{0};
    std::atomic<double> zoom{0};
};

struct ViewRenderer::Job {
    quint64 request = 0;
    quint64 generation = 0;
    double zoom = 1;
    QSize canvas;
    std::vector<QPoint> visible;
    std::vector<QPoint> ring;
    double overviewScale = 0; // 0: no overview wanted
    std::unique_ptr<Snapshot> snapshot;
};

std::size_t ViewRenderer::TileIdHash::operator()(const TileId& t) const {
    return qHashMulti(0, t.zoom, t.col, t.row);
}

ViewRenderer::ViewRenderer(const Document& document, QObject* parent)
    : QObject(parent), m_document(document), m_shared(std::make_shared<Shared>()) {
    m_shared->generation = m_generation;
}

ViewRenderer::~ViewRenderer() {
    // Stop the worker at once and wait: it posts its results to this object.
    m_shared->request = ~quint64(0);
    m_shared->generation = ~quint64(0);
    m_future.waitForFinished();
}

LayerPreviewCache& ViewRenderer::previews() {
    return m_shared->previews;
}

void ViewRenderer::documentChanged() {
    ++m_generation;
    m_shared->generation = m_generation;
    // Free pyramid levels of removed layers and of pixels that changed.
    std::vector<std::pair<LayerPreviewCache::Key, Bitmap>> current;
    const LayerStack& layers = m_document.layers();
    for (int i = 0; i < layers.count(); ++i)
        if (layers.at(i).kind() == LayerKind::Image)
            current.emplace_back(layers.at(i).id(), static_cast<const RasterLayer&>(layers.at(i)).bitmap());
    m_shared->previews.retainOnly(current);
}

void ViewRenderer::dropPictures() {
    m_tiles.clear();
    m_overview = QImage();
    m_overviewGeneration = 0;
}

double ViewRenderer::overviewScale() const {
    const QSize canvas = m_document.canvasSize();
    return std::min(1.0, kOverviewSide / std::max(1, std::max(canvas.width(), canvas.height())));
}

bool ViewRenderer::paint(QPainter& p, const ViewGeometry& g, const QBrush& chessboard) {
    const QSize canvas = m_document.canvasSize();
    if (canvas.isEmpty())
        return true;
    const double z = g.zoom;
    const QRectF canvasOnView = viewRectOf(g, QRectF(0, 0, canvas.width(), canvas.height()));
    const QRect shown = canvasOnView.toAlignedRect().intersected(QRect(QPoint(0, 0), g.viewport));
    if (shown.isEmpty())
        return true;
    m_shared->zoom = z;
    p.fillRect(shown, chessboard);

    // Sharp tiles at this zoom and of the current document.
    const QRectF visible = g.visibleCanvasRect();
    const std::vector<QPoint> wanted = viewtiles::tilesCovering(visible, z, canvas);
    std::vector<const Tile*> sharp;
    std::vector<QPoint> missing;
    QRegion sharpRegion;
    for (const QPoint t : wanted) {
        const auto it = m_tiles.find({z, t.x(), t.y()});
        if (it != m_tiles.end() && it->second.generation == m_generation) {
            it->second.lastUsed = ++m_useCounter;
            sharp.push_back(&it->second);
            sharpRegion += viewRectOf(g, it->second.canvasRect).toAlignedRect();
        } else {
            missing.push_back(t);
        }
    }

    // Elsewhere the nearest earlier picture, scaled: tiles of this zoom made before the last
    // change first, then tiles of the nearest other zoom, then the overview.
    const QRegion rest = QRegion(shown).subtracted(sharpRegion);
    if (!rest.isEmpty()) {
        const QRect visibleAligned = visible.toAlignedRect();
        std::vector<std::pair<double, const Tile*>> ranked;
        for (const auto& [id, tile] : m_tiles) {
            const bool fresh = tile.generation == m_generation;
            if ((id.zoom == z && fresh) || !tile.canvasRect.intersects(visibleAligned))
                continue;
            // Same zoom before the change: placed exactly and nearly right. Other zooms: the
            // nearest zoom first, pictures of the current document before older ones.
            const double s = id.zoom == z ? 0.0 : 1.0 + std::abs(std::log(id.zoom / z)) + (fresh ? 0.0 : 100.0);
            ranked.emplace_back(s, &tile);
        }
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QRegion covered;
        for (const auto& [s, t] : ranked) {
            const QRectF target = viewRectOf(g, t->canvasRect);
            const QRegion area = rest.intersected(target.toAlignedRect()).subtracted(covered);
            if (area.isEmpty())
                continue;
            p.setClipRegion(area);
            p.drawImage(target, t->image, QRectF(t->image.rect()));
            covered += area;
        }
        const QRegion left = rest.subtracted(covered);
        if (!m_overview.isNull() && !left.isEmpty()) {
            p.setClipRegion(left);
            p.drawImage(canvasOnView, m_overview, QRectF(m_overview.rect()));
        }
        p.setClipping(false);
    }
    for (const Tile* t : sharp)
        p.drawImage(viewRectOf(g, t->canvasRect), t->image, QRectF(t->image.rect()));

    // Ask for what is missing, and a ring around the view for panning.
    const int span = viewtiles::tileSpan(z);
    std::vector<QPoint> ring;
    for (const QPoint t : viewtiles::tilesCovering(visible.adjusted(-span, -span, span, span), z, canvas)) {
        if (std::find(wanted.begin(), wanted.end(), t) != wanted.end())
            continue;
        const auto it = m_tiles.find({z, t.x(), t.y()});
        if (it == m_tiles.end() || it->second.generation != m_generation)
            ring.push_back(t);
    }
    const bool overview = m_overview.isNull() || m_overviewGeneration != m_generation;
    if (!missing.empty() || !ring.empty() || overview) {
        const bool covered =
            m_running && m_runGeneration == m_generation && m_runZoom == z && (m_runOverview || !overview) &&
            std::all_of(missing.begin(), missing.end(), [&](QPoint t) {
                return std::find(m_runTiles.begin(), m_runTiles.end(), t) != m_runTiles.end();
            });
        if (m_running && !covered)
            m_shared->request = ++m_requestCounter; // the running job stops; jobFinished restarts
        else if (!m_running)
            startJob(z, std::move(missing), std::move(ring), overview);
    }
    return rest.isEmpty();
}

void ViewRenderer::startJob(double zoom, std::vector<QPoint> visible, std::vector<QPoint> ring, bool overview) {
    auto job = std::make_shared<Job>();
    job->request = ++m_requestCounter;
    job->generation = m_generation;
    job->zoom = zoom;
    job->canvas = m_document.canvasSize();
    job->visible = std::move(visible);
    job->ring = std::move(ring);
    job->overviewScale = overview ? overviewScale() : 0;
    job->snapshot = std::make_unique<Snapshot>(m_document);
    m_shared->request = job->request;
    m_shared->generation = m_generation;
    m_shared->zoom = zoom;

    m_running = true;
    m_runRequest = job->request;
    m_runGeneration = job->generation;
    m_runZoom = zoom;
    m_runOverview = overview;
    m_runTiles = job->visible;
    m_runTiles.insert(m_runTiles.end(), job->ring.begin(), job->ring.end());
    m_future = QtConcurrent::run(&ViewRenderer::runJob, m_shared, job, this);
}

void ViewRenderer::runJob(std::shared_ptr<Shared> shared, std::shared_ptr<Job> job, ViewRenderer* receiver) {
    const auto stale = [&] { return shared->request.load() != job->request; };
    const auto useless = [&] {
        return shared->generation.load() != job->generation || shared->zoom.load() != job->zoom;
    };
    OperationHooks tileHooks;
    tileHooks.cancelled = useless;
    Snapshot& snapshot = *job->snapshot;

    const auto renderTiles = [&](const std::vector<QPoint>& tiles) {
        snapshot.useLevelsFor(job->zoom, shared->previews);
        for (const QPoint t : tiles) {
            if (stale())
                return false;
            const QRect rect = viewtiles::tileCanvasRect(job->zoom, t, job->canvas);
            if (rect.isEmpty())
                continue;
            QImage image = snapshot.render(rect, job->zoom, tileHooks);
            if (image.isNull())
                return false;
            QMetaObject::invokeMethod(
                receiver,
                [receiver, g = job->generation, z = job->zoom, t, rect, image = std::move(image)] {
                    receiver->acceptTile(g, z, t, rect, image);
                },
                Qt::QueuedConnection);
        }
        return true;
    };

    bool ok = renderTiles(job->visible);
    if (ok && job->overviewScale > 0) {
        OperationHooks overviewHooks;
        overviewHooks.cancelled = [&] { return shared->generation.load() != job->generation; };
        snapshot.useLevelsFor(job->overviewScale, shared->previews);
        QImage image = snapshot.render(QRect(QPoint(0, 0), job->canvas), job->overviewScale, overviewHooks);
        if (!image.isNull())
            QMetaObject::invokeMethod(
                receiver,
                [receiver, g = job->generation, s = job->overviewScale, image = std::move(image)] {
                    receiver->acceptOverview(g, s, image);
                },
                Qt::QueuedConnection);
    }
    if (ok && !stale())
        renderTiles(job->ring);
    job->snapshot.reset(); // release the layer copies on the worker
    QMetaObject::invokeMethod(receiver, [receiver, r = job->request] { receiver->jobFinished(r); },
                              Qt::QueuedConnection);
}

void ViewRenderer::acceptTile(quint64 generation, double zoom, QPoint tile, QRect canvasRect, QImage image) {
    if (generation != m_generation)
        return;
    m_tiles[{zoom, tile.x(), tile.y()}] = Tile{std::move(image), canvasRect, generation, ++m_useCounter};
    evictTiles();
    emit pictureReady();
}

void ViewRenderer::acceptOverview(quint64 generation, double scale, QImage image) {
    if (generation != m_generation)
        return;
    m_overview = std::move(image);
    m_overviewScale = scale;
    m_overviewGeneration = generation;
    emit pictureReady();
}

void ViewRenderer::jobFinished(quint64 request) {
    if (request != m_runRequest)
        return;
    m_running = false;
    m_runTiles.clear();
    // Whatever is still missing is asked for by the next paint.
    emit pictureReady();
}

void ViewRenderer::evictTiles() {
    if (m_tiles.size() <= kMaxTiles)
        return;
    // Least recently shown first; tiles of an older document before all others.
    std::vector<std::pair<std::pair<bool, quint64>, TileId>> order;
    order.reserve(m_tiles.size());
    for (const auto& [id, tile] : m_tiles)
        order.push_back({{tile.generation == m_generation, tile.lastUsed}, id});
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t drop = m_tiles.size() - kMaxTiles * 3 / 4;
    for (std::size_t i = 0; i < drop; ++i)
        m_tiles.erase(order[i].second);
}

QImage ViewRenderer::renderNow(const QRect& canvasRect, double zoom) {
    Snapshot snapshot(m_document);
    snapshot.useLevelsFor(zoom, m_shared->previews);
    return snapshot.render(canvasRect, zoom);
}

} // namespace kestrova
