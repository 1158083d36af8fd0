// Thumbnails of the Mark and Open strip on a folder of photos: how long until the first screen
// of thumbnails is there, and how many thumbnails per second the background loading makes.
//   bench_thumbnails <folder> [first-screen count]
// Prints: "first screen: <n> thumbnails in <ms> ms" and "all: <n> thumbnails in <ms> ms (<n/s>)".
#include "import/thumbnail_maker.cpp" // the strip's own routine; the GUI library is not linked here

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_thumbnails <folder> [first-screen count]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const int firstScreen = argc > 2 ? std::atoi(argv[2]) : 12;
    QStringList files;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    if (files.isEmpty())
        return 1;
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    std::atomic<int> failures{0};
    auto make = [&](const QString& path) {
        if (kestrova::makeStripThumbnail(path, 256).isNull())
            ++failures;
    };
    // The listing itself (what the dialog does before the strip shows anything).
    QElapsedTimer timer;
    timer.start();
    QStringList listed = dir.entryList(QDir::Files);
    const qint64 listMs = timer.elapsed();

    timer.restart();
    const QStringList first = files.mid(0, firstScreen);
    QtConcurrent::blockingMap(&pool, first, make);
    const qint64 firstMs = timer.elapsed();

    timer.restart();
    QtConcurrent::blockingMap(&pool, files, make);
    const qint64 allMs = std::max<qint64>(1, timer.elapsed());
    std::printf("listing: %lld files in %lld ms\n", (long long)listed.size(), (long long)listMs);
    std::printf("first screen: %lld thumbnails in %lld ms\n", (long long)first.size(), (long long)firstMs);
    std::printf("all: %lld thumbnails in %lld ms (%.0f per second, %d threads, %d failed)\n",
                (long long)files.size(), (long long)allMs, files.size() * 1000.0 / allMs, pool.maxThreadCount(),
                failures.load());
    return 0;
}
