// Project files and the undo store on generated 24-megapixel pictures.
//
// Save and load of a project of 3 variants × 5 image layers (two full-size layers and three
// smaller ones with transparency) as one .kstv file, against the same layers written and read as
// one PNG or TIFF file per layer through Qt's image writers and readers (PNG at its fastest
// compression, TIFF with LZW). And the memory an undo store holds after 20 brush-sized edits of
// a 24-megapixel layer, against keeping a full snapshot of the layer per step.
//
// Usage: bench_document [--runs N] [--size WxH]
// Prints one line per comparison:
//   bench <name>: ours <ms> ms, <peer> <ms> ms, ratio <ours/peer>
#include "bench_clock.h"
#include "engine/document/commands/pixel_transaction.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/io/kstv/project_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace kestrova;

namespace {

int g_runs = 5;
int g_width = 6000;
int g_height = 4000;

using kestrova::bench::timedMs;

double medianMs(const std::function<void()>& fn) {
    // The first run warms the page cache and thread pools; it counts only when it is long
    // enough (over a second) for that not to matter.
    std::vector<double> t;
    const double first = timedMs(fn);
    if (first > 1000)
        t.push_back(first);
    while (int(t.size()) < g_runs)
        t.push_back(timedMs(fn));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void report(const char* name, double ours, const char* peer, double theirs, const char* unit = "ms") {
    std::printf("bench %s: ours %.1f %s, %s %.1f %s, ratio %.4f\n", name, ours, unit, peer, theirs, unit,
                theirs > 0 ? ours / theirs : 0.0);
    std::fflush(stdout);
}

// A photo-like picture: smooth shading, sensor-like noise and hard edges; optionally a soft
// alpha (a vignette) as a painted overlay would have.
Bitmap makePicture(int w, int h, unsigned seed, bool alpha) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    cv::Mat m = b.asMat();
    cv::Mat noise(h, w, CV_8UC3);
    cv::theRNG().state = seed;
    cv::randu(noise, 0, 24);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = m.ptr<std::uint8_t>(y);
        const std::uint8_t* n = noise.ptr<std::uint8_t>(y);
        for (int x = 0; x < w; ++x) {
            p[3 * x] = std::uint8_t(std::min(255, 40 + int((x * 150LL) / w) + n[3 * x]));
            p[3 * x + 1] = std::uint8_t(std::min(255, 30 + int((y * 160LL) / h) + n[3 * x + 1]));
            p[3 * x + 2] = std::uint8_t(std::min(255, ((x / 97 + y / 61) % 2 ? 170 : 60) + n[3 * x + 2]));
        }
    }
    if (alpha) {
        b.ensureAlpha();
        PlaneView a = b.alphaView();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double dx = (x - w / 2.0) / w, dy = (y - h / 2.0) / h;
                a.row(y)[x] = std::uint8_t(std::clamp(int(255 * (1.2 - 2.4 * (dx * dx + dy * dy))), 0, 255));
            }
    }
    return b;
}

std::vector<std::unique_ptr<Document>> makeProject() {
    std::vector<std::unique_ptr<Document>> variants;
    for (int v = 0; v < 3; ++v) {
        auto doc = Document::fromBitmap(makePicture(g_width, g_height, 10 * v + 1, false), 300);
        doc->settings().versionName = QStringLiteral("Variant %1").arg(v + 1);
        doc->layers().append(std::make_unique<RasterLayer>(makePicture(g_width, g_height, 10 * v + 2, true)));
        for (int i = 0; i < 3; ++i)
            doc->layers().append(std::make_unique<RasterLayer>(
                makePicture(g_width / 3, g_height / 3, 10 * v + 3 + i, true), 100.0 * i, 80.0 * i));
        variants.push_back(std::move(doc));
    }
    return variants;
}

