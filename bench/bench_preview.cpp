// The preview dialog of the Colors and Filters commands on a 24-megapixel photo: the time from a
// slider move to the new preview picture (the dialog renders a copy reduced to 1000 pixels on a
// worker), against a 33 ms budget, for a point operation, a curve and a blur; and the time from
// opening the dialog to its first preview.
// Lines: bench <name>: <ms> ms, budget 33 ms, ratio <r> (medians of --runs moves).
#include "app/window/main_window.h"
#include "bench_clock.h"
#include "bench_photo.h"
#include "imageops/preview_dialog.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kestrova;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Waits for the dialog's next preview picture; false after 10 s.
bool waitForPreview(PreviewDialog& dialog) {
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&dialog, &PreviewDialog::previewUpdated, &loop, &QEventLoop::quit);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(10000);
    loop.exec();
    return timeout.isActive();
}

void run(MainWindow& window, const Bitmap& photo, PreviewPage page, const char* spin, const std::vector<double>& values,
         const char* name, int runs) {
    const double t0 = bench::nowMs(false);
    PreviewDialog dialog(window, photo, {page}, &window);
    dialog.show();
    if (!waitForPreview(dialog)) {
        std::printf("bench %s: no preview\n", name);
        return;
    }
    const double open = bench::nowMs(false) - t0;
    auto* box = dialog.findChild<QDoubleSpinBox*>(spin);
    if (!box) {
        std::printf("bench %s: no control %s\n", name, spin);
        return;
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = bench::nowMs(false);
        box->setValue(values[size_t(i) % values.size()]);
        if (!waitForPreview(dialog))
            break;
        times.push_back(bench::nowMs(false) - start);
    }
    const double ms = median(times);
    std::printf("bench %s: %.1f ms, budget 33 ms, ratio %.2f (first preview %.0f ms)\n", name, ms, ms / 33.0, open);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 15;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
    QApplication app(argc, argv);
    MainWindow window;
    const Bitmap photo = bench::gradient(6000, 4000, 7);
    run(window, photo, PreviewPage::BrightnessContrastExposure, "brightnessContrastExposure_brightness",
        {10, 20, 30, 40, 25, 15}, "preview_brightness", runs);
    run(window, photo, PreviewPage::Levels, "levels_gamma", {1.2, 1.5, 0.8, 1.1, 0.9}, "preview_levels", runs);
    run(window, photo, PreviewPage::Smoothing, "denoise_strength", {10, 15, 20, 25}, "preview_denoise", runs);
    run(window, photo, PreviewPage::Morph, "morphology_radius", {12, 24, 36, 18}, "preview_morphology", runs);
    return 0;
}
