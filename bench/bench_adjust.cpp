// Side-by-side timings of the colour adjustments against peer tools on one generated
// 24-megapixel 8-bit picture: the table-driven point operations (curves, levels, brightness /
// contrast) against cv::LUT, cv::Mat::convertTo and libvips' maplut, and equalisation against
// cv::equalizeHist (by luma through YCrCb, and per channel) and libvips' hist_equal, and two
// per-pixel colour operations against the OpenCV calls closest to them. libvips is
// loaded at run time (its C interface, in this process, on the same pixels); when it is missing
// its lines are skipped.
//
// Like for like: every run of every side makes a new output picture (ours returns a new Bitmap;
// OpenCV gets an empty cv::Mat each run; libvips writes into fresh memory freed after the run).
// Tables (ours and the peers') are built inside the timing; inputs are made once, outside it.
//
// Usage: bench_adjust [--runs N] [--size WxH] [--only curves|levels|brightness|equalize|colour]
//                     [--threads N] [--cpu-time]
// Prints one line per comparison:
//   bench <name>: ours <ms> ms, <peer> <ms> ms, ratio <ours/peer>
#include "bench_peer.h"
#include "bench_clock.h"
#include "engine/proc/adjust/color_adjust.h"
#include "engine/proc/adjust/color_curve.h"
#include "engine/proc/adjust/equalize.h"
#include "engine/proc/adjust/levels.h"
#include "engine/proc/adjust/tone.h"

#include <QCoreApplication>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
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
    fn(); // warm-up: page faults, thread pools, tables
    std::vector<double> t;
    for (int i = 0; i < g_runs; ++i) {
        const double a = bench::nowMs(g_cpuTime);
        fn();
        t.push_back(bench::nowMs(g_cpuTime) - a);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void report(const char* name, double ours, const char* peer, double theirs) {
    kestrova::bench::reportRatio(name, ours, peer, theirs);
}

// A photo-like picture: smooth shading, texture noise and hard edges.
Bitmap makeInput(int w, int h) {
    return kestrova::bench::photoLikeInput(w, h);
}

// ---- libvips through its C interface, loaded at run time ------------------------------------

struct Vips {
    using Image = void;
    int (*init)(const char*) = nullptr;
    Image* (*newFromMemory)(const void*, std::size_t, int, int, int, int) = nullptr;
    int (*histEqual)(Image*, Image**, ...) = nullptr;
    int (*maplut)(Image*, Image**, Image*, ...) = nullptr;
    void* (*writeToMemory)(Image*, std::size_t*) = nullptr;
    void (*unref)(void*) = nullptr;
    void (*gfree)(void*) = nullptr;
    void (*cacheSetMax)(int) = nullptr;
    void (*concurrencySet)(int) = nullptr;
    const char* (*errorBuffer)() = nullptr;

    bool load() {
        void* lib = dlopen("libvips.so.42", RTLD_NOW);
        void* gobject = dlopen("libgobject-2.0.so.0", RTLD_NOW);
        void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW);
        if (!lib || !gobject || !glib)
            return false;
        auto sym = [&](auto& fn, void* from, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(from, name));
            return fn != nullptr;
        };
        return sym(init, lib, "vips_init") && sym(newFromMemory, lib, "vips_image_new_from_memory") &&
               sym(histEqual, lib, "vips_hist_equal") && sym(maplut, lib, "vips_maplut") &&
               sym(writeToMemory, lib, "vips_image_write_to_memory") &&
               sym(cacheSetMax, lib, "vips_cache_set_max") &&
               sym(concurrencySet, lib, "vips_concurrency_set") &&
               sym(errorBuffer, lib, "vips_error_buffer") && sym(unref, gobject, "g_object_unref") &&
               sym(gfree, glib, "g_free") && init("bench_adjust") == 0;
    }
    // Evaluates the image into memory (this is where vips does the work).
    void realise(Image* img) {
        std::size_t n = 0;
        if (void* p = writeToMemory(img, &n))
            gfree(p);
    }
};

