// The editing core on a 24-megapixel photo with ten layers in a 1280 × 800 view:
//   - dragging a layer at fit zoom: from the mouse move to the finished picture, per frame,
//     against the 16.7 ms budget of one frame at 60 Hz;
//   - an edit of a 200 × 200 rectangle reported to the view: until the view shows it, against
//     the whole-view render the view made for every edit before (at fit and at 100 %);
//   - undo and redo of a layer move, of a flip of a layer and of Merge All, against the
//     operation itself; the memory one layer move keeps for its undo.
// Both sides of every line do their full work in every run (nothing is reused from a run before).
// A drag's frames sample the layers without smoothing and its release renders the dragged area
// again smoothly; the release is printed as a value line.
// Lines: bench <name>: ours <ms> ms, <peer> <ms> ms, ratio <ours/peer>; and `value` lines.
#include "bench_photo.h"

#include "engine/document/commands/layer_properties_command.h"
#include "engine/document/commands/layer_stack_command.h"
#include "engine/proc/flip.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace kestrova;
using kestrova::bench::tenLayerPhoto;

namespace {

// Counts the paints of a widget, so that a line can tell that its frames were painted.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void line(const std::string& name, double ours, const std::string& peer, double theirs) {
    std::printf("bench %s: ours %.4g ms, %s %.4g ms, ratio %.3f\n", name.c_str(), ours, peer.c_str(), theirs,
                ours / theirs);
    std::fflush(stdout);
}

// Lets the view paint what it asked to repaint (only that part, as in use), then repaints until
// it shows only sharp pictures of the current document; returns the ms since `t` started.
double untilSharp(VariantView& view, QElapsedTimer& t) {
    QApplication::sendPostedEvents(view.viewport(), QEvent::UpdateRequest);
    QApplication::sendPostedEvents(view.window(), QEvent::UpdateRequest);
    while (!view.pictureIsSharp()) {
        QApplication::processEvents(QEventLoop::AllEvents);
        if (!view.pictureIsSharp()) {
            QThread::usleep(200);
            view.viewport()->repaint();
        }
        if (t.elapsed() > 30000) {
            std::fprintf(stderr, "bench_editing: no sharp picture after 30 s\n");
            std::abort();
        }
    }
    return t.nsecsElapsed() / 1e6;
}

void settle(VariantView& view) {
    QElapsedTimer t;
    t.start();
    untilSharp(view, t);
    while (t.elapsed() < 400) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        view.viewport()->repaint();
    }
}

