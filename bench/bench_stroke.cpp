// Brush stroke throughput against an OpenCV chain doing the same dabs: a 300-px round brush
// with a 30-px feather at 25 % spacing along a 5600-px path on a 2000 × 1500 RGB layer.
//
// Per dab, the OpenCV side draws the disc into a mask (cv::circle, antialiased), softens it
// with a Gaussian blur for the feather, mixes the dab's rectangle with the colour
// (cv::addWeighted at the opacity) and copies the mix back through the mask. Ours runs a
// Stroke: tip coverage, the stroke's running coverage, the blend operation and the saved
// before-pixels for undo. Both sides paint the same dab centres onto their own warm layer.
//
// Usage: bench_stroke [--runs N] [--threads N] [--cpu-time]
// (--threads 1 keeps OpenCV on one thread, as the stroke is; --cpu-time times the process's
// processor time instead of the wall clock, which other programs' load does not lengthen.)
// Prints: bench <name>: ours <ms> ms, opencv <ms> ms, ratio <ours/opencv>
#include "bench_clock.h"
#include "engine/paint/stroke.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

using namespace kestrova;

namespace {

int g_runs = 5;
bool g_cpuTime = false;

double nowMs() {
    return kestrova::bench::nowMs(g_cpuTime);
}

double medianMs(const std::function<void()>& fn) {
    fn();
    std::vector<double> t;
    for (int i = 0; i < g_runs; ++i) {
        const double a = nowMs();
        fn();
        t.push_back(nowMs() - a);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

const std::vector<QPointF> kPath = {{200, 300}, {1800, 300}, {1800, 700},
                                    {200, 700}, {200, 1100}, {1800, 1100}};

// The dab centres a stroke places along kPath every `step` pixels (the same walk as Stroke's).
std::vector<QPointF> dabCentres(double step) {
    std::vector<QPointF> out{kPath[0]};
    double carry = step;
    for (std::size_t i = 1; i < kPath.size(); ++i) {
        const QPointF d = kPath[i] - kPath[i - 1];
        const double len = std::hypot(d.x(), d.y());
        double t = carry;
        for (; t <= len; t += step)
            out.push_back(kPath[i - 1] + d * (t / len));
        carry = t - len;
    }
    return out;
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
    }
    const int w = 2000, h = 1500;
    const double size = 300, feather = 30;
    Bitmap layer(w, h, PixelFormat::Rgb24);
    layer.fill(QColor(40, 90, 160));
    BrushParams p;
    p.width = p.height = size;
    p.feather = feather;
    p.opacity = 60;
    p.colour = QColor(230, 180, 40);
    const auto centres = dabCentres(size * p.spacing / 100);

    int dabs = 0;
    const double ours = medianMs([&] {
        Stroke s(layer, p);
        for (const QPointF& pt : kPath)
            s.addPoint({pt});
        dabs = s.dabCount();
    });

    cv::Mat canvas(h, w, CV_8UC3, cv::Scalar(40, 90, 160));
    const int r = int(size / 2);
    const int side = 2 * r + 2 * int(feather) + 2;
    const double alpha = opacityByte(p.opacity) / 255.0;
    const int k = 2 * int(feather) + 1;
    const double theirs = medianMs([&] {
        for (const QPointF& c : centres) {
            const cv::Rect box =
                cv::Rect(int(c.x()) - side / 2, int(c.y()) - side / 2, side, side) & cv::Rect(0, 0, w, h);
            cv::Mat mask = cv::Mat::zeros(box.height, box.width, CV_8UC1);
            cv::circle(mask, cv::Point(int(c.x()) - box.x, int(c.y()) - box.y), r, cv::Scalar(255),
                       cv::FILLED, cv::LINE_AA);
            cv::GaussianBlur(mask, mask, cv::Size(k, k), feather / 2);
            cv::Mat roi = canvas(box);
            cv::Mat mixed;
            cv::addWeighted(roi, 1 - alpha, cv::Mat(box.size(), CV_8UC3, cv::Scalar(230, 180, 40)), alpha, 0,
                            mixed);
            mixed.copyTo(roi, mask);
        }
    });
    std::printf("bench stroke-300px-feather-%d-dabs: ours %.1f ms, opencv %.1f ms, ratio %.2f\n", dabs, ours,
                theirs, theirs > 0 ? ours / theirs : 0.0);
    return dabs == int(centres.size()) ? 0 : 1;
}
