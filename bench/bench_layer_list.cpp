// The layer list on a variant of 100 image layers of 2000 × 1500 pixels (sharing one bitmap, as
// duplicated layers do), in a list 240 × 600 pixels as the panel shows it:
//   - "attach": attaching the list to the view and its first paint, on the UI thread;
//   - "longest gap": the longest pass of the event loop while the visible thumbnails rendered
//     (the goal is below 16 ms: the list never blocks the window), in wall-clock time and in
//     CPU time of the UI thread (what the list itself costs on a machine busy with other work);
//   - "visible thumbnails": until every painted row has its thumbnail;
//   - "refresh": one coalesced refresh after a change (all painted rows render again).
// Lines: bench layer list <name>: <ms> ms (medians of the runs). Argument: runs (default 5).
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "layers/layer_list_view.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace kestrova;

namespace {

constexpr int kLayers = 100;

std::unique_ptr<Document> makeDocument() {
    Bitmap bitmap(2000, 1500, PixelFormat::Rgb24);
    for (int y = 0; y < bitmap.height(); ++y) {
        std::uint8_t* p = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            p[3 * x] = std::uint8_t(x);
            p[3 * x + 1] = std::uint8_t(y);
            p[3 * x + 2] = std::uint8_t(x ^ y);
        }
    }
    auto doc = Document::fromBitmap(bitmap);
    for (int i = 0; i < kLayers; ++i)
        doc->layers().append(std::make_unique<RasterLayer>(bitmap, 3 * i, 2 * i));
    doc->layers().setCurrentIndex(kLayers);
    return doc;
}

// CPU time of the calling thread in microseconds: on a loaded machine the wall-clock gaps also
// hold the time other processes had the core, the CPU time only what the UI thread did.
qint64 threadCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Runs the event loop until `done`, returning the longest single pass in wall-clock
// milliseconds; `longestCpuUs` gets the longest pass in UI-thread CPU time.
template <class F> qint64 loopUntil(F done, qint64& elapsed, qint64* longestCpuUs = nullptr) {
    QElapsedTimer total, step;
    total.start();
    qint64 longest = 0, longestCpu = 0;
    while (!done() && total.elapsed() < 60000) {
        step.start();
        const qint64 cpu = threadCpuUs();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, step.elapsed());
        longestCpu = std::max(longestCpu, threadCpuUs() - cpu);
    }
    elapsed = total.elapsed();
    if (longestCpuUs)
        *longestCpuUs = longestCpu;
    return longest;
}

double median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : double(v[v.size() / 2]);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<qint64> attach, attachCpu, gap, gapCpu, visible, refresh;
    for (int r = 0; r < runs; ++r) {
        VariantView view(makeDocument());
        view.resize(800, 600);
        LayerListView list;
        list.resize(240, 600);
        list.show();
        QApplication::processEvents();

        QElapsedTimer t;
        t.start();
        const qint64 cpu = threadCpuUs();
        list.setVariantView(&view);
        list.repaint();
        attach.push_back(t.elapsed());
        attachCpu.push_back(threadCpuUs() - cpu);

        auto allShown = [&] {
            if (list.layerModel()->thumbnailsPending())
                return false;
            for (int row = 0; row < list.model()->rowCount(); ++row)
                if (list.visualRect(list.model()->index(row, 0)).intersects(list.viewport()->rect()) &&
                    list.layerModel()->thumbnail(row).isNull())
                    return false;
            return true;
        };
        qint64 elapsed = 0, longestCpu = 0;
        gap.push_back(loopUntil(allShown, elapsed, &longestCpu));
        gapCpu.push_back(longestCpu);
        visible.push_back(elapsed + attach.back());

        t.restart();
        const int before = list.layerModel()->thumbnailRequests();
        list.layerModel()->contentChanged();
        loopUntil([&] { return list.layerModel()->thumbnailRequests() > before && allShown(); }, elapsed);
        refresh.push_back(t.elapsed());
    }
    std::printf("bench layer list attach: %.0f ms (UI thread CPU %.1f ms)\n", median(attach),
                median(attachCpu) / 1000);
    std::printf("bench layer list longest gap: %.0f ms (UI thread CPU %.1f ms, goal 16 ms)\n", median(gap),
                median(gapCpu) / 1000);
    std::printf("bench layer list visible thumbnails: %.0f ms\n", median(visible));
    std::printf("bench layer list refresh: %.0f ms\n", median(refresh));
    return 0;
}
