// Frame times of the variant view on a 24-megapixel photo with ten layers: panning at 100 %,
// panning zoomed out to fit, and zooming in steps around the centre. Each frame is one full
// repaint of a 1280 × 800 viewport. Printed against the 60 fps frame budget (16.7 ms):
//   bench <name>: ours <ms> ms, 60fps-budget 16.7 ms, ratio <ours/budget>
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace kestrova;

namespace {

constexpr double kBudgetMs = 1000.0 / 60.0;

Bitmap gradient(int w, int h, int seed) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x) {
            p[3 * x] = std::uint8_t((x * 255 / w + seed * 40) & 0xFF);
            p[3 * x + 1] = std::uint8_t((y * 255 / h + seed * 70) & 0xFF);
            p[3 * x + 2] = std::uint8_t(((x + y) / 16 + seed * 20) & 0xFF);
        }
    }
    return b;
}

std::unique_ptr<Document> tenLayerPhoto() {
    auto doc = Document::fromBitmap(gradient(6000, 4000, 0));
    const BlendOp ops[] = {BlendOp::Normal, BlendOp::Mul, BlendOp::Add, BlendOp::Normal, BlendOp::Sub};
    for (int i = 1; i < 10; ++i) {
        Bitmap b = gradient(2400, 1600, i);
        b.ensureAlpha(200);
        auto layer = std::make_unique<RasterLayer>(std::move(b), 350.0 * i, 220.0 * i);
        layer->properties().operation = ops[i % 5];
        layer->properties().opacity = 0.8;
        doc->layers().append(std::move(layer));
    }
    return doc;
}

double medianFrameMs(VariantView& view, int frames, const std::function<void(int)>& step) {
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        step(i);
        QElapsedTimer t;
        t.start();
        const QImage frame = view.grabViewport();
        times.push_back(t.nsecsElapsed() / 1e6);
        if (frame.isNull())
            std::abort();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void print(const char* name, double ms) {
    std::printf("bench %s: ours %.1f ms, 60fps-budget %.1f ms, ratio %.2f\n", name, ms, kBudgetMs, ms / kBudgetMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int frames = argc > 2 && std::string(argv[1]) == "--frames" ? std::atoi(argv[2]) : 30;

    VariantView view(tenLayerPhoto());
    view.resize(1280 + view.verticalScrollBar()->sizeHint().width(),
                800 + view.horizontalScrollBar()->sizeHint().height());
    view.show();
    QApplication::processEvents();

    view.setZoom(1.0);
    print("view_pan_100pct_24mp_10layers", medianFrameMs(view, frames, [&](int i) {
              view.horizontalScrollBar()->setValue(1000 + 40 * i);
              view.verticalScrollBar()->setValue(800 + 25 * i);
          }));

    view.fit();
    print("view_fit_first_frame_24mp_10layers", medianFrameMs(view, 1, [&](int) { view.documentChanged(); }));
    print("view_pan_fit_24mp_10layers", medianFrameMs(view, frames, [&](int) {}));

    print("view_zoom_steps_24mp_10layers", medianFrameMs(view, frames, [&](int i) {
              const double zooms[] = {0.25, 0.33, 0.5, 0.75, 1.0, 1.5, 2.0};
              view.setZoom(zooms[i % 7]);
          }));
    return 0;
}
