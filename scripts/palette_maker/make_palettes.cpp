// Writes the palettes that the program folder's "colors" folder ships: every colour is computed
// here from a rule, none is copied from anywhere.
//
//   kestrova-make-palettes <output folder>
#include "tools/color/color_math.h"
#include "tools/color/pal_file.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace kestrova;

namespace {

double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

// The corners of the RGB cube at full and at half intensity, plus light grey: the primaries,
// secondaries and their dark shades.
Palette basic() {
    Palette p;
    for (int level : {255, 128})
        for (int bits = 0; bits < 8; ++bits) {
            if (level == 128 && bits == 0)
                continue; // black is already there
            p.colors << qRgb(bits & 4 ? level : 0, bits & 2 ? level : 0, bits & 1 ? level : 0);
        }
    p.colors << qRgb(192, 192, 192);
    return p;
}

// Seventeen even steps from black to white.
Palette greys() {
    Palette p;
    for (int i = 0; i <= 16; ++i)
        p.colors << qRgb(std::min(255, i * 16), std::min(255, i * 16), std::min(255, i * 16));
    p.sort = PaletteSort::Luminance;
    return p;
}

// Warm hues from light to deep: hue drifts from orange-pink to brown as value falls.
Palette skinTones() {
    Palette p;
    const int n = 12;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        p.colors << hsvToRgb({mix(22, 30, t), mix(0.22, 0.62, t), mix(0.98, 0.36, t)});
    }
    return p;
}

// Twelve hues a third of the way from white.
Palette pastels() {
    Palette p;
    for (int i = 0; i < 12; ++i)
        p.colors << hsvToRgb({i * 30.0, 0.32, 1.0});
    p.sort = PaletteSort::Hue;
    return p;
}

// Ochres, umbers and olive greens: low-saturation hues between red-orange and green, in two rows
// of darkness.
Palette earth() {
    Palette p;
    for (double v : {0.72, 0.42})
        for (int i = 0; i < 8; ++i)
            p.colors << hsvToRgb({mix(12, 95, i / 7.0), mix(0.65, 0.45, i / 7.0), v});
    return p;
}

// Twenty-four fully saturated hues, every 15 degrees.
Palette spectrum() {
    Palette p;
    for (int i = 0; i < 24; ++i)
        p.colors << hsvToRgb({i * 15.0, 1.0, 1.0});
    return p;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrova-make-palettes <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    const std::pair<const char*, std::function<Palette()>> palettes[] = {
        {"Basic", basic},     {"Greys", greys}, {"Skin Tones", skinTones},
        {"Pastels", pastels}, {"Earth", earth}, {"Spectrum", spectrum},
    };
    for (const auto& [name, make] : palettes) {
        const QString path = out.filePath(QString::fromLatin1(name) + ".pal");
        const QString error = writePaletteFile(path, make());
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
    }
    return 0;
}
