// Side-by-side timings of the engine's headline operations against peer tools on one generated
// 24-megapixel picture: resampling and rotation against OpenCV and libvips, the merge of eight
// full-size layers against an OpenCV chain and libvips' composite, and the merge's extra peak
// memory. libvips is loaded at run time (its C interface, in this process, on the same pixels),
// so no file I/O or process start-up is timed for anyone.
//
// Like for like: every run of every side makes a new output picture, as an editor must (ours
// returns a new Bitmap; OpenCV gets an empty cv::Mat each run instead of the previous run's warm
// buffer; libvips writes into fresh memory that is freed after the run). Inputs are made once,
// outside the timing, for all sides.
//
// Usage: bench_engine [--runs N] [--size WxH] [--only memory|resample|rotate|merge] [--threads N]
//                     [--cpu-time]
// (--threads 1 compares single-threaded work, which a busy machine disturbs less; --cpu-time
// times the processor time of the whole process instead of the wall clock, which other
// programs' load on a shared machine does not lengthen.)
// Prints one line per comparison:
//   bench <name>: ours <ms> ms, <peer> <ms> ms, ratio <ours/peer>
#include "bench_peer.h"
#include "bench_clock.h"
#include "engine/compose/composite_layer.h"
#include "engine/proc/resample.h"
#include "engine/proc/rotate.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace kestrova;

