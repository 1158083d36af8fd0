// Painting latency of the variant view: a 24-megapixel photo with ten layers in a 1280 × 800
// viewport, the brush tool painting the 6000 × 4000 background with a 300-px round tip (60-px
// feather, 80 % opacity) through the view's real mouse handling. Mouse moves of 8–20 view pixels
// follow a wave across the view, as a fast hand draws; for every move that lays down at least
// one dab, the time runs from sending the event until the viewport has painted a sharp picture
// that shows the dab. The view pixels of the part of the newest dab ahead of the one before are
// read before and after each such move: when none changed, the picture shown was stale and the
// run fails. Measured at 100 % and at fit, against a 60 Hz frame.
//
// Where the time goes, per move (medians of each part): the event itself (the stroke's dabs and
// the view's pictures rendered again where they changed) and the screen paint after it; the
// stroke engine's part of the event comes from replaying the same points through a Stroke on a
// private copy of the layer afterwards. Moves that lay down no dab only move the tip's outline:
// their median is printed apart.
//
// Usage: bench_paint [--moves N] (most moves per stroke; a stroke also ends where its wave does)
// Lines: bench paint_latency_<100|fit>: <ms> ms, frame 16.7 ms, ratio <r>, p90 <ms> ms, ratio <r>
//        # paint_latency_<zoom> medians: stroke engine .. ms (..%), pictures rendered again .. ms (..%),
//        screen paint ..
#include "bench_photo.h"

#include "engine/paint/stroke.h"
#include "widgets/interactions/paint_interaction.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

using namespace kestrova;
using kestrova::bench::tenLayerPhoto;

