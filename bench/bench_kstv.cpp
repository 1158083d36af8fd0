// Layer storage in project files against PNG at compression level 6 of the same pixels.
//
// For each picture (a generated 24-megapixel photo-like picture, and the JPEG files named on the
// command line, decoded): the size and the save time of one layer's pixels as a project stores
// them, against our PNG encoder at level 6. Then a project of three unedited variants of the
// first picture against a project of one, and the hashes a block can be indexed by.
//
// Usage: bench_kstv [--runs N] [--size WxH] [photo.jpg ...]
// Prints:
//   bench <name>: ours <v> <unit>, <peer> <v> <unit>, ratio <ours/peer> (goal: ratio <= <goal>)
#include "bench_clock.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/io/codec_registry.h"
#include "engine/io/kstv/kstv_pixels.h"
#include "engine/io/kstv/project_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace kestrova;

namespace {

int g_runs = 5;
int g_width = 6000;
int g_height = 4000;

using kestrova::bench::timedMs;

// Runs fn once untimed to warm up, then g_runs timed runs, and returns the element at index size/2
// of the sorted times; with 4 runs of 1, 2, 3 and 4 ms that is 3 ms, the upper of the two middle
// values.
double medianMs(const std::function<void()>& fn) {
    std::vector<double> t;
    fn(); // warm-up: page cache, thread pool
    while (int(t.size()) < g_runs)
        t.push_back(timedMs(fn));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void report(const QString& name, double ours, const char* peer, double theirs, const char* unit,
            double goal) {
    // A peer value of zero prints a ratio of 0 instead of dividing by zero, and 0 always counts as
    // meeting the goal.
    const double ratio = theirs > 0 ? ours / theirs : 0.0;
    // Any ratio above the goal gets ", MISSED" appended, so a run's misses can be found by
    // searching the output.
    std::printf("bench %s: ours %.1f %s, %s %.1f %s, ratio %.4f (goal: ratio <= %.2f%s)\n", qPrintable(name),
                ours, unit, peer, theirs, unit, ratio, goal, ratio <= goal ? "" : ", MISSED");
    // Flushing after each line lets the results appear one by one even when stdout is piped.
    std::fflush(stdout);
}

// The generated picture of bench_document: smooth shading, sensor-like noise and hard edges.
Bitmap makePicture(int w, int h, unsigned seed) {
    // Red ramps from about 40 to 190 across the width and green from 30 to 190 down the height,
    // each with 0 to 23 of noise. Blue switches between 60 and 170 in cells of 97 by 61 pixels,
    // which gives the hard edges.
    Bitmap b(w, h, PixelFormat::Rgb24);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x) {
            // The long long product keeps x * 150 from overflowing int for very wide --size
            // values; at x = w/2 red lands between 115 and 138.
            p[3 * x] = std::uint8_t(std::min(255, 40 + int((x * 150LL) / w) + int(rng() % 24)));
            p[3 * x + 1] = std::uint8_t(std::min(255, 30 + int((y * 160LL) / h) + int(rng() % 24)));
            p[3 * x + 2] = std::uint8_t(std::min(255, ((x / 97 + y / 61) % 2 ? 170 : 60) + int(rng() % 24)));
        }
    }
    return b;
}

// Writes into an in-memory buffer, so the measured size and time leave out any disk I/O.
// compression selects the block mode that writeBitmap uses.
QByteArray storeLayer(const Bitmap& bitmap, std::uint8_t compression) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    kstv::Output out(buffer);
    kstv::writeBitmap(out, bitmap, compression);
    return bytes;
}

void benchPicture(const QString& name, const Bitmap& bitmap) {
    DecodedImage image;
    image.bitmap = bitmap;
    FormatParams params;
    params.set(QStringLiteral("png.compression"), 6);
    qsizetype pngSize = 0;
    const double pngMs = medianMs([&] {
        auto png = encodeImage(QStringLiteral("png"), image, params);
        // A failed encode records size 0, which report then prints as ratio 0.
        pngSize = png ? png->size() : 0;
    });
    qsizetype oursSize = 0;
    const double oursMs = medianMs([&] { oursSize = storeLayer(bitmap, kstv::kSharedBlocks).size(); });
    qsizetype zstdSize = 0;
    const double zstdMs = medianMs([&] { zstdSize = storeLayer(bitmap, kstv::kZstdBlocks).size(); });
    // Stored once outside the timing so the load benchmark reads the same bytes on every run.
    const QByteArray stored = storeLayer(bitmap, kstv::kSharedBlocks);
    const double loadMs = medianMs([&] {
        QByteArray copy = stored;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        kstv::Input in(buffer, buffer.size());
        // A mismatch is only reported on stderr; the benchmark still goes on and reports its
        // numbers.
        if (!(kstv::readBitmap(in) == bitmap))
            std::fprintf(stderr, "%s: read back differs\n", qPrintable(name));
    });
    // The zstd-block size and time and the load time are informational only and carry no goal.
    std::printf("# %s: %dx%d, %.1f MB raw; earlier zstd blocks %.1f MB in %.0f ms; load %.0f ms\n",
                qPrintable(name), bitmap.width(), bitmap.height(), double(bitmap.byteCount()) / 1e6,
                double(zstdSize) / 1e6, zstdMs, loadMs);
    report(QStringLiteral("kstv-layer-size-vs-png6-%1").arg(name), double(oursSize), "png-6", double(pngSize),
           "bytes", 1.0);
    // The goal asks for saving a layer in at most 0.3 of the PNG level-6 time.
    report(QStringLiteral("kstv-layer-save-vs-png6-%1").arg(name), oursMs, "png-6", pngMs, "ms", 0.3);
}