namespace {

int g_runs = 5;
int g_threads = 0;  // 0: every core (each library's default)
std::string g_only; // run only the groups whose name starts with this (memory, resample, rotate, merge)
int g_width = 6000;
bool g_cpuTime = false;

double nowMs() {
    return kestrova::bench::nowMs(g_cpuTime);
}
int g_height = 4000;

double medianMs(const std::function<void()>& fn, int runs = g_runs) {
    fn(); // warm-up: page faults, thread pools, tables
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const double a = nowMs();
        fn();
        t.push_back(nowMs() - a);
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

// Eight layers from the input: an opaque background and seven layers with alpha, cycling
// normal, multiply, screen and overlay, with opacities below 1.
std::vector<CompositeLayer> makeLayers(const Bitmap& input) {
    std::vector<CompositeLayer> layers;
    const BlendOp ops[] = {BlendOp::Normal, BlendOp::Mul, BlendOp::Screen, BlendOp::Overlay};
    for (int i = 0; i < 8; ++i) {
        CompositeLayer l;
        l.rect = QRectF(0, 0, input.width(), input.height());
        if (i == 0) {
            l.pixels = input;
        } else {
            Bitmap b(input.width(), input.height(), PixelFormat::Rgb24);
            cv::Mat d = b.asMat();
            cv::flip(input.asMat(), d, i % 3 - 1);
            if (i % 2)
                cv::bitwise_not(d, d);
            b.ensureAlpha();
            cv::Mat a = b.alphaAsMat();
            for (int y = 0; y < a.rows; ++y) {
                std::uint8_t* p = a.ptr<std::uint8_t>(y);
                for (int x = 0; x < a.cols; ++x)
                    p[x] = std::uint8_t((x / 7 + y / 5 + i * 31) % 256);
            }
            l.pixels = b;
            l.operation = ops[i % 4];
            l.opacity = 0.5 + 0.06 * i;
        }
        layers.push_back(l);
    }
    return layers;
}

// The same merge written as a plain OpenCV chain in floats (what one would write with OpenCV).
cv::Mat opencvMerge(const std::vector<CompositeLayer>& layers) {
    cv::Mat dst;
    layers[0].pixels.asMat().convertTo(dst, CV_32FC3, 1 / 255.0);
    cv::Mat s, a, a3, blended, tmp;
    for (std::size_t i = 1; i < layers.size(); ++i) {
        layers[i].pixels.asMat().convertTo(s, CV_32FC3, 1 / 255.0);
        layers[i].pixels.alphaAsMat().convertTo(a, CV_32F, layers[i].opacity / 255.0);
        cv::merge(std::vector<cv::Mat>{a, a, a}, a3);
        switch (layers[i].operation) {
        case BlendOp::Mul:
            cv::multiply(dst, s, blended);
            break;
        case BlendOp::Screen: // s + d − s·d
            cv::multiply(dst, s, tmp);
            blended = dst + s - tmp;
            break;
        case BlendOp::Overlay: { // d ≤ .5 ? 2sd : 1 − 2(1−s)(1−d)
            cv::Mat lo, hi, mask;
            cv::multiply(dst, s, lo, 2.0);
            cv::multiply(1.0 - dst, 1.0 - s, hi, 2.0);
            hi = 1.0 - hi;
            cv::compare(dst, 0.5, mask, cv::CMP_LE);
            hi.copyTo(blended);
            lo.copyTo(blended, mask);
            break;
        }
        default:
            blended = s;
            break;
        }
        // dst += (blended − dst) · α
        cv::subtract(blended, dst, tmp);
        cv::multiply(tmp, a3, tmp);
        cv::add(dst, tmp, dst);
    }
    cv::Mat out;
    dst.convertTo(out, CV_8UC3, 255.0);
    return out;
}

// ---- libvips through its C interface, loaded at run time ------------------------------------

struct Vips {
    using Image = void;
    void* lib = nullptr;
    int (*init)(const char*) = nullptr;
    Image* (*newFromMemory)(const void*, std::size_t, int, int, int, int) = nullptr;
    int (*resize)(Image*, Image**, double, ...) = nullptr;
    int (*composite)(Image**, Image**, int, int*, ...) = nullptr;
    void* (*writeToMemory)(Image*, std::size_t*) = nullptr;
    void (*unref)(void*) = nullptr;
    void (*gfree)(void*) = nullptr;
    int (*enumFromNick)(const char*, unsigned long, const char*) = nullptr;
    unsigned long (*kernelType)() = nullptr;
    unsigned long (*blendModeType)() = nullptr;
    void (*cacheSetMax)(int) = nullptr;
    void (*concurrencySet)(int) = nullptr;
    const char* (*errorBuffer)() = nullptr;
    int (*copy)(Image*, Image**, ...) = nullptr;
    unsigned long (*interpretationType)() = nullptr;

    // An sRGB image over `data` (vips guesses "multiband" for raw memory).
    Image* fromMemory(const void* data, std::size_t size, int w, int h, int bands) {
        Image* raw = newFromMemory(data, size, w, h, bands, 0);
        Image* out = nullptr;
        const int srgb = enumFromNick("bench", interpretationType(), "srgb");
        if (!raw || copy(raw, &out, "interpretation", srgb, nullptr) != 0)
            out = nullptr;
        if (raw)
            unref(raw);
        return out;
    }

    bool load() {
        lib = dlopen("libvips.so.42", RTLD_NOW);
        if (!lib)
            return false;
        auto sym = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        void* glib = dlopen("libgobject-2.0.so.0", RTLD_NOW);
        void* glibc = dlopen("libglib-2.0.so.0", RTLD_NOW);
        if (!glib || !glibc)
            return false;
        unref = reinterpret_cast<void (*)(void*)>(dlsym(glib, "g_object_unref"));
        gfree = reinterpret_cast<void (*)(void*)>(dlsym(glibc, "g_free"));
        return sym(init, "vips_init") && sym(newFromMemory, "vips_image_new_from_memory") &&
               sym(resize, "vips_resize") && sym(composite, "vips_composite") &&
               sym(writeToMemory, "vips_image_write_to_memory") && sym(enumFromNick, "vips_enum_from_nick") &&
               sym(kernelType, "vips_kernel_get_type") && sym(blendModeType, "vips_blend_mode_get_type") &&
               sym(cacheSetMax, "vips_cache_set_max") && sym(concurrencySet, "vips_concurrency_set") &&
               sym(errorBuffer, "vips_error_buffer") && sym(copy, "vips_copy") &&
               sym(interpretationType, "vips_interpretation_get_type") && unref && gfree &&
               init("bench_engine") == 0;
    }
    // Evaluates the image into memory (this is where vips does the work).
    void realise(Image* img) {
        std::size_t n = 0;
        void* p = writeToMemory(img, &n);
        if (p)
            gfree(p);
    }
};

void benchResample(const Bitmap& input, Vips* vips) {
    const QSize half(input.width() / 2, input.height() / 2);
    const cv::Mat in = input.asMat();
    struct Case {
        const char* name;
        ResampleFilter filter;
        const char* vipsKernel;
        int cvInterpolation; // -1: no OpenCV counterpart
        const char* cvName;
    };
    const Case cases[] = {
        {"resample-50%-lanczos3", ResampleFilter::Lanczos3, "lanczos3", cv::INTER_LANCZOS4,
         "opencv-lanczos4"},
        {"resample-50%-bicubic", ResampleFilter::Bicubic, "cubic", cv::INTER_CUBIC, "opencv-cubic"},
        {"resample-50%-mitchell", ResampleFilter::Mitchell, "mitchell", -1, nullptr},
    };
    Vips::Image* vin = vips ? vips->fromMemory(in.data, in.total() * 3, in.cols, in.rows, 3) : nullptr;
    for (const Case& c : cases) {
        const double ours = medianMs([&] { resample(input, {half, c.filter}); });
        if (vin) {
            const int kernel = vips->enumFromNick("bench", vips->kernelType(), c.vipsKernel);
            const double theirs = medianMs([&] {
                Vips::Image* out = nullptr;
                if (vips->resize(vin, &out, 0.5, "kernel", kernel, nullptr) == 0) {
                    vips->realise(out);
                    vips->unref(out);
                }
            });
            report(c.name, ours, "vips", theirs);
        }
        if (c.cvInterpolation >= 0) {
            const double theirs = medianMs([&] {
                cv::Mat out; // a new output each run, as ours makes
                cv::resize(in, out, cv::Size(half.width(), half.height()), 0, 0, c.cvInterpolation);
            });
            report(c.name, ours, c.cvName, theirs);
        }
    }
    if (vin)
        vips->unref(vin);
}

void benchRotate(const Bitmap& input) {
    const RotateParams p{17, RotateInterpolation::Bicubic, Qt::black};
    const QSize size = rotatedSize(input.size(), 17);
    const double ours = medianMs([&] { rotate(input, p); });
    const cv::Mat in = input.asMat();
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f((in.cols - 1) / 2.0f, (in.rows - 1) / 2.0f), 17, 1.0);
    m.at<double>(0, 2) += (size.width() - in.cols) / 2.0;
    m.at<double>(1, 2) += (size.height() - in.rows) / 2.0;
    const double theirs = medianMs([&] {
        cv::Mat out; // a new output each run, as ours makes
        cv::warpAffine(in, out, m, cv::Size(size.width(), size.height()), cv::INTER_CUBIC,
                       cv::BORDER_CONSTANT);
    });
    report("rotate-17deg-bicubic", ours, "opencv-warpaffine", theirs);
}

void benchMerge(const Bitmap& input, Vips* vips) {
    const std::vector<CompositeLayer> layers = makeLayers(input);
    const QSize size = input.size();
    const double ours = medianMs([&] { mergeLayers(layers, size, false); });
    const double cvMs = medianMs([&] { opencvMerge(layers); });
    report("merge-8-layers", ours, "opencv-chain", cvMs);
    if (!vips)
        return;
    // vips wants interleaved RGBA; opacity folded into the alpha band (outside the timing).
    std::vector<std::vector<std::uint8_t>> rgba(layers.size());
    std::vector<Vips::Image*> images;
    std::vector<int> modes;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Bitmap& b = layers[i].pixels;
        rgba[i].resize(std::size_t(size.width()) * size.height() * 4);
        for (int y = 0; y < size.height(); ++y) {
            const std::uint8_t* s = b.constRow(y);
            const std::uint8_t* a = b.hasAlpha() ? b.alphaView().row(y) : nullptr;
            std::uint8_t* d = rgba[i].data() + std::size_t(y) * size.width() * 4;
            for (int x = 0; x < size.width(); ++x) {
                std::memcpy(d + 4 * x, s + 3 * x, 3);
                d[4 * x + 3] = std::uint8_t(a ? std::lround(a[x] * layers[i].opacity) : 255);
            }
        }
        images.push_back(vips->fromMemory(rgba[i].data(), rgba[i].size(), size.width(), size.height(), 4));
        if (i > 0) {
            const char* nick = layers[i].operation == BlendOp::Mul       ? "multiply"
                               : layers[i].operation == BlendOp::Screen  ? "screen"
                               : layers[i].operation == BlendOp::Overlay ? "overlay"
                                                                         : "over";
            modes.push_back(vips->enumFromNick("bench", vips->blendModeType(), nick));
        }
    }
    const double vipsMs = medianMs([&] {
        Vips::Image* out = nullptr;
        if (vips->composite(images.data(), &out, int(images.size()), modes.data(), nullptr) == 0) {
            vips->realise(out);
            vips->unref(out);
        } else {
            std::fprintf(stderr, "vips composite: %s\n", vips->errorBuffer());
        }
    });
    report("merge-8-layers", ours, "vips-composite", vipsMs);
    for (Vips::Image* i : images)
        vips->unref(i);
}