namespace {

constexpr double kFrameMs = 1000.0 / 60;

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

void mouse(VariantView& view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QWidget* vp = view.viewport();
    QMouseEvent e(type, at, vp->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

// Lets the view paint what the event asked to repaint (only that part, as in use), then repaints
// until a paint after the event showed only sharp pictures of the current document.
void untilPaintedSharp(VariantView& view, const PaintCounter& counter, int paintsBefore,
                       const QElapsedTimer& t) {
    QApplication::sendPostedEvents(view.viewport(), QEvent::UpdateRequest);
    QApplication::sendPostedEvents(view.window(), QEvent::UpdateRequest);
    while (counter.paints == paintsBefore || !view.pictureIsSharp()) {
        QApplication::processEvents(QEventLoop::AllEvents);
        if (counter.paints == paintsBefore || !view.pictureIsSharp()) {
            if (counter.paints != paintsBefore)
                QThread::usleep(200);
            view.viewport()->repaint();
        }
        if (t.elapsed() > 30000) {
            std::fprintf(stderr, "bench_paint: no sharp picture after 30 s\n");
            std::abort();
        }
    }
}

// Lets the renderer finish everything it does after a change (margin, overview) first.
void settle(VariantView& view) {
    PaintCounter counter;
    QElapsedTimer t;
    t.start();
    untilPaintedSharp(view, counter, -1, t);
    while (t.elapsed() < 500 || view.renderer().isRendering()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        view.viewport()->repaint();
        if (t.elapsed() > 30000)
            break;
    }
}

// What the screen shows of the viewport's `rect` (the window's backing store, as last painted).
QImage screenPixels(VariantView& view, const QRect& rect) {
    QWidget* vp = view.viewport();
    const QPoint at = vp->mapTo(vp->window(), rect.topLeft());
    return vp->screen()
        ->grabWindow(vp->window()->winId(), at.x(), at.y(), rect.width(), rect.height())
        .toImage();
}

// The pointer's path of one stroke: steps of 8–20 view pixels (a fixed pseudo-random pattern)
// along a wave `width` view pixels wide around `centre`, on whole pixels as a mouse reports them.
std::vector<QPointF> wavePath(QPointF centre, double width, double amplitude, int moves, unsigned seed) {
    std::vector<QPointF> path;
    const double wavelength = width / 1.5;
    const auto at = [&](double x) {
        return QPointF(std::round(centre.x() - width / 2 + x),
                       std::round(centre.y() + amplitude * std::sin(2 * std::numbers::pi * x / wavelength)));
    };
    double x = 0;
    path.push_back(at(x));
    for (int i = 0; i < moves && x < width; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double step = 8 + double((seed >> 16) % 13); // view pixels along the path
        // Walk along the curve until the chord is `step` long.
        const QPointF from = path.back();
        double lo = x, hi = x + step;
        for (int k = 0; k < 30; ++k) {
            const double mid = (lo + hi) / 2;
            const QPointF d = at(mid) - from;
            (std::hypot(d.x(), d.y()) < step ? lo : hi) = mid;
        }
        x = hi;
        path.push_back(at(x));
    }
    return path;
}

struct Move {
    double total = 0;  // event sent → sharp picture painted
    double event = 0;  // inside the event: dabs and the pictures rendered again
    double engine = 0; // the stroke's own part of it (replayed)
    int dabs = 0;
};

struct Run {
    std::vector<Move> moves;        // those that laid down a dab
    std::vector<double> withoutDab; // the others: ms until painted (the outline moved)
    int stale = 0;
};

// Paints one stroke along `path` (view pixels), timing every move that lays down a dab.
void paintStroke(VariantView& view, const std::vector<QPointF>& path, const QColor& colour, Run& run) {
    view.paintTools().brush.colour = colour;
    RasterLayer& layer = *static_cast<RasterLayer*>(view.document().layers().current());
    const QTransform toLayer = StrokeInteraction::canvasToLayerPixels(layer);
    const BrushParams& params = view.paintTools().brush;
    const double spacing = std::max(1.0, params.spacing / 100.0 * std::max(params.width, params.height));

    // The same points are replayed afterwards through a Stroke on a private copy of the layer,
    // made now (a copy sharing the layer's pixels would make the stroke's first write copy them).
    Bitmap copy = layer.bitmap();
    copy.row(0);
    std::vector<StrokePoint> points;
    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    mouse(view, QEvent::MouseButtonPress, path.front(), Qt::LeftButton);
    points.push_back({toLayer.map(view.viewToCanvas(path.front()))});
    {
        QElapsedTimer t;
        t.start();
        untilPaintedSharp(view, counter, counter.paints - 1, t);
    }
    double carry = spacing;
    QPointF lastDab = points.front().pos;
    std::vector<Move> moves;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const StrokePoint p{toLayer.map(view.viewToCanvas(path[i]))};
        // The dabs this move lays down (as the stroke spaces them).
        const QPointF d = p.pos - points.back().pos;
        const double length = std::hypot(d.x(), d.y());
        int dabs = 0;
        double t = carry;
        QPointF dir = length > 0 ? d / length : QPointF(1, 0);
        while (t <= length) {
            lastDab = points.back().pos + d * (t / length);
            ++dabs;
            t += spacing;
        }
        carry = t - length;
        points.push_back(p);
        // The view pixels of the newest dab's part ahead of the one before: read before and after.
        QRect probe;
        QImage was;
        if (dabs > 0) {
            const double r = params.width / 2;
            const QPointF ahead = lastDab + dir * (r / 2);
            const QRectF area =
                toLayer.inverted().mapRect(QRectF(ahead - QPointF(r / 2, r / 2), QSizeF(r, r)));
            probe = QRectF(view.geometry().canvasToView(area.topLeft()),
                           view.geometry().canvasToView(area.bottomRight()))
                        .toAlignedRect()
                        .intersected(view.viewport()->rect());
            was = screenPixels(view, probe);
        }
        const int paintsBefore = counter.paints;
        QElapsedTimer timer;
        timer.start();
        mouse(view, QEvent::MouseMove, path[i], Qt::LeftButton);
        const double event = timer.nsecsElapsed() / 1e6;
        untilPaintedSharp(view, counter, paintsBefore, timer);
        const double total = timer.nsecsElapsed() / 1e6;
        if (dabs == 0) {
            run.withoutDab.push_back(total);
            continue;
        }
        // Pixels under the tip's outline (where it was and where it is) change whatever the
        // picture shows: only the others count.
        const QImage now = screenPixels(view, probe);
        const double ring = params.width / 2 * view.zoom() / std::hypot(toLayer.m11(), toLayer.m12());
        bool changed = false;
        for (int y = 0; y < now.height() && !changed; ++y)
            for (int x = 0; x < now.width() && !changed; ++x) {
                const QPointF at = QPointF(probe.topLeft() + QPoint(x, y));
                const auto offRing = [&](QPointF centre) {
                    const QPointF d = at - centre;
                    return std::abs(std::hypot(d.x(), d.y()) - ring) > 4;
                };
                changed = offRing(path[i - 1]) && offRing(path[i]) && now.pixel(x, y) != was.pixel(x, y);
            }
        if (!changed)
            ++run.stale;
        if (getenv("KESTROVA_BENCH_DETAIL"))
            std::fprintf(stderr, "move %zu: %d dabs, event %.2f ms, total %.2f ms%s\n", i, dabs, event, total,
                         changed ? "" : ", stale");
        moves.push_back({total, event, 0, dabs});
    }
    mouse(view, QEvent::MouseButtonRelease, path.back(), Qt::NoButton);
    view.viewport()->removeEventFilter(&counter);
    settle(view);

    // Replay: the stroke engine's time for the same points on a private copy of the layer.
    Stroke stroke(copy, params, nullptr, {});
    stroke.addPoint(points.front());
    (void)stroke.takeDirtyRect();
    std::size_t m = 0;
    double carryReplay = spacing;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF d = points[i].pos - points[i - 1].pos;
        const double length = std::hypot(d.x(), d.y());
        double t = carryReplay;
        int dabs = 0;
        while (t <= length) {
            ++dabs;
            t += spacing;
        }
        carryReplay = t - length;
        QElapsedTimer timer;
        timer.start();
        stroke.addPoint(points[i]);
        (void)stroke.takeDirtyRect();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (dabs > 0 && m < moves.size())
            moves[m++].engine = ms;
    }
    run.moves.insert(run.moves.end(), moves.begin(), moves.end());
}

void report(const std::string& name, const Run& run) {
    std::vector<double> total, event, engine;
    int dabs = 0;
    for (const Move& m : run.moves) {
        total.push_back(m.total);
        event.push_back(m.event);
        engine.push_back(m.engine);
        dabs += m.dabs;
    }
    const double med = quantile(total, 0.5);
    const double p90 = quantile(total, 0.9);
    std::printf("bench %s: %.2f ms, frame %.1f ms, ratio %.3f, p90 %.2f ms, ratio %.3f\n", name.c_str(), med,
                kFrameMs, med / kFrameMs, p90, p90 / kFrameMs);
    // Where the time goes: the median of each part over the same moves (robust against the odd
    // move another program delayed; their sum is close to the median total).
    std::vector<double> render, paint;
    for (const Move& m : run.moves) {
        render.push_back(std::max(0.0, m.event - m.engine));
        paint.push_back(m.total - m.event);
    }
    const double parts[] = {quantile(engine, 0.5), quantile(render, 0.5), quantile(paint, 0.5)};
    const double sum = parts[0] + parts[1] + parts[2];
    const auto share = [&](double part) { return sum > 0 ? 100.0 * part / sum : 0.0; };
    std::printf(
        "# %s medians: stroke engine %.2f ms (%.0f %%), pictures rendered again in the event %.2f ms (%.0f "
        "%%), "
        "screen paint %.2f ms (%.0f %%); %zu moves with %d dabs, %d stale; moves without a dab: %.2f ms\n",
        name.c_str(), parts[0], share(parts[0]), parts[1], share(parts[1]), parts[2], share(parts[2]),
        run.moves.size(), dabs, run.stale, quantile(run.withoutDab, 0.5));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int moves = argc > 2 && std::string(argv[1]) == "--moves" ? std::max(10, std::atoi(argv[2])) : 80;

    VariantView view(tenLayerPhoto());
    kestrova::bench::showAt1280x800(view);
    view.document().layers().setCurrentIndex(0); // the 6000 × 4000 background
    view.setMouseInteractGeneral(MouseInteractItem::BrushTool);
    BrushParams& brush = view.paintTools().brush;
    brush.shape = BrushShape::Circle;
    brush.width = brush.height = 300;
    brush.feather = 60;
    brush.opacity = 80;
    const QColor colours[] = {QColor(230, 40, 20), QColor(20, 90, 230), QColor(40, 200, 60)};

    bool stale = false;
    // At 100 %, around the canvas centre (under seven of the nine layers above the background).
    {
        view.setZoom(1.0);
        view.scrollTo(QPointF(3000 - 640, 2000 - 400));
        settle(view);
        Run run;
        for (int s = 0; s < 3; ++s)
            paintStroke(view, wavePath(QPointF(640, 220 + 180 * s), 1000, 60, moves, 7u + unsigned(s)),
                        colours[s], run);
        report("paint_latency_100", run);
        stale |= run.stale > 0;
    }
    // At fit: the whole canvas in view, 1 view pixel = 5 canvas pixels.
    {
        view.fit();
        settle(view);
        Run run;
        const QPointF c = view.geometry().canvasToView(QPointF(3000, 2000));
        for (int s = 0; s < 3; ++s)
            paintStroke(view, wavePath(c + QPointF(0, -150 + 150 * s), 800, 40, moves, 11u + unsigned(s)),
                        colours[(s + 1) % 3], run);
        report("paint_latency_fit", run);
        stale |= run.stale > 0;
    }
    if (stale) {
        std::fprintf(stderr, "bench_paint: the view showed a stale picture after a dab\n");
        return 1;
    }
    return 0;
}
