#include "widgets/view_renderer.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"

#include <QPainter>
#include <QRegion>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kestrova {

namespace {

// Rendered pictures kept per view: several screens at several zoom levels.
constexpr std::size_t kMaxPictureBytes = std::size_t(96) << 20;
// Rendered ahead around the view, in view pixels, so that panning finds it ready.
constexpr double kMarginViewPixels = 256;
// Thinnest strip rendered, in view pixels.
constexpr double kMinViewPixels = 32;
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

    // Smooth sampling unless `smooth` is off; from the pixel grid's zoom on, pixels are shown as
    // the squares they are.
    QImage render(const QRect& canvasRect, double scale, bool smooth, const OperationHooks& hooks = {}) const {
        RenderOptions options;
        options.smooth = smooth && scale < ViewRenderer::kSharpPixelsFromZoom;
        return m_document.renderRect(canvasRect, scale, options, hooks);
    }
    QImage renderPixels(const QPointF& origin, double scale, const QRect& pixels, bool smooth) const {
        RenderOptions options;
        options.smooth = smooth && scale < ViewRenderer::kSharpPixelsFromZoom;
        return m_document.renderPixels(origin, scale, pixels, options);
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
    // What the view wants now; a job whose request is older stops before its next rectangle, and
    // one whose zoom or document generation differs stops within the render.
    std::atomic<quint64> request{0};
    std::atomic<quint64> generation{0};
    std::atomic<double> zoom{0};
    std::atomic<bool> smooth{true};
};

struct ViewRenderer::Job {
    quint64 request = 0;
    quint64 generation = 0;
    double zoom = 1;
    QSize canvas;
    std::vector<QRect> visible; // canvas rectangles the view shows
    std::vector<QRect> margin;  // around them
    double overviewScale = 0; // 0: no overview wanted
    std::unique_ptr<Snapshot> snapshot;
};

ViewRenderer::ViewRenderer(const Document& document, QObject* parent)
    : QObject(parent), m_document(document), m_shared(std::make_shared<Shared>()) {
    m_shared->generation = m_generation;
    m_overviewTimer.setSingleShot(true);
    m_overviewTimer.setInterval(250);
    connect(&m_overviewTimer, &QTimer::timeout, this, &ViewRenderer::updateOverview);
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
    retainCurrentPreviews();
}

void ViewRenderer::retainCurrentPreviews() {
    // Free pyramid levels of removed layers and of pixels that changed.
    std::vector<std::pair<LayerPreviewCache::Key, Bitmap>> current;
    const LayerStack& layers = m_document.layers();
    for (int i = 0; i < layers.count(); ++i)
        if (layers.at(i).kind() == LayerKind::Image)
            current.emplace_back(layers.at(i).id(), static_cast<const RasterLayer&>(layers.at(i)).bitmap());
    m_shared->previews.retainOnly(current);
}

void ViewRenderer::dropPictures() {
    m_pictures.clear();
    m_pictureBytes = 0;
    m_overview = QImage();
    m_overviewGeneration = 0;
}

void ViewRenderer::keepOnlyShown(const ViewGeometry& g) {
    const QRect visible = g.visibleCanvasRect().toAlignedRect();
    std::erase_if(m_pictures, [&](const Picture& pic) {
        const bool keep = pic.zoom == g.zoom && pic.generation == m_generation && pic.canvasRect.intersects(visible);
        if (!keep)
            m_pictureBytes -= std::size_t(pic.image.sizeInBytes());
        return !keep;
    });
}

double ViewRenderer::overviewScale() const {
    const QSize canvas = m_document.canvasSize();
    return std::min(1.0, kOverviewSide / std::max(1, std::max(canvas.width(), canvas.height())));
}

namespace {

// Grows r to at least minSide canvas pixels along each axis, inside `canvas`: a sliver uncovered
// by a fractional scroll would otherwise render to (nearly) no pixels at all.
QRect atLeast(QRect r, int minSide, const QRect& canvas) {
    if (r.width() < minSide) {
        const int extra = minSide - r.width();
        r.adjust(-extra / 2, 0, extra - extra / 2, 0);
    }
    if (r.height() < minSide) {
        const int extra = minSide - r.height();
        r.adjust(0, -extra / 2, 0, extra - extra / 2);
    }
    if (r.left() < canvas.left())
        r.moveLeft(canvas.left());
    if (r.right() > canvas.right())
        r.moveRight(canvas.right());
    if (r.top() < canvas.top())
        r.moveTop(canvas.top());
    if (r.bottom() > canvas.bottom())
        r.moveBottom(canvas.bottom());
    return r.intersected(canvas);
}

// The rectangles to render for a region: its bounding box when that adds little, else its bands
// (a frame around the view becomes four strips, not one big box); none thinner than
// kMinViewPixels on screen.
std::vector<QRect> renderRects(const QRegion& region, double zoom, const QRect& canvas) {
    if (region.isEmpty())
        return {};
    const int minSide = int(std::ceil(kMinViewPixels / zoom));
    const QRect box = region.boundingRect();
    std::int64_t area = 0;
    for (const QRect& r : region)
        area += std::int64_t(r.width()) * r.height();
    if (std::int64_t(box.width()) * box.height() <= area * 5 / 4)
        return {atLeast(box, minSide, canvas)};
    std::vector<QRect> rects;
    for (const QRect& r : region)
        rects.push_back(atLeast(r, minSide, canvas));
    return rects;
}

} // namespace

bool ViewRenderer::paint(QPainter& p, const ViewGeometry& g, const QBrush& chessboard) {
    const QSize canvas = m_document.canvasSize();
    if (canvas.isEmpty())
        return true;
    const double z = g.zoom;
    const QRect canvasRect(QPoint(0, 0), canvas);
    const QRectF canvasOnView = viewRectOf(g, QRectF(canvasRect));
    const QRect shown = canvasOnView.toAlignedRect().intersected(QRect(QPoint(0, 0), g.viewport));
    if (shown.isEmpty())
        return true;
    m_shared->zoom = z;
    p.fillRect(shown, chessboard);

    // Pictures in the order they are drawn, each only where nothing better was drawn: the current
    // ones, then the same place before the last change, then the nearest other zoom (pictures of
    // the current document first), newest first within each.
    const QRect visible = g.visibleCanvasRect().toAlignedRect().intersected(canvasRect);
    struct Candidate {
        int kind;
        double distance;
        quint64 generation;
        quint64 lastUsed;
        Picture* picture;
    };
    // The margin rendered ahead around the view for panning.
    const int m = int(std::ceil(kMarginViewPixels / z));
    const QRect ahead = visible.adjusted(-m, -m, m, m).intersected(canvasRect);
    std::vector<Candidate> candidates;
    QRegion current; // canvas pixels around the view covered by current pictures
    for (Picture& pic : m_pictures) {
        const bool fresh = pic.generation == m_generation;
        const bool here = pic.zoom == z;
        if (here && fresh && pic.canvasRect.intersects(ahead)) {
            current += pic.canvasRect;
            pic.lastUsed = ++m_useCounter;
        }
        if (!pic.canvasRect.intersects(visible))
            continue;
        const int kind = here ? (fresh ? 0 : 1) : (fresh ? 2 : 3);
        candidates.push_back({kind, std::abs(std::log(pic.zoom / z)), pic.generation, pic.lastUsed, &pic});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.kind, a.distance, b.generation, b.lastUsed) <
               std::tie(b.kind, b.distance, a.generation, a.lastUsed);
    });
    QRegion drawn;
    for (const Candidate& c : candidates) {
        const Picture& pic = *c.picture;
        const QRectF target = viewRectOf(g, QRectF(pic.canvasRect));
        const QRegion area = QRegion(target.toAlignedRect()).intersected(shown).subtracted(drawn);
        if (area.isEmpty())
            continue;
        p.setClipRegion(area);
        p.drawImage(target, pic.image, QRectF(pic.image.rect()));
        drawn += area;
    }
    const QRegion left = QRegion(shown).subtracted(drawn);
    if (!m_overview.isNull() && !left.isEmpty()) {
        updateOverview();
        p.setClipRegion(left);
        p.drawImage(canvasOnView, m_overview, QRectF(m_overview.rect()));
    }
    p.setClipping(false);

    // Ask for what is missing, then the margin.
    const QRegion missing = QRegion(visible).subtracted(current);
    const QRegion margin = QRegion(ahead).subtracted(current).subtracted(missing);
    const bool overview = m_overview.isNull() || m_overviewGeneration != m_generation;
    if (!missing.isEmpty() || !margin.isEmpty() || overview) {
        const bool covered = m_running && m_runGeneration == m_generation && m_runZoom == z &&
                             (m_runOverview || !overview) && missing.subtracted(m_runRegion).isEmpty();
        if (m_running && !covered)
            m_shared->request = ++m_requestCounter; // the running job stops; jobFinished restarts
        else if (!m_running)
            startJob(z, renderRects(missing, z, canvasRect), renderRects(margin, z, canvasRect), overview);
    }
    return missing.isEmpty();
}