void benchProjectFiles() {
    QTemporaryDir dir(QDir::tempPath() + "/kestrova-bench-XXXXXX");
    const auto variants = makeProject();
    std::vector<const Document*> list;
    for (const auto& v : variants)
        list.push_back(v.get());
    const QString project = dir.filePath("bench.kstv");

    const double saveOurs = medianMs([&] {
        if (!ProjectFile::write(project, list, nullptr))
            std::fprintf(stderr, "kstv save failed\n");
    });
    const double loadOurs = medianMs([&] {
        ProjectReadResult r = ProjectFile::readAll(project);
        if (!r.ok() || r.variants.size() != 3)
            std::fprintf(stderr, "kstv load failed: %s\n", qPrintable(r.error));
    });

    // The same layers as one file each, through Qt's writers and readers.
    std::vector<QImage> images;
    for (const auto& v : variants)
        for (int i = 0; i < v->layers().count(); ++i)
            images.push_back(static_cast<const RasterLayer&>(v->layers().at(i)).bitmap().toQImage());
    struct Peer {
        const char* save;
        const char* load;
        const char* format;
        std::function<void(QImageWriter&)> setup;
    };
    const Peer peers[] = {
        {"kstv-save-3x5-layers", "kstv-load-3x5-layers", "png", [](QImageWriter& w) { w.setQuality(90); }},
        {"kstv-save-3x5-layers", "kstv-load-3x5-layers", "tiff", [](QImageWriter& w) { w.setCompression(1); }},
    };
    for (const Peer& peer : peers) {
        auto path = [&](size_t i) { return dir.filePath(QStringLiteral("layer%1.%2").arg(i).arg(peer.format)); };
        const double save = medianMs([&] {
            for (size_t i = 0; i < images.size(); ++i) {
                QImageWriter writer(path(i), peer.format);
                peer.setup(writer);
                if (!writer.write(images[i]))
                    std::fprintf(stderr, "%s save failed: %s\n", peer.format, qPrintable(writer.errorString()));
            }
        });
        const double load = medianMs([&] {
            for (size_t i = 0; i < images.size(); ++i) {
                QImageReader reader(path(i), peer.format);
                reader.setAllocationLimit(0);
                if (reader.read().isNull())
                    std::fprintf(stderr, "%s load failed: %s\n", peer.format, qPrintable(reader.errorString()));
            }
        });
        const QString saveName = QStringLiteral("qt-%1").arg(peer.format);
        report(peer.save, saveOurs, qPrintable(saveName), save);
        report(peer.load, loadOurs, qPrintable(saveName), load);
    }
}

// 20 round dabs of radius 32 on a 24-megapixel layer, each its own step.
void benchUndoMemory() {
    auto doc = Document::fromBitmap(makePicture(g_width, g_height, 99, true));
    const LayerId id = doc->layers().at(0).id();
    const int r = 32;
    for (int i = 0; i < 20; ++i) {
        PixelTransaction t(*doc, id, QStringLiteral("Brush"));
        Bitmap& b = t.bitmap();
        PlaneView alpha = b.alphaView();
        const int cx = r + i * (g_width - 2 * r - 1) / 20, cy = r + (i % 5) * (g_height - 2 * r - 1) / 5;
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                    std::uint8_t* p = b.row(y) + 3 * x;
                    p[0] = 250;
                    p[1] = std::uint8_t(p[1] / 2);
                    p[2] = 20;
                    alpha.row(y)[x] = 255;
                }
        t.commit(QRect(cx - r, cy - r, 2 * r + 1, 2 * r + 1));
    }
    const double ours = double(doc->undoStore().bytesHeld());
    const double snapshots = 20.0 * double(static_cast<const RasterLayer&>(doc->layers().at(0)).bitmap().byteCount());
    report("undo-memory-bytes-20-brush-edits", ours, "full-snapshots", snapshots, "bytes");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            g_runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &g_width, &g_height);
    }
    benchUndoMemory();
    benchProjectFiles();
    return 0;
}
