// Thumbnails of the Mark and Open strip on a folder of photos, made the way the dialog makes them:
// the folder listed, every item handed to the thumbnail cache in strip order, the workers making
// them while this thread runs an event loop like the dialog's.
//   bench_thumbnails <folder> [first-screen count] [runs]
// Prints (median of the runs):
//   listing: <n> files in <ms> ms
//   first screen: <n> thumbnails in <ms> ms
//   all: <n> thumbnails in <ms> ms (<n/s> per second, <t> threads, <e> embedded, <f> failed)
//   event loop: longest wait <ms> ms
#include "import/cull_rules.h"
#include "import/thumbnail_cache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Run {
    qint64 listMs = 0;
    qint64 firstMs = 0;
    qint64 allMs = 0;
    qint64 longestGapMs = 0;
    int files = 0;
    int embedded = 0;
    int failed = 0;
};

Run runOnce(const QString& folder, int firstScreen) {
    using namespace kestrova;
    Run run;
    QElapsedTimer timer;
    timer.start();
    const std::vector<CullItem> items = listCullFolder(folder, QString());
    run.listMs = timer.elapsed();
    run.files = int(items.size());
    QList<ThumbnailKey> keys;
    for (const CullItem& item : items)
        keys.append({item.path, item.size, item.modified.toMSecsSinceEpoch()});

    // Room for every thumbnail of the folder, so that each is made exactly once.
    ThumbnailCache cache(std::max(1, run.files));
    QEventLoop loop;
    int ready = 0;
    QObject::connect(&cache, &ThumbnailCache::thumbnailReady, &loop, [&] {
        if (++ready == std::min(firstScreen, run.files))
            run.firstMs = timer.elapsed();
        if (ready == run.files)
            loop.quit();
    });
    // How long the event loop is kept from its work at most while thumbnails arrive.
    QElapsedTimer tick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &loop,
                     [&] { run.longestGapMs = std::max(run.longestGapMs, tick.restart()); });
    timer.restart();
    tick.start();
    ticker.start();
    cache.request(keys);
    loop.exec();
    run.allMs = std::max<qint64>(1, timer.elapsed());
    run.embedded = cache.embeddedCount();
    for (const ThumbnailKey& key : keys)
        run.failed += cache.failed(key) ? 1 : 0;
    return run;
}

template <typename F> qint64 medianOf(std::vector<Run> runs, F field) {
    std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return field(a) < field(b); });
    return field(runs[runs.size() / 2]);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_thumbnails <folder> [first-screen count] [runs]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int firstScreen = argc > 2 ? std::max(1, std::atoi(argv[2])) : 12;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i) {
        results.push_back(runOnce(folder, firstScreen));
        if (results.back().files == 0)
            return 1;
    }
    const Run& any = results.front();
    const qint64 allMs = medianOf(results, [](const Run& r) { return r.allMs; });
    std::printf("listing: %d files in %lld ms\n", any.files,
                (long long)medianOf(results, [](const Run& r) { return r.listMs; }));
    std::printf("first screen: %d thumbnails in %lld ms\n", std::min(firstScreen, any.files),
                (long long)medianOf(results, [](const Run& r) { return r.firstMs; }));
    std::printf("all: %d thumbnails in %lld ms (%.0f per second, %d threads, %d embedded, %d failed)\n",
                any.files, (long long)allMs, any.files * 1000.0 / double(allMs),
                std::max(1, QThread::idealThreadCount()), any.embedded, any.failed);
    std::printf("event loop: longest wait %lld ms\n",
                (long long)medianOf(results, [](const Run& r) { return r.longestGapMs; }));
    return 0;
}