// Peak resident memory of this process so far (kB).
long peakRssKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Child mode: builds the layers, then merges once; prints extra peak memory in bytes and the
// size of one layer (its colour samples and alpha plane).
int memoryChild(const char* who) {
    const Bitmap input = makeInput(g_width, g_height);
    const std::vector<CompositeLayer> layers = makeLayers(input);
    const double layerBytes = double(layers[1].pixels.byteCount());
    const long before = peakRssKb();
    if (std::strcmp(who, "ours") == 0)
        mergeLayers(layers, input.size(), true); // Merge All: with alpha compositing
    else
        opencvMerge(layers);
    const long after = peakRssKb();
    std::printf("%.0f %.0f\n", (after - before) * 1024.0, layerBytes);
    return 0;
}

void benchMemory(const char* self) {
    auto run = [&](const char* who, double& extra, double& layer) {
        QProcess p;
        p.start(QString::fromLocal8Bit(self),
                {"--memory-child", who, "--size", QString("%1x%2").arg(g_width).arg(g_height)});
        p.waitForFinished(-1);
        const QStringList parts =
            QString::fromLocal8Bit(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
        extra = parts.size() == 2 ? parts[0].toDouble() : -1;
        layer = parts.size() == 2 ? parts[1].toDouble() : -1;
    };
    double ours = 0, layer = 0, cvExtra = 0, layer2 = 0;
    run("ours", ours, layer);
    run("opencv", cvExtra, layer2);
    const double mb = 1024.0 * 1024.0;
    std::printf("bench merge-extra-peak-memory: ours %.1f MB, one-layer %.1f MB, ratio %.2f\n", ours / mb,
                layer / mb, layer > 0 ? ours / layer : 0.0);
    std::printf("bench merge-extra-peak-memory: ours %.1f MB, opencv-chain %.1f MB, ratio %.2f\n", ours / mb,
                cvExtra / mb, cvExtra > 0 ? ours / cvExtra : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* child = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            g_runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &g_width, &g_height);
        else if (!std::strcmp(argv[i], "--memory-child") && i + 1 < argc)
            child = argv[++i];
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            g_only = argv[++i];
        else if (!std::strcmp(argv[i], "--cpu-time"))
            g_cpuTime = true;
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            g_threads = std::max(0, std::atoi(argv[++i]));
    }
    if (child)
        return memoryChild(child);

    auto wanted = [](const char* group) {
        return g_only.empty() || std::string(group).rfind(g_only, 0) == 0;
    };
    if (wanted("memory"))
        benchMemory(argv[0]);
    const Bitmap input = makeInput(g_width, g_height);
    Vips vips;
    Vips* v = vips.load() ? &vips : nullptr;
    if (g_threads > 0)
        cv::setNumThreads(g_threads); // our kernels run on OpenCV's thread pool too
    if (v) {
        v->cacheSetMax(0); // no operation cache: every run computes
        if (g_threads > 0)
            v->concurrencySet(g_threads);
    } else
        std::fprintf(stderr, "bench_engine: libvips not found, its comparisons are skipped\n");
    if (wanted("resample"))
        benchResample(input, v);
    if (wanted("rotate"))
        benchRotate(input);
    if (wanted("merge"))
        benchMerge(input, v);
    return 0;
}