void mouse(VariantView& view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QWidget* vp = view.viewport();
    QMouseEvent e(type, at, vp->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

// Median ms of `runs` calls of f (each timed on its own).
double timeEach(int runs, const std::function<void()>& before, const std::function<void()>& f) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        before();
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int frames = argc > 2 && std::string(argv[1]) == "--frames" ? std::max(3, std::atoi(argv[2])) : 30;

    VariantView view(tenLayerPhoto());
    kestrova::bench::showAt1280x800(view);
    view.fit();
    settle(view);

    // ---- dragging a layer at fit zoom ----
    view.setMouseInteractGeneral({});
    view.setMouseInteractLayers(MouseInteractLayerItem::MoveLayers | MouseInteractLayerItem::ResizeLayers |
                                MouseInteractLayerItem::RotateLayers);
    const LayerProperties& five = view.document().layers().at(5).properties();
    const QPointF grab = view.geometry().canvasToView(five.rect().center() + QPointF(300, 0)); // not under layer 6
    mouse(view, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    std::vector<double> drag;
    for (int i = 0; i < frames; ++i) {
        // Round and round a circle of 40 view pixels, 8 pixels a frame: the layer stays where it
        // was picked up, so every frame costs alike.
        const double a = i * 0.2;
        const QPointF at = grab + QPointF(40 * std::sin(a), 40 - 40 * std::cos(a));
        QElapsedTimer t;
        t.start();
        mouse(view, QEvent::MouseMove, at, Qt::LeftButton);
        const double moved = t.nsecsElapsed() / 1e6;
        drag.push_back(untilSharp(view, t));
        if (getenv("KESTROVA_BENCH_DETAIL"))
            std::fprintf(stderr, "move+re-render %.2f ms, with repaint %.2f ms\n", moved, drag.back());
    }
    if (counter.paints < frames) {
        std::fprintf(stderr, "bench_editing: %d paints for %d drag frames\n", counter.paints, frames);
        std::abort();
    }
    QElapsedTimer released;
    released.start();
    mouse(view, QEvent::MouseButtonRelease, grab, Qt::NoButton);
    const double release = untilSharp(view, released);
    // The frames of a drag sample the layers without smoothing; the release renders the dragged
    // area again, smooth (printed as its own value).
    line("layer_drag_fit_frame_24mp_10layers", median(drag), "frame budget", 1000.0 / 60);
    std::printf("value layer_drag_fit_release_smooth_24mp_10layers: %.1f ms\n", release);
    if (getenv("KESTROVA_BENCH_ONLY_DRAG"))
        return 0;
    settle(view);

    // ---- a 200 × 200 edit, reported as a rectangle, against the whole-view render ----
    const auto editRect = [&view](int i) {
        const QRect visible = view.geometry().visibleCanvasRect().toAlignedRect();
        const QPoint c = visible.center();
        return QRect(c.x() - 300 + (i % 5) * 120, c.y() - 200 + (i % 3) * 130, 200, 200);
    };
    const auto paint = [&view](const QRect& r, int i) {
        Bitmap& bmp = view.document().background()->bitmap();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            std::uint8_t* row = bmp.row(y);
            for (int x = r.left(); x <= r.right(); ++x)
                row[3 * x] = std::uint8_t(40 * i + x);
        }
    };
    for (const double zoom : {0.0, 1.0}) {
        if (zoom > 0)
            view.setZoom(zoom);
        else
            view.fit();
        settle(view);
        std::vector<double> region, whole;
        for (int i = 0; i < frames; ++i) {
            const QRect r = editRect(i);
            paint(r, i);
            QElapsedTimer t;
            t.start();
            view.documentChanged(r);
            region.push_back(untilSharp(view, t));
            settle(view);
            paint(r, i + 1);
            QElapsedTimer w;
            w.start();
            view.documentChanged();
            whole.push_back(untilSharp(view, w));
            settle(view);
        }
        line(zoom > 0 ? "edit_200px_repaint_100pct_24mp_10layers" : "edit_200px_repaint_fit_24mp_10layers",
             median(region), "whole-view render", median(whole));
    }

    // ---- undo and redo against the operation ----
    Document& doc = view.document();
    UndoStore& store = doc.undoStore();
    const int runs = std::max(frames, 20);
    const LayerId moved = doc.layers().at(3).id();
    double moveOp = timeEach(runs, [] {}, [&] {
        store.push(std::make_unique<LayerPropertiesCommand>(QStringLiteral("Move Layer"), doc, std::vector{moved}));
        doc.layers().byId(moved)->properties().posX += 5;
    });
    const std::size_t moveBytes = store.bytesHeld() / std::size_t(std::max(1, store.undoCount()));
    const double moveUndo = timeEach(runs, [] {}, [&] { store.undo(); });
    const double moveRedo = timeEach(runs, [] {}, [&] { store.redo(); });
    line("undo_layer_move", moveUndo, "the move", moveOp);
    line("redo_layer_move", moveRedo, "the move", moveOp);
    std::printf("value undo_memory_layer_move: %zu bytes (goal <= 1024)\n", moveBytes);
    store.clear();

    const auto flipOp = [&] {
        store.push(std::make_unique<LayerStackCommand>(QStringLiteral("Horizontal Flip"), doc));
        auto& layer = static_cast<RasterLayer&>(doc.layers().at(4));
        layer.setBitmap(flip(layer.bitmap(), FlipParams{FlipDirection::Horizontal}));
    };
    const double flipTime = timeEach(runs, [] {}, flipOp);
    const double flipUndo = timeEach(std::min(runs, store.undoCount()), [] {}, [&] { store.undo(); });
    const double flipRedo = timeEach(std::min(runs, store.redoCount()), [] {}, [&] { store.redo(); });
    line("undo_layer_flip_2400x1600", flipUndo, "the flip", flipTime);
    line("redo_layer_flip_2400x1600", flipRedo, "the flip", flipTime);
    store.clear();

    // Merge All from the ten layers every time: undo first returns to them.
    const int mergeRuns = 5;
    std::vector<double> merge, mergeUndo, mergeRedo;
    for (int i = 0; i < mergeRuns; ++i) {
        QElapsedTimer t;
        t.start();
        store.push(std::make_unique<LayerStackCommand>(QStringLiteral("Merge All Layers"), doc));
        Bitmap merged = doc.mergeAll(true);
        LayerStack flat;
        flat.append(std::make_unique<RasterLayer>(std::move(merged)));
        doc.layers() = std::move(flat);
        merge.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        store.undo();
        mergeUndo.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        store.redo();
        mergeRedo.push_back(t.nsecsElapsed() / 1e6);
        store.undo();
        store.clearRedo();
    }
    line("undo_merge_all_24mp_10layers", median(mergeUndo), "merge all", median(merge));
    line("redo_merge_all_24mp_10layers", median(mergeRedo), "merge all", median(merge));
    return 0;
}
