// Frame times of the variant view on a 24-megapixel photo with ten layers, in a 1280 × 800
// viewport, through the view's real paint path (pictures rendered on a worker, earlier pictures
// scaled meanwhile):
//   - "first": from the scroll or zoom until the first picture is on screen (one repaint);
//   - "sharp": from the scroll or zoom until the sharp picture at the new position is shown.
// Zoom steps are timed with every tile stale (as after an edit), so each step renders afresh;
// the pyramid of the layers is built once per picture, as in use. The synchronous render of the
// same viewport without the pyramid (how a frame was made before) is printed for comparison.
// Lines: bench <name>: <ms> ms (medians).
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "widgets/variant_view.h"
#include "bench_photo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace kestrova;
using kestrova::bench::tenLayerPhoto;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void print(const std::string& name, double ms) {
    std::printf("bench %s: %.1f ms\n", name.c_str(), ms);
    std::fflush(stdout);
}

struct FrameTimes {
    std::vector<double> first;
    std::vector<double> sharp;
};

// Runs `step` (a scroll or zoom), then repaints until the view shows the sharp picture.
void timeFrame(VariantView& view, const std::function<void()>& step, FrameTimes& out) {
    QElapsedTimer t;
    t.start();
    step();
    view.viewport()->repaint();
    out.first.push_back(t.nsecsElapsed() / 1e6);
    while (!view.pictureIsSharp()) {
        QApplication::processEvents(QEventLoop::AllEvents);
        if (!view.pictureIsSharp()) {
            QThread::usleep(200);
            view.viewport()->repaint();
        }
        if (t.elapsed() > 20000) {
            std::fprintf(stderr, "bench_view: no sharp picture after 20 s\n");
            std::abort();
        }
    }
    out.sharp.push_back(t.nsecsElapsed() / 1e6);
}

// Lets the worker finish its follow-up work (overview, the margin around the view) between frames, as
// the user's pauses between wheel turns do.
void settle(VariantView& view) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        view.viewport()->repaint();
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int frames = argc > 2 && std::string(argv[1]) == "--frames" ? std::max(1, std::atoi(argv[2])) : 30;

    VariantView view(tenLayerPhoto());
    kestrova::bench::showAt1280x800(view);

    // Panning at 100 %: 40 × 25 view pixels a frame, as a steady drag.
    view.setZoom(1.0);
    view.horizontalScrollBar()->setValue(1000);
    view.verticalScrollBar()->setValue(800);
    FrameTimes none;
    timeFrame(view, [] {}, none);
    settle(view);
    FrameTimes pan;
    for (int i = 1; i <= frames; ++i)
        timeFrame(view, [&] {
            view.horizontalScrollBar()->setValue(1000 + 40 * i);
            view.verticalScrollBar()->setValue(800 + 25 * i);
        }, pan);
    print("view_pan_100pct_first_24mp_10layers", median(pan.first));
    print("view_pan_100pct_sharp_24mp_10layers", median(pan.sharp));

    // Fit from nothing: no pictures, no pyramid (as right after opening the photo).
    FrameTimes cold;
    timeFrame(view, [&] {
        view.renderer().dropPictures();
        view.renderer().previews().clear();
        view.documentChanged();
        view.fit();
    }, cold);
    print("view_fit_cold_sharp_24mp_10layers", cold.sharp.front());
    settle(view);

    FrameTimes panFit;
    for (int i = 0; i < frames; ++i)
        timeFrame(view, [] {}, panFit);
    print("view_pan_fit_24mp_10layers", median(panFit.sharp));

    // Zoom steps around the centre through the wheel's ladder, from fit up to 200 % and back
    // down, every step rendered afresh.
    std::vector<double> ladder;
    for (double z = nextZoomStep(view.zoom(), true); z <= 2.0 + 1e-9; z = nextZoomStep(z, true))
        ladder.push_back(z);
    std::vector<double> sequence = ladder;
    sequence.insert(sequence.end(), ladder.rbegin() + 1, ladder.rend());
    FrameTimes zoom;
    std::vector<double> syncFull;
    for (int i = 0; i < frames; ++i) {
        const double z = sequence[std::size_t(i) % sequence.size()];
        view.documentChanged(); // pictures stale: shown as the earlier picture, never reused as sharp
        timeFrame(view, [&] { view.setZoom(z); }, zoom);
        // The same viewport rendered synchronously from the full-size layers.
        const QRect visible = view.geometry().visibleCanvasRect().toAlignedRect();
        QElapsedTimer t;
        t.start();
        const QImage img = view.document().renderRect(visible, z);
        syncFull.push_back(t.nsecsElapsed() / 1e6);
        if (img.isNull())
            std::abort();
        settle(view);
    }
    print("view_zoom_step_first_24mp_10layers", median(zoom.first));
    print("view_zoom_step_sharp_24mp_10layers", median(zoom.sharp));
    print("view_zoom_step_sync_full_render_24mp_10layers", median(syncFull));
    std::printf("# zoom steps: %zu, slowest sharp %.1f ms, slowest first %.1f ms\n", zoom.sharp.size(),
                *std::max_element(zoom.sharp.begin(), zoom.sharp.end()),
                *std::max_element(zoom.first.begin(), zoom.first.end()));
    return 0;
}