void ViewRenderer::startJob(double zoom, std::vector<QRect> visible, std::vector<QRect> margin, bool overview) {
    auto job = std::make_shared<Job>();
    job->request = ++m_requestCounter;
    job->generation = m_generation;
    job->zoom = zoom;
    job->canvas = m_document.canvasSize();
    job->visible = std::move(visible);
    job->margin = std::move(margin);
    job->overviewScale = overview ? overviewScale() : 0;
    job->snapshot = std::make_unique<Snapshot>(m_document);
    m_shared->request = job->request;
    m_shared->generation = m_generation;
    m_shared->zoom = zoom;

    m_running = true;
    m_runEdits.clear(); // the job's snapshot holds them
    m_runRequest = job->request;
    m_runGeneration = job->generation;
    m_runZoom = zoom;
    m_runOverview = overview;
    m_runRegion = QRegion();
    for (const QRect& r : job->visible)
        m_runRegion += r;
    for (const QRect& r : job->margin)
        m_runRegion += r;
    m_future = QtConcurrent::run(&ViewRenderer::runJob, m_shared, job, this);
}

void ViewRenderer::runJob(std::shared_ptr<Shared> shared, std::shared_ptr<Job> job, ViewRenderer* receiver) {
    const auto stale = [&] { return shared->request.load() != job->request; };
    const auto useless = [&] {
        return shared->generation.load() != job->generation || shared->zoom.load() != job->zoom;
    };
    OperationHooks hooks;
    hooks.cancelled = useless;
    Snapshot& snapshot = *job->snapshot;

    const auto renderAll = [&](const std::vector<QRect>& rects) {
        snapshot.useLevelsFor(job->zoom, shared->previews);
        for (const QRect& rect : rects) {
            if (stale())
                return false;
            QImage image = snapshot.render(rect, job->zoom, shared->smooth.load(), hooks);
            if (image.isNull()) {
                if (useless())
                    return false;
                // Nothing to show (a canvas too small for this zoom, or no memory): an empty
                // picture still marks the place as done, so it is not asked for again and again.
                image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
            }
            QMetaObject::invokeMethod(
                receiver,
                [receiver, g = job->generation, z = job->zoom, rect, image = std::move(image)] {
                    receiver->acceptPicture(g, z, rect, image);
                },
                Qt::QueuedConnection);
        }
        return true;
    };

    bool ok = renderAll(job->visible);
    if (ok && job->overviewScale > 0) {
        OperationHooks overviewHooks;
        overviewHooks.cancelled = [&] { return shared->generation.load() != job->generation; };
        snapshot.useLevelsFor(job->overviewScale, shared->previews);
        QImage image = snapshot.render(QRect(QPoint(0, 0), job->canvas), job->overviewScale, shared->smooth.load(),
                                       overviewHooks);
        if (!image.isNull())
            QMetaObject::invokeMethod(
                receiver,
                [receiver, g = job->generation, s = job->overviewScale, image = std::move(image)] {
                    receiver->acceptOverview(g, s, image);
                },
                Qt::QueuedConnection);
    }
    if (ok && !stale())
        renderAll(job->margin);
    job->snapshot.reset(); // release the layer copies on the worker
    QMetaObject::invokeMethod(receiver, [receiver, r = job->request] { receiver->jobFinished(r); },
                              Qt::QueuedConnection);
}

