// Retouch and heal strokes against OpenCV doing the same filtering, on a 6000 × 4000 RGB layer.
//
// Heal: one 200 × 200 rectangular heal dab, released (the stroke marks the area, inpaints it on
// release and writes it back), against cv::inpaint alone on the same area: the rectangle grown by
// the range and the stroke's few spare pixels, with the same mask. Both methods.
//
// Retouch: a 200-px round brush dragged along a 5000-px line (dabs every 50 px), in ms per dab.
// Per dab, the OpenCV side filters the tip's rectangle of the layer (reading its real neighbours)
// and copies the result back through the tip's disc:
//   blur:    cv::GaussianBlur at the stroke's sigma;
//   sharpen: cv::boxFilter mean, and (1 + k) × pixel − k × mean (cv::addWeighted);
//   smudge:  the carried patch mixed into the rectangle and refreshed from it (cv::addWeighted
//            twice), softened by cv::GaussianBlur.
// Ours runs a RetouchStroke: dab placement, tip coverage, the per-pixel highest-coverage rule,
// the pre-stroke backdrop and the undo pixels it keeps.
//
// Usage: bench_retouch [--runs N] [--threads N] [--cpu-time] [--only heal|blur|sharpen|smudge]
// (--threads 1 keeps OpenCV on one thread, as the stroke's own code is; --cpu-time times the
// process's processor time instead of the wall clock.)
// Prints: bench <name>: ours <ms> ms, opencv <ms> ms, ratio <ours/opencv>
#include "bench_clock.h"
#include "engine/paint/retouch.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace kestrova;