void benchVariants(const Bitmap& bitmap) {
    QTemporaryDir dir(QDir::tempPath() + "/kestrova-bench-XXXXXX");
    // All three documents are unedited duplicates of one document, so the three-variant file is
    // expected to store the same pixels only once.
    auto original = Document::fromBitmap(bitmap, 300);
    auto second = original->duplicate();
    auto third = original->duplicate();
    const Document* one[] = {original.get()};
    const Document* three[] = {original.get(), second.get(), third.get()};
    const QString p1 = dir.filePath("one.kstv"), p3 = dir.filePath("three.kstv");
    const double ms1 = medianMs([&] { ProjectFile::write(p1, one, nullptr); });
    const double ms3 = medianMs([&] { ProjectFile::write(p3, three, nullptr); });
    // Each write overwrites the same path, so the size read here is that of the last run. It may
    // be at most 1 % larger than the one-variant file.
    report(QStringLiteral("kstv-three-unedited-variants-size-vs-one"), double(QFileInfo(p3).size()),
           "one-variant", double(QFileInfo(p1).size()), "bytes", 1.01);
    report(QStringLiteral("kstv-three-unedited-variants-save-vs-one"), ms3, "one-variant", ms1, "ms", 1.5);
}

// What indexing blocks by content costs with each hash.
void benchHashes(const Bitmap& bitmap) {
    // Treats all rows as one contiguous buffer of stride × height bytes, padding included, and
    // hashes it as a single block.
    const auto* data = reinterpret_cast<const char*>(bitmap.constRow(0));
    const qsizetype n = qsizetype(bitmap.stride()) * bitmap.height();
    // Accumulating into a volatile keeps the compiler from discarding the otherwise unused hash
    // results.
    volatile std::uint64_t sink = 0;
    const double xxh = medianMs([&] { sink = sink + XXH3_128bits(data, std::size_t(n)).low64; });
    for (auto [algorithm, label] : {std::pair{QCryptographicHash::Sha256, "qt-sha256"},
                                    std::pair{QCryptographicHash::Blake2b_256, "qt-blake2b-256"}}) {
        const double ms = medianMs([&] {
            sink = sink + std::uint64_t(QCryptographicHash::hash(QByteArrayView(data, n), algorithm)[0]);
        });
        // xxh3 is "ours" against each Qt hash; the goal of 1.0 asks that it be no slower.
        report(QStringLiteral("kstv-block-hash-xxh3-128-vs-%1").arg(label), xxh, label, ms, "ms", 1.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList photos;
    for (int i = 1; i < argc; ++i) {
        // An option without a following value falls through to the else branch and is taken as a
        // photo path.
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            g_runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &g_width, &g_height);
        else
            photos << QString::fromLocal8Bit(argv[i]);
    }
    const Bitmap generated = makePicture(g_width, g_height, 1);
    benchPicture(QStringLiteral("generated"), generated);
    Bitmap firstPhoto;
    for (const QString& path : photos) {
        auto decoded = loadImage(path);
        // A photo that fails to load ends the program with status 1, skipping the variant and hash
        // benchmarks.
        if (!decoded) {
            std::fprintf(stderr, "%s\n", qPrintable(decoded.error()));
            return 1;
        }
        if (firstPhoto.isNull())
            firstPhoto = decoded->bitmap;
        benchPicture(QFileInfo(path).completeBaseName(), decoded->bitmap);
    }
    // The variant benchmark uses the first photo given on the command line, or the generated
    // picture when there is none.
    benchVariants(firstPhoto.isNull() ? generated : firstPhoto);
    // The hashes always run on the generated picture, so their timings do not depend on which
    // photos are given.
    benchHashes(generated);
    return 0;
}