void ViewRenderer::acceptPicture(quint64 generation, double zoom, QRect canvasRect, QImage image) {
    if (generation != m_generation)
        return;
    renderEditsInto(image, QPointF(canvasRect.topLeft()), double(image.width()) / canvasRect.width(), canvasRect);
    // Pictures this one makes useless: current ones inside it, and older ones at this zoom that
    // current pictures now cover.
    QRegion fresh(canvasRect);
    for (const Picture& pic : m_pictures)
        if (pic.zoom == zoom && pic.generation == m_generation)
            fresh += pic.canvasRect;
    std::erase_if(m_pictures, [&](const Picture& pic) {
        const bool useless = pic.zoom == zoom && (pic.generation == m_generation ? canvasRect.contains(pic.canvasRect)
                                                                                : fresh.contains(pic.canvasRect));
        if (useless)
            m_pictureBytes -= std::size_t(pic.image.sizeInBytes());
        return useless;
    });
    m_pictureBytes += std::size_t(image.sizeInBytes());
    m_pictures.push_back(Picture{std::move(image), canvasRect, zoom, generation, ++m_useCounter});
    evictPictures();
    emit pictureReady();
}

void ViewRenderer::acceptOverview(quint64 generation, double scale, QImage image) {
    if (generation != m_generation)
        return;
    renderEditsInto(image, QPointF(0, 0), double(image.width()) / std::max(1, m_document.canvasSize().width()),
                    QRect(QPoint(0, 0), m_document.canvasSize()));
    m_overview = std::move(image);
    m_overviewEdits = QRegion(); // rendered after them (edits of a job in flight are drawn in)
    m_overviewScale = scale;
    m_overviewGeneration = generation;
    emit pictureReady();
}

