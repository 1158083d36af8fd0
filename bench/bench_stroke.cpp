// Brush stroke throughput against an OpenCV chain doing the same dabs: a 300-px round brush
// with a 30-px feather at 25 % spacing along a 5600-px path on a 2000 × 1500 RGB layer.
//
// Per dab, the OpenCV side draws the disc into a mask (cv::circle, antialiased), softens it
// with a Gaussian blur for the feather, mixes the dab's rectangle with the colour
// (cv::addWeighted at the opacity) and copies the mix back through the mask. Ours runs a
// Stroke: tip coverage, the stroke's running coverage, the blend operation and the saved
// before-pixels for undo. Both sides paint the same dab centres onto their own warm layer.
//
// Undo memory: a 2000-px stroke (40-px brush, 8-px feather, along a wavy line) on a 3000 × 2000
// photo-like RGB layer (smooth gradients with sensor-like noise), recorded as one undo step. The
// step's bytes (StrokeCommand::bytesHeld through the undo store; its pixels are compressed) are
// set against the stroke's bounding rectangle in the layer's format, the goal being ≤ 1.1. The
// uncompressed line gives the same step's pixels before compression (the rectangle's samples
// plus the command), and the tiles line what the stroke itself holds while it runs (its saved
// 64-px tiles, coverage bytes included).
//
// Usage: bench_stroke [--runs N] [--threads N] [--cpu-time]
// (--threads 1 keeps OpenCV on one thread, as the stroke is; --cpu-time times the process's
// processor time instead of the wall clock, which other programs' load does not lengthen.)
// Prints: bench <name>: ours <ms> ms, opencv <ms> ms, ratio <ours/opencv>
//         bench undo_memory: ours <bytes> B, rect <bytes> B, ratio <ours/rect>
//         bench undo_memory_uncompressed: ours <bytes> B, rect <bytes> B, ratio <ours/rect>
//         bench stroke_tiles: ours <bytes> B, rect <bytes> B, ratio <ours/rect>
#include "bench_clock.h"
#include "engine/document/commands/stroke_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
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
#include <random>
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

// A 3000 × 2000 layer like a photo: smooth gradients plus ±6 of noise per sample.
Bitmap photoLike() {
    const int w = 3000, h = 2000;
    Bitmap b(w, h, PixelFormat::Rgb24);
    std::mt19937 rng(17);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x) {
            const int base[3] = {60 + x * 120 / w, 90 + y * 100 / h, 150 - (x + y) * 80 / (w + h)};
            for (int k = 0; k < 3; ++k)
                p[3 * x + k] = std::uint8_t(std::clamp(base[k] + int(rng() % 13) - 6, 0, 255));
        }
    }
    return b;
}

// Undo memory of one 2000-px stroke; prints the two lines (see the top).
void undoMemory() {
    auto doc = Document::fromBitmap(photoLike());
    const LayerId id = doc->layers().at(0).id();
    Bitmap& pixels = static_cast<RasterLayer&>(doc->layers().at(0)).bitmap();
    BrushParams p;
    p.width = p.height = 40;
    p.feather = 8;
    p.opacity = 80;
    p.colour = QColor(230, 180, 40);
    Stroke s(pixels, p);
    // A wave across the layer, sampled every 2 px of x, cut when its length reaches 2000 px.
    double length = 0;
    QPointF last(500, 1000);
    s.addPoint({last});
    for (double x = 502; length < 2000; x += 2) {
        const QPointF pt(x, 1000 + 150 * std::sin((x - 500) / 160));
        const double step = std::hypot(pt.x() - last.x(), pt.y() - last.y());
        const QPointF end = length + step > 2000 ? last + (pt - last) * ((2000 - length) / step) : pt;
        length += std::hypot(end.x() - last.x(), end.y() - last.y());
        s.addPoint({end});
        last = end;
    }
    const QRect r = s.changedRect();
    const double rectBytes = double(r.width()) * r.height() * (bitsPerPixel(pixels.format()) / 8);
    const std::size_t tiles = s.bytesHeld();
    const std::size_t raw = s.beforePixels().byteCount() + sizeof(StrokeCommand);
    StrokeCommand::push(*doc, id, s, QStringLiteral("Brush"));
    const std::size_t held = doc->undoStore().bytesHeld();
    std::printf("bench undo_memory: ours %zu B, rect %.0f B, ratio %.3f\n", held, rectBytes,
                held / rectBytes);
    std::printf("bench undo_memory_uncompressed: ours %zu B, rect %.0f B, ratio %.3f\n", raw, rectBytes,
                raw / rectBytes);
    std::printf("bench stroke_tiles: ours %zu B, rect %.0f B, ratio %.3f\n", tiles, rectBytes,
                tiles / rectBytes);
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
    undoMemory();
    std::printf("bench stroke-300px-feather-%d-dabs: ours %.1f ms, opencv %.1f ms, ratio %.2f\n", dabs, ours,
                theirs, theirs > 0 ? ours / theirs : 0.0);
    return dabs == int(centres.size()) ? 0 : 1;
}
