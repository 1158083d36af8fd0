// Side-by-side timings of the filter operations against their peers on one generated 24-megapixel
// 8-bit picture (photo-like: shading, texture noise, hard edges): Gaussian blur at σ 10 and 50
// (and how flat its time stays from σ 10 to 50),
// unsharp mask at σ 2, median 5 × 5, dilate and erode 5 × 5 against OpenCV, and Gaussian blur and
// median against libvips (Gaussian at σ 10 only) when it is installed (loaded at run time, its C interface, on the same
// pixels in this process; its lines are skipped without it).
//
// Like for like: every run of every side makes a new output picture (OpenCV gets an empty
// cv::Mat each run; libvips writes into fresh memory freed after the run). The unsharp mask's
// OpenCV side is the usual GaussianBlur + addWeighted. Inputs are made once, outside the timing.
//
// Usage: bench_filters [--runs N] [--size WxH] [--only gaussian|unsharp|median|morphology]
//                      [--threads N] [--cpu-time]
// Prints one line per comparison:
//   bench <name>: ours <ms> ms, <peer> <ms> ms, ratio <ours/peer>
#include "bench_peer.h"
#include "bench_clock.h"
#include "engine/proc/filters/blur.h"
#include "engine/proc/filters/median.h"
#include "engine/proc/filters/morphology.h"

#include <QCoreApplication>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace kestrova;