void ViewRenderer::jobFinished(quint64 request) {
    if (request != m_runRequest)
        return;
    m_running = false;
    m_runRegion = QRegion();
    // Whatever is still missing is asked for by the next paint.
    emit pictureReady();
}

void ViewRenderer::evictPictures() {
    if (m_pictureBytes <= kMaxPictureBytes)
        return;
    // Pictures of an older document first, then the least recently shown.
    std::sort(m_pictures.begin(), m_pictures.end(), [&](const Picture& a, const Picture& b) {
        return std::pair(a.generation == m_generation, a.lastUsed) > std::pair(b.generation == m_generation, b.lastUsed);
    });
    while (m_pictureBytes > kMaxPictureBytes * 3 / 4 && m_pictures.size() > 1) {
        m_pictureBytes -= std::size_t(m_pictures.back().image.sizeInBytes());
        m_pictures.pop_back();
    }
}

QImage ViewRenderer::renderNow(const QRect& canvasRect, double zoom) {
    Snapshot snapshot(m_document);
    snapshot.useLevelsFor(zoom, m_shared->previews);
    return snapshot.render(canvasRect, zoom, m_shared->smooth.load());
}

void ViewRenderer::setSmoothSampling(bool smooth) {
    if (m_shared->smooth.exchange(smooth) != smooth)
        documentChanged(); // what was rendered the other way is stale
}

bool ViewRenderer::smoothSampling() const {
    return m_shared->smooth.load();
}

namespace {

// Smoothing reads a little around each pixel: a zoomed-out pixel averages 1/scale canvas pixels.
QRect withSupport(const QRect& changed, double scale, const QRect& canvas) {
    const int m = 2 + int(std::ceil(1 / std::min(1.0, scale)));
    return changed.adjusted(-m, -m, m, m).intersected(canvas);
}

// Renders again the pixels of `image` (a picture of the canvas from `origin` at `scale` output
// pixels per canvas pixel) that show canvas rect `r`.
void renderPartAgain(const Snapshot& snapshot, bool smooth, QImage& image, const QPointF& origin, double scale,
                     const QRect& r) {
    const int x0 = int(std::floor((r.left() - origin.x()) * scale));
    const int y0 = int(std::floor((r.top() - origin.y()) * scale));
    const int x1 = int(std::ceil((r.right() + 1 - origin.x()) * scale));
    const int y1 = int(std::ceil((r.bottom() + 1 - origin.y()) * scale));
    const QRect px = QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)).intersected(image.rect());
    if (px.isEmpty())
        return;
    const QImage part = snapshot.renderPixels(origin, scale, px, smooth);
    if (part.isNull())
        return;
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(px.topLeft(), part);
}

} // namespace

