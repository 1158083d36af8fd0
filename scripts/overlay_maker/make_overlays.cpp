// Draws the overlay pictures of the effect catalogue: "1.dt" ... "99.dt" in the program's "data"
// folder, the picture of effect n + 30 in "n.dt". They are PNG files under that extension, 1200 ×
// 800 (landscape), RGB or with alpha where the effect keeps the picture's own transparency.
// Every picture is computed here from fixed seeds, so every build writes the same files. The
// pictures are drawn on as many threads as the machine has, each picture on one thread.
//
//   kestrova-make-overlays <data folder> [picture number ...]
//
// Without numbers all 99 pictures are drawn.
#include "pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr int kFirstEffect = 31;
constexpr int kLastEffect = 129;

std::map<int, QImage (*)()> catalogue() {
    std::map<int, QImage (*)()> all;
    for (const auto& list : {overlays::mergeTextures(), overlays::alphaTextures(), overlays::decorations(), overlays::frames()})
        for (const overlays::PictureEntry& e : list)
            all[e.effect] = e.draw;
    return all;
}

bool write(const QImage& image, const QString& path) {
    QImageWriter writer(path, "png");
    // Qt spreads 0..100 over the zlib levels: 35 is a fast level, a little larger than the default
    // but less than half its time on these noisy textures.
    writer.setCompression(35);
    const QImage out = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32) : image.convertToFormat(QImage::Format_RGB32);
    if (!writer.write(out)) {
        std::fprintf(stderr, "kestrova-make-overlays: cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kestrova-make-overlays <data folder> [picture number ...]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    const auto all = catalogue();
    if (int(all.size()) != kLastEffect - kFirstEffect + 1) {
        std::fprintf(stderr, "kestrova-make-overlays: %d pictures known, %d expected\n", int(all.size()),
                     kLastEffect - kFirstEffect + 1);
        return 1;
    }
    std::vector<int> pictures;
    for (int i = 2; i < argc; ++i) {
        const int n = std::atoi(argv[i]);
        if (n < 1 || n > kLastEffect - kFirstEffect + 1) {
            std::fprintf(stderr, "kestrova-make-overlays: no picture %s\n", argv[i]);
            return 2;
        }
        pictures.push_back(n);
    }
    if (pictures.empty())
        for (int n = 1; n <= kLastEffect - kFirstEffect + 1; ++n)
            pictures.push_back(n);

    std::atomic<std::size_t> nextJob{0};
    std::atomic<bool> ok{true};
    const auto work = [&] {
        for (std::size_t j; (j = nextJob++) < pictures.size();) {
            const int n = pictures[j];
            const QImage image = all.at(n + kFirstEffect - 1)();
            if (!write(image, folder.filePath(QString::number(n) + ".dt")))
                ok = false;
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    return ok ? 0 : 1;
}
