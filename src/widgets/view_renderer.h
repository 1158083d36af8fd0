#pragma once
// ViewRenderer: the variant view's pictures, rendered off the UI thread.
//
// The view keeps pictures: canvas rectangles rendered at one zoom. What the view shows at the
// current zoom and is not covered yet is rendered by one worker at a time, in as few rectangles
// as the uncovered region allows (each render uses all cores), then a small whole-canvas
// overview, then a margin around the view so that panning finds it ready; panning only renders
// the newly uncovered strips. Until the current zoom's picture is there, the view shows the
// nearest picture it already has, scaled: the same place before the last document change, the
// previous zoom, or the overview. A request that no longer matches what the view shows (other
// zoom, changed document, panned elsewhere) is dropped as soon as a newer one comes. Zoomed out,
// layers are read from their pyramid levels (LayerPreviewCache), so a zoom step does not shrink
// every full-size layer again.
#include "engine/compose/layer_preview_cache.h"
#include "widgets/view_geometry.h"

#include <QBrush>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QRegion>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

class QPainter;

namespace kestrova {

class Document;

class ViewRenderer : public QObject {
    Q_OBJECT
public:
    // From this zoom on (1000 %, where the pixel grid shows) pixels are never smoothed.
    static constexpr double kSharpPixelsFromZoom = 10.0;

    explicit ViewRenderer(const Document& document, QObject* parent = nullptr);
    ~ViewRenderer() override;

    // The document's pixels or layers changed: what was rendered so far becomes stale. It is still
    // shown until fresh pictures replace it, so an edit never blanks the view.
    void documentChanged();
    // Only the canvas pixels of `canvasRect` changed: the pictures are rendered again there alone.
    void regionChanged(const QRect& canvasRect);
    // While on, regionChanged samples layers without smoothing (a drag's frames); the caller
    // reports the whole dragged area again when it ends, which renders it smooth.
    void setDraft(bool on) { m_draft = on; }
    bool draft() const { return m_draft; }

    // Paints the canvas part of the view for `geometry`: the chessboard, the sharp pictures that are
    // ready and, elsewhere, the nearest earlier picture scaled; asks the worker for what is
    // missing. Returns true when everything painted was sharp and current.
    bool paint(QPainter& p, const ViewGeometry& geometry, const QBrush& chessboard);

    // Renders canvasRect at zoom on the calling thread (from the pyramid where zoomed out).
    QImage renderNow(const QRect& canvasRect, double zoom);

    // Smooth sampling (bilinear, area-averaging when zoomed out) or nearest neighbour for every
    // zoom; a change re-renders.
    void setSmoothSampling(bool smooth);
    bool smoothSampling() const;

    // Drops every rendered picture and the overview (the pyramid stays).
    void dropPictures();
    // Keeps only what `geometry` shows now and the overview: for a view being hidden, so that
    // many open pages do not each hold several screens of pictures.
    void keepOnlyShown(const ViewGeometry& geometry);

    LayerPreviewCache& previews();
    // True while a render job is in flight.
    bool isRendering() const { return m_running; }

signals:
    // A picture or the overview arrived, or the worker finished: the view should repaint.
    void pictureReady();

private:
    struct Picture {
        QImage image;
        QRect canvasRect; // the canvas pixels it shows
        double zoom = 1;
        quint64 generation = 0;
        quint64 lastUsed = 0;
    };
    struct Shared;
    struct Job;

    void startJob(double zoom, std::vector<QRect> visible, std::vector<QRect> margin, bool overview);
    static void runJob(std::shared_ptr<Shared> shared, std::shared_ptr<Job> job, ViewRenderer* receiver);
    void acceptPicture(quint64 generation, double zoom, QRect canvasRect, QImage image);
    void acceptOverview(quint64 generation, double scale, QImage image);
    void jobFinished(quint64 request);
    void evictPictures();
    void retainCurrentPreviews();
    void updatePreviewLevels(const QRect& changed);
    // Renders the edits reported during the job in flight into a picture the job delivers.
    void renderEditsInto(QImage& image, const QPointF& origin, double scale, const QRect& covers);
    // Renders the edits reported since the overview was made into it.
    void updateOverview();
    double overviewScale() const;

    const Document& m_document;
    std::shared_ptr<Shared> m_shared;
    std::vector<Picture> m_pictures;
    std::size_t m_pictureBytes = 0;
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
    QRegion m_runRegion; // canvas pixels the job in flight renders
    std::vector<QRect> m_runEdits; // canvas rectangles edited since the job in flight started
    QRegion m_overviewEdits;       // canvas rectangles edited since the overview was brought up to date
    QTimer m_overviewTimer;        // brings it up to date when the edits pause
    bool m_draft = false;
};

} // namespace kestrova