void ViewRenderer::updatePreviewLevels(const QRect& changed) {
    // The pyramid levels of edited layers are made again in the changed part only.
    const LayerStack& layers = m_document.layers();
    for (int i = 0; i < layers.count(); ++i) {
        if (layers.at(i).kind() != LayerKind::Image)
            continue;
        const auto& layer = static_cast<const RasterLayer&>(layers.at(i));
        const LayerProperties& p = layer.properties();
        const Bitmap& bmp = layer.bitmap();
        if (bmp.isNull() || p.width <= 0 || p.height <= 0)
            continue;
        bool invertible = false;
        const QTransform toLocal = p.layerToCanvas().inverted(&invertible);
        if (!invertible)
            continue;
        const QRectF local = toLocal.mapRect(QRectF(changed));
        const QRectF pixels(local.x() * bmp.width() / p.width, local.y() * bmp.height() / p.height,
                            local.width() * bmp.width() / p.width, local.height() * bmp.height() / p.height);
        const QRect r = pixels.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(QRect(QPoint(0, 0), bmp.size()));
        if (!r.isEmpty())
            m_shared->previews.updateRegion(layer.id(), bmp, r);
    }
    retainCurrentPreviews();
}

void ViewRenderer::renderEditsInto(QImage& image, const QPointF& origin, double scale, const QRect& covers) {
    if (m_runEdits.empty())
        return;
    const QRect canvas(QPoint(0, 0), m_document.canvasSize());
    Snapshot snapshot(m_document);
    snapshot.useLevelsFor(scale, m_shared->previews);
    for (const QRect& edit : m_runEdits) {
        const QRect r = withSupport(edit, scale, canvas).intersected(covers);
        if (!r.isEmpty())
            renderPartAgain(snapshot, m_shared->smooth.load(), image, origin, scale, r);
    }
}

void ViewRenderer::regionChanged(const QRect& changed) {
    const QRect canvas(QPoint(0, 0), m_document.canvasSize());
    // A job in flight renders from the document as it was when it started: what it still
    // delivers gets the edits made since rendered again before it is kept.
    if (m_running)
        m_runEdits.push_back(changed);
    const double zoom = m_shared->zoom.load();
    updatePreviewLevels(changed);
    Snapshot snapshot(m_document);
    bool levelsFor = false;
    for (Picture& pic : m_pictures) {
        if (pic.generation != m_generation)
            continue;
        const QRect r = withSupport(changed, pic.zoom, canvas).intersected(pic.canvasRect);
        if (r.isEmpty())
            continue;
        if (pic.zoom != zoom) { // other zooms are made again when next shown
            pic.generation = 0;
            continue;
        }
        if (!levelsFor) {
            snapshot.useLevelsFor(zoom, m_shared->previews);
            levelsFor = true;
        }
        // Pictures are drawn stretched over their canvas rectangle: their own scale may differ
        // from the zoom by the rounding of their size.
        const double sx = double(pic.image.width()) / pic.canvasRect.width();
        renderPartAgain(snapshot, m_shared->smooth.load() && !m_draft, pic.image, QPointF(pic.canvasRect.topLeft()), sx,
                        r);
    }
    // The overview stands in only where no picture is ready: it is brought up to date when a
    // paint needs it or when the edits pause, not at every step of a drag.
    if (!m_overview.isNull() && m_overviewGeneration == m_generation) {
        m_overviewEdits += changed;
        if (!m_overviewTimer.isActive())
            m_overviewTimer.start();
    }
}

void ViewRenderer::updateOverview() {
    m_overviewTimer.stop();
    if (m_overviewEdits.isEmpty())
        return;
    const QRect canvas(QPoint(0, 0), m_document.canvasSize());
    if (!m_overview.isNull() && m_overviewGeneration == m_generation) {
        Snapshot small(m_document);
        small.useLevelsFor(m_overviewScale, m_shared->previews);
        const double sx = double(m_overview.width()) / std::max(1, canvas.width());
        // A drag leaves a trail of overlapping rectangles: past a few, their bounding box.
        const std::vector<QRect> parts = m_overviewEdits.rectCount() > 8
                                             ? std::vector<QRect>{m_overviewEdits.boundingRect()}
                                             : std::vector<QRect>(m_overviewEdits.begin(), m_overviewEdits.end());
        for (const QRect& r : parts)
            renderPartAgain(small, m_shared->smooth.load(), m_overview, QPointF(0, 0), sx, withSupport(r, sx, canvas));
    }
    m_overviewEdits = QRegion();
}

} // namespace kestrova