namespace {

int g_runs = 5;
int g_threads = 0; // 0: every core (each library's default)
std::string g_only;
int g_width = 6000;
int g_height = 4000;
bool g_cpuTime = false;

double medianMs(const std::function<void()>& fn) {
    fn(); // warm-up: page faults, thread pools
    std::vector<double> t;
    for (int i = 0; i < g_runs; ++i) {
        const double a = kestrova::bench::nowMs(g_cpuTime);
        fn();
        t.push_back(kestrova::bench::nowMs(g_cpuTime) - a);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void report(const char* name, double ours, const char* peer, double theirs) {
    kestrova::bench::reportRatio(name, ours, peer, theirs);
}

Bitmap makeInput(int w, int h) {
    return kestrova::bench::photoLikeInput(w, h);
}

// ---- libvips through its C interface, loaded at run time ------------------------------------

struct Vips {
    using Image = void;
    int (*init)(const char*) = nullptr;
    Image* (*newFromMemory)(const void*, std::size_t, int, int, int, int) = nullptr;
    int (*gaussblur)(Image*, Image**, double, ...) = nullptr;
    int (*median)(Image*, Image**, int, ...) = nullptr;
    void* (*writeToMemory)(Image*, std::size_t*) = nullptr;
    void (*unref)(void*) = nullptr;
    void (*gfree)(void*) = nullptr;
    void (*cacheSetMax)(int) = nullptr;
    void (*concurrencySet)(int) = nullptr;

    bool load() {
        void* lib = dlopen("libvips.so.42", RTLD_NOW);
        void* gobject = dlopen("libgobject-2.0.so.0", RTLD_NOW);
        void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW);
        if (!lib || !gobject || !glib)
            return false;
        auto sym = [](void* from, auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(from, name));
            return fn != nullptr;
        };
        return sym(lib, init, "vips_init") && sym(lib, newFromMemory, "vips_image_new_from_memory") &&
               sym(lib, gaussblur, "vips_gaussblur") && sym(lib, median, "vips_median") &&
               sym(lib, writeToMemory, "vips_image_write_to_memory") && sym(lib, cacheSetMax, "vips_cache_set_max") &&
               sym(lib, concurrencySet, "vips_concurrency_set") && sym(gobject, unref, "g_object_unref") &&
               sym(glib, gfree, "g_free") && init("bench_filters") == 0;
    }
    // Runs `op` on `in` and evaluates the result into memory (where vips does the work).
    template <class Op> void run(Image* in, Op&& op) {
        Image* out = nullptr;
        if (op(in, &out) == 0 && out) {
            std::size_t n = 0;
            if (void* p = writeToMemory(out, &n))
                gfree(p);
            unref(out);
        }
    }
};

bool wanted(const char* group) {
    return g_only.empty() || std::string(group).rfind(g_only, 0) == 0;
}

void benchGaussian(const Bitmap& input, Vips* vips, Vips::Image* vin) {
    const cv::Mat in = input.asMat();
    double ours10 = 0;
    for (double sigma : {10.0, 50.0}) {
        const std::string name = "gaussian-sigma" + std::to_string(int(sigma));
        const double ours = medianMs([&] { gaussianBlur(input, {sigma}); });
        if (sigma == 10.0)
            ours10 = ours;
        const double theirs = medianMs([&] {
            cv::Mat out;
            cv::GaussianBlur(in, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        });
        report(name.c_str(), ours, "opencv", theirs);
        // vips blurs with a kernel as wide as σ asks (about 30 s for σ 50 here): σ 10 only.
        if (vin && sigma == 10.0) {
            const double v = medianMs(
                [&] { vips->run(vin, [&](Vips::Image* i, Vips::Image** o) { return vips->gaussblur(i, o, sigma, nullptr); }); });
            report(name.c_str(), ours, "vips", v);
        }
        if (sigma == 50.0)
            report("gaussian-flat-sigma50-vs-10", ours, "ours-sigma10", ours10);
    }
}

void benchUnsharp(const Bitmap& input) {
    const cv::Mat in = input.asMat();
    const double ours = medianMs([&] { sharpen(input, {100, 2.0, 0}); });
    const double theirs = medianMs([&] {
        cv::Mat blurred, out;
        cv::GaussianBlur(in, blurred, cv::Size(0, 0), 2.0, 2.0, cv::BORDER_REPLICATE);
        cv::addWeighted(in, 2.0, blurred, -1.0, 0, out);
    });
    report("unsharp-sigma2", ours, "opencv", theirs);
}

void benchMedian(const Bitmap& input, Vips* vips, Vips::Image* vin) {
    const cv::Mat in = input.asMat();
    const double ours = medianMs([&] { median(input, {2}); });
    const double theirs = medianMs([&] {
        cv::Mat out;
        cv::medianBlur(in, out, 5);
    });
    report("median-5x5", ours, "opencv", theirs);
    if (vin) {
        const double v =
            medianMs([&] { vips->run(vin, [&](Vips::Image* i, Vips::Image** o) { return vips->median(i, o, 5, nullptr); }); });
        report("median-5x5", ours, "vips", v);
    }
}

void benchMorphology(const Bitmap& input) {
    const cv::Mat in = input.asMat();
    const cv::Mat se = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
    for (bool dilate : {true, false}) {
        const double ours = medianMs([&] {
            morphology(input, {int(dilate ? MorphologyOp::Dilate : MorphologyOp::Erode), int(StructuringShape::Rectangle), 2});
        });
        const double theirs = medianMs([&] {
            cv::Mat out;
            if (dilate)
                cv::dilate(in, out, se);
            else
                cv::erode(in, out, se);
        });
        report(dilate ? "dilate-5x5" : "erode-5x5", ours, "opencv", theirs);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            g_runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &g_width, &g_height);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            g_only = argv[++i];
        else if (!std::strcmp(argv[i], "--cpu-time"))
            g_cpuTime = true;
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            g_threads = std::max(0, std::atoi(argv[++i]));
    }
    const Bitmap input = makeInput(g_width, g_height);
    if (g_threads > 0)
        cv::setNumThreads(g_threads); // our kernels run on OpenCV's thread pool too
    Vips vips;
    Vips* v = vips.load() ? &vips : nullptr;
    Vips::Image* vin = nullptr;
    if (v) {
        v->cacheSetMax(0); // no operation cache: every run computes
        if (g_threads > 0)
            v->concurrencySet(g_threads);
        const cv::Mat in = input.asMat();
        vin = v->newFromMemory(in.data, in.total() * 3, in.cols, in.rows, 3, 0);
    } else {
        std::fprintf(stderr, "bench_filters: libvips not found, its comparisons are skipped\n");
    }
    if (wanted("gaussian"))
        benchGaussian(input, v, vin);
    if (wanted("unsharp"))
        benchUnsharp(input);
    if (wanted("median"))
        benchMedian(input, v, vin);
    if (wanted("morphology"))
        benchMorphology(input);
    if (vin)
        v->unref(vin);
    return 0;
}