namespace {

int g_runs = 5;
bool g_cpuTime = false;
const char* g_only = nullptr;

bool wanted(const char* name) {
    return !g_only || std::strcmp(g_only, name) == 0;
}

// Median of g_runs timed calls of fn (after one untimed warm-up); `reset` runs untimed before
// each call.
double medianMs(const std::function<void()>& fn, const std::function<void()>& reset = {}) {
    if (reset)
        reset();
    fn();
    std::vector<double> t;
    for (int i = 0; i < g_runs; ++i) {
        if (reset)
            reset();
        const double a = kestrova::bench::nowMs(g_cpuTime);
        fn();
        t.push_back(kestrova::bench::nowMs(g_cpuTime) - a);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void print(const char* name, double ours, double theirs) {
    std::printf("bench %s: ours %.3f ms, opencv %.3f ms, ratio %.2f\n", name, ours, theirs,
                theirs > 0 ? ours / theirs : 0.0);
    std::fflush(stdout);
}

// A photo-like layer: smooth colour ramps with fine texture on top.
Bitmap makeLayer(int w, int h) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    cv::Mat m = b.asMat();
    cv::Mat noise(h, w, CV_8UC3);
    cv::randu(noise, 0, 24);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = m.ptr<std::uint8_t>(y);
        const std::uint8_t* n = noise.ptr<std::uint8_t>(y);
        for (int x = 0; x < w; ++x, p += 3, n += 3) {
            p[0] = std::uint8_t(40 + (x * 160) / w + n[0]);
            p[1] = std::uint8_t(60 + (y * 140) / h + n[1]);
            p[2] = std::uint8_t(200 - ((x + y) * 150) / (w + h) + n[2]);
        }
    }
    return b;
}

// Puts a stroke's changed pixels back as they were.
void restore(Bitmap& layer, const PaintStroke& s) {
    const QRect r = s.changedRect();
    if (r.isEmpty())
        return;
    const Bitmap before = s.beforePixels();
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(layer.row(r.top() + y) + r.left() * 3, before.constRow(y), std::size_t(r.width()) * 3);
}

void benchHeal(Bitmap& layer, int method) {
    RetouchParams p;
    p.mode = RetouchMode::Inpaint;
    p.shape = BrushShape::Rectangle;
    p.width = p.height = 200;
    p.inpaintMethod = method;
    p.inpaintRange = 5;
    const QPointF centre(3000, 2000);
    std::unique_ptr<RetouchStroke> last;
    const double ours = medianMs(
        [&] {
            last = std::make_unique<RetouchStroke>(layer, p);
            last->addPoint({centre});
            last->finish();
        },
        [&] {
            if (last)
                restore(layer, *last);
            last.reset();
        });
    const QRect dab(2900, 1900, 200, 200);
    const int grow = p.inpaintRange + 3; // as the stroke grows the marked rectangle
    const cv::Rect region(dab.x() - grow, dab.y() - grow, dab.width() + 2 * grow, dab.height() + 2 * grow);
    const cv::Mat src = layer.asMat()(region).clone();
    cv::Mat mask = cv::Mat::zeros(region.size(), CV_8UC1);
    mask(cv::Rect(grow, grow, dab.width(), dab.height())).setTo(255);
    const int flag = method == 1 ? cv::INPAINT_TELEA : cv::INPAINT_NS;
    const double theirs = medianMs([&] {
        cv::Mat out;
        cv::inpaint(src, mask, out, p.inpaintRange, flag);
    });
    restore(layer, *last);
    print(method == 1 ? "heal-200px-telea" : "heal-200px-navier-stokes", ours, theirs);
}

void benchRetouch(Bitmap& layer, RetouchMode mode, const char* name) {
    RetouchParams p;
    p.mode = mode;
    p.width = p.height = 200;
    p.blurRadius = 2.0;
    p.sharpenIntensity = 10;
    p.sharpenNeighbourhood = 4;
    p.smudgePressure = 10;
    p.smudgeBlur = 1.0;
    const QPointF a(500, 2000), b(5500, 2000);
    const double step = 50; // 25 % of 200
    std::vector<QPointF> centres;
    for (double x = a.x(); x <= b.x(); x += step)
        centres.push_back(QPointF(x, a.y()));

    int dabs = 0;
    std::unique_ptr<RetouchStroke> last;
    const double ours = medianMs(
        [&] {
            last = std::make_unique<RetouchStroke>(layer, p);
            last->addPoint({a});
            last->addPoint({b});
            last->finish();
            dabs = last->dabCount();
        },
        [&] {
            if (last)
                restore(layer, *last);
            last.reset();
        });
    restore(layer, *last);

    cv::Mat canvas = layer.asMat();
    const int side = 202; // the tip's rectangle
    cv::Mat disc = cv::Mat::zeros(side, side, CV_8UC1);
    cv::circle(disc, cv::Point(side / 2, side / 2), 100, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    const double k = p.sharpenIntensity / 10.0;
    const double keep = p.smudgePressure / 20.0;
    cv::Mat backup = canvas(cv::Rect(300, 1800, 5400, 400)).clone();
    const double theirs = medianMs(
        [&] {
            cv::Mat carried;
            for (const QPointF& c : centres) {
                const cv::Rect box(int(c.x()) - side / 2, int(c.y()) - side / 2, side, side);
                cv::Mat roi = canvas(box);
                cv::Mat out;
                if (mode == RetouchMode::Blur) {
                    cv::GaussianBlur(roi, out, cv::Size(0, 0), p.blurRadius);
                } else if (mode == RetouchMode::Sharpen) {
                    const int n = 2 * p.sharpenNeighbourhood + 1;
                    cv::Mat mean, f;
                    cv::boxFilter(roi, mean, CV_32F, cv::Size(n, n));
                    roi.convertTo(f, CV_32F);
                    cv::addWeighted(f, 1 + k, mean, -k, 0, out, CV_8U);
                } else {
                    cv::Mat cur;
                    roi.convertTo(cur, CV_32F);
                    if (carried.empty()) {
                        carried = cur;
                        continue;
                    }
                    cv::Mat mixed;
                    cv::addWeighted(cur, 1 - keep, carried, keep, 0, mixed);
                    cv::addWeighted(carried, keep, cur, 1 - keep, 0, carried);
                    cv::GaussianBlur(carried, carried, cv::Size(0, 0), p.smudgeBlur, 0, cv::BORDER_REPLICATE);
                    mixed.convertTo(out, CV_8U);
                }
                out.copyTo(roi, disc);
            }
        },
        [&] { backup.copyTo(canvas(cv::Rect(300, 1800, 5400, 400))); });
    backup.copyTo(canvas(cv::Rect(300, 1800, 5400, 400)));
    char label[64];
    std::snprintf(label, sizeof label, "%s-200px-per-dab", name);
    print(label, ours / std::max(dabs, 1), theirs / centres.size());
    if (dabs != int(centres.size()))
        std::fprintf(stderr, "bench_retouch: %d dabs, expected %zu\n", dabs, centres.size());
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            g_runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            cv::setNumThreads(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cpu-time") == 0)
            g_cpuTime = true;
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            g_only = argv[++i];
    }
    Bitmap layer = makeLayer(6000, 4000);
    if (wanted("heal")) {
        benchHeal(layer, 0);
        benchHeal(layer, 1);
    }
    if (wanted("blur"))
        benchRetouch(layer, RetouchMode::Blur, "blur");
    if (wanted("sharpen"))
        benchRetouch(layer, RetouchMode::Sharpen, "sharpen");
    if (wanted("smudge"))
        benchRetouch(layer, RetouchMode::Smudge, "smudge");
    return 0;
}