// Times vips applying a 256-entry table made by `table` (inside the timing, as ours).
double vipsLutMs(Vips& vips, Vips::Image* in, const std::function<void(std::uint8_t*)>& table) {
    return medianMs([&] {
        std::uint8_t lut[256];
        table(lut);
        Vips::Image* l = vips.newFromMemory(lut, 256, 256, 1, 1, 0);
        Vips::Image* out = nullptr;
        if (vips.maplut(in, &out, l, nullptr) == 0) {
            vips.realise(out);
            vips.unref(out);
        } else {
            std::fprintf(stderr, "vips maplut: %s\n", vips.errorBuffer());
        }
        vips.unref(l);
    });
}

double cvLutMs(const cv::Mat& in, const std::function<void(std::uint8_t*)>& table) {
    return medianMs([&] {
        cv::Mat lut(1, 256, CV_8U);
        table(lut.ptr<std::uint8_t>());
        cv::Mat out;
        cv::LUT(in, lut, out);
    });
}

void benchPointOperation(const char* name, const Bitmap& input, Vips* vips, Vips::Image* vin,
                         const std::function<void()>& ours, const std::function<void(std::uint8_t*)>& table) {
    const double oursMs = medianMs(ours);
    report(name, oursMs, "opencv-lut", cvLutMs(input.asMat(), table));
    if (vips)
        report(name, oursMs, "vips-maplut", vipsLutMs(*vips, vin, table));
}

void benchCurves(const Bitmap& input, Vips* vips, Vips::Image* vin) {
    ColorCurveParams p;
    p.master = "0,0 64,48 128,140 192,210 255,255";
    const auto table = [&](std::uint8_t* lut) {
        const MonotoneCurve c = MonotoneCurve::fromText(p.master);
        for (int v = 0; v < 256; ++v)
            lut[v] = std::uint8_t(std::lround(c(v)));
    };
    benchPointOperation(
        "curves", input, vips, vin, [&] { colorCurve(input, p); }, table);
    // Three different channel curves: OpenCV's three-channel table.
    ColorCurveParams q;
    q.red = "0,0 100,80 255,255";
    q.green = "0,10 255,245";
    q.blue = "0,0 128,150 255,255";
    const double ours = medianMs([&] { colorCurve(input, q); });
    const double cv = medianMs([&] {
        cv::Mat lut(1, 256, CV_8UC3);
        const MonotoneCurve c[3] = {MonotoneCurve::fromText(q.red), MonotoneCurve::fromText(q.green),
                                    MonotoneCurve::fromText(q.blue)};
        for (int v = 0; v < 256; ++v)
            for (int k = 0; k < 3; ++k)
                lut.at<cv::Vec3b>(0, v)[k] = std::uint8_t(std::lround(c[k](v)));
        cv::Mat out;
        cv::LUT(input.asMat(), lut, out);
    });
    report("curves-per-channel", ours, "opencv-lut", cv);
}

void benchLevels(const Bitmap& input, Vips* vips, Vips::Image* vin) {
    LevelsParams p;
    p.inBlack = 18, p.inWhite = 235, p.gamma = 1.3, p.outBlack = 5, p.outWhite = 250;
    const auto table = [&](std::uint8_t* lut) {
        const LevelsSet s = levelsSet(p, -1);
        for (int v = 0; v < 256; ++v)
            lut[v] = std::uint8_t(std::lround(levelsTone(s, v / 255.0) * 255));
    };
    benchPointOperation(
        "levels", input, vips, vin, [&] { levels(input, p); }, table);
}

void benchBrightness(const Bitmap& input, Vips* vips, Vips::Image* vin) {
    const BrightnessContrastExposureParams p{15, 25, 0};
    const auto table = [&](std::uint8_t* lut) {
        for (int v = 0; v < 256; ++v)
            lut[v] = std::uint8_t(std::lround(brightnessContrastExposureTone(p, v / 255.0) * 255));
    };
    benchPointOperation(
        "brightness-contrast", input, vips, vin, [&] { brightnessContrastExposure(input, p); }, table);
    // The same linear map as OpenCV's saturating a·v + β.
    const double slope = std::tan((p.contrast / 100.0 + 1) * M_PI / 4);
    const double beta = ((p.brightness / 200.0 - 0.5) * slope + 0.5) * 255;
    const double ours = medianMs([&] { brightnessContrastExposure(input, p); });
    const double cv = medianMs([&] {
        cv::Mat out;
        input.asMat().convertTo(out, -1, slope, beta);
    });
    report("brightness-contrast", ours, "opencv-convertto", cv);
}

void benchEqualize(const Bitmap& input, Vips* vips, Vips::Image* vin) {
    const cv::Mat in = input.asMat();
    const double luma = medianMs([&] { equalize(input, {false}); });
    const double cvLuma = medianMs([&] {
        cv::Mat ycc, out;
        std::vector<cv::Mat> planes;
        cv::cvtColor(in, ycc, cv::COLOR_RGB2YCrCb);
        cv::split(ycc, planes);
        cv::equalizeHist(planes[0], planes[0]);
        cv::merge(planes, ycc);
        cv::cvtColor(ycc, out, cv::COLOR_YCrCb2RGB);
    });
    report("equalize-luma", luma, "opencv-ycrcb-equalizehist", cvLuma);
    const double perChannel = medianMs([&] { equalize(input, {true}); });
    const double cvChannels = medianMs([&] {
        std::vector<cv::Mat> planes;
        cv::split(in, planes);
        for (cv::Mat& p : planes) {
            cv::Mat e;
            cv::equalizeHist(p, e);
            p = e;
        }
        cv::Mat out;
        cv::merge(planes, out);
    });
    report("equalize-per-channel", perChannel, "opencv-split-equalizehist", cvChannels);
    if (vips) {
        const double v = medianMs([&] {
            Vips::Image* out = nullptr;
            if (vips->histEqual(vin, &out, nullptr) == 0) {
                vips->realise(out);
                vips->unref(out);
            } else {
                std::fprintf(stderr, "vips hist_equal: %s\n", vips->errorBuffer());
            }
        });
        // (vips equalises each band on its own: the per-channel operation.)
        report("equalize-per-channel", perChannel, "vips-hist-equal", v);
    }
}

// Per-pixel colour operations against the OpenCV calls that compute the same thing.
void benchColour(const Bitmap& input) {
    const cv::Mat in = input.asMat();
    const TempTintSatParams p{30, -10, 25};
    const float s = 1 + p.saturation / 100.0f;
    const float g[3] = {1 + 0.25f * p.temperature / 100, 1 - 0.25f * p.tint / 100,
                        1 - 0.25f * p.temperature / 100};
    const float w[3] = {0.299f, 0.587f, 0.114f};
    const double ours = medianMs([&] { tempTintSat(input, p); });
    const double cv = medianMs([&] {
        cv::Matx33f m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m(i, j) = ((i == j ? s : 0.0f) + (1 - s) * w[j]) * g[j];
        cv::Mat out;
        cv::transform(in, out, m);
    });
    report("temp-tint-saturation", ours, "opencv-transform", cv);
    const ColorizeParams c{200, 60, 10};
    const double oursHls = medianMs([&] { colorize(input, c); });
    const double cvHls = medianMs([&] {
        cv::Mat hls, out;
        cv::cvtColor(in, hls, cv::COLOR_RGB2HLS_FULL);
        cv::cvtColor(hls, out, cv::COLOR_HLS2RGB_FULL);
    });
    report("colorize", oursHls, "opencv-hls-round-trip", cvHls);
    HslRangeParams h;
    h.hue = 25, h.saturation = 20, h.luminosity = -10;
    report("hsl-range", medianMs([&] { hslRange(input, h); }), "opencv-hls-round-trip", cvHls);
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
    auto wanted = [](const char* group) {
        return g_only.empty() || std::string(group).rfind(g_only, 0) == 0;
    };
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
        const cv::Mat m = input.asMat();
        // Rows of a Bitmap are padded to 4 bytes; 3·width must be too for a flat vips view.
        if (m.isContinuous())
            vin = v->newFromMemory(m.data, m.total() * 3, m.cols, m.rows, 3, 0);
        if (!vin)
            v = nullptr;
    }
    if (!v)
        std::fprintf(stderr, "bench_adjust: libvips not found, its comparisons are skipped\n");
    if (wanted("curves"))
        benchCurves(input, v, vin);
    if (wanted("levels"))
        benchLevels(input, v, vin);
    if (wanted("brightness"))
        benchBrightness(input, v, vin);
    if (wanted("equalize"))
        benchEqualize(input, v, vin);
    if (wanted("colour"))
        benchColour(input);
    if (vin)
        v->unref(vin);
    return 0;
}
