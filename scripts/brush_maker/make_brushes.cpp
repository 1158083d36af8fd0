// Draws the brush pictures the program ships: the built-in shapes "circle.jpg", "rect.jpg" and
// "roundrect.jpg" beside the program, picture shapes in "brushes_shapes" (white is where the
// brush paints, black where it does not; the brush uses the picture as its alpha) and colour
// textures in "brushes_textures". Everything is computed here, from fixed seeds, so every build
// makes the same files.
//
//   kestrova-make-brushes <program folder>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

// A small deterministic generator (SplitMix64): the same numbers on every platform.
class Random {
public:
    // The seed is the whole state, so two generators built with the same seed give the same
    // sequence.
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        // Each call moves the state on by a fixed step and returns a scrambled copy of it; the
        // scrambling never feeds back into m_state, so the sequence depends only on the seed and
        // the number of calls.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Shifting right by 11 keeps the top 53 bits, which a double holds exactly; dividing by 2^53
    // keeps the result below 1.
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); } // [0, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
    std::uint64_t m_state;
};

// Smooth value noise on a lattice of `cell` pixels, tiling every `period` cells.
class ValueNoise {
public:
    // The lattice holds period × period values drawn in row order from the seed; period must be
    // positive, because value() takes it as a modulus.
    ValueNoise(std::uint64_t seed, int period) : m_period(period), m_values(std::size_t(period * period)) {
        Random r(seed);
        for (double& v : m_values)
            v = r.uniform();
    }
    double at(double x, double y) const {
        // Bilinear blend of the four lattice corners around the point, with weights eased by
        // smooth(); for x = 2.5, x0 = 2 and fx = smooth(0.5) = 0.5, so b and a count equally.
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const double fx = smooth(x - x0), fy = smooth(y - y0);
        const double a = value(x0, y0), b = value(x0 + 1, y0), c = value(x0, y0 + 1), d = value(x0 + 1, y0 + 1);
        return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
    }
    // Octaves of the noise, 0..1.
    double fractal(double x, double y, int octaves) const {
        // Each octave doubles the frequency and halves the weight; dividing by the summed weights
        // keeps the result in the range of at(), e.g. three octaves divide by 1 + 0.5 + 0.25 =
        // 1.75.
        double sum = 0, amp = 1, norm = 0, f = 1;
        for (int o = 0; o < octaves; ++o) {
            sum += amp * at(x * f, y * f);
            norm += amp;
            amp *= 0.5;
            f *= 2;
        }
        return sum / norm;
    }

private:
    // t²(3 − 2t) has zero slope at 0 and 1, so the noise shows no creases at cell borders;
    // smooth(0.25) = 0.15625.
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    double value(int x, int y) const {
        // The double modulo wraps negative cells too: x = −1 with period 8 gives −1 % 8 = −1, then
        // (−1 + 8) % 8 = 7.
        const int px = ((x % m_period) + m_period) % m_period, py = ((y % m_period) + m_period) % m_period;
        return m_values[std::size_t(py * m_period + px)];
    }
    int m_period;
    std::vector<double> m_values;
};

// JPEG at quality 92; a failure is reported and returned, not fatal, so callers that collect
// results with &= still write the remaining files.
bool save(const QImage& image, const QString& path) {
    if (!image.save(path, "JPG", 92)) {
        std::fprintf(stderr, "kestrova-make-brushes: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// ---- shapes: white on black, 128 × 128 --------------------------------------------------------

constexpr int kShape = 128;

// The callback draws with a white brush and no pen on black, so any filled shape becomes white;
// the result is converted to 8-bit grey, one byte per pixel.
QImage shapeCanvas(const std::function<void(QPainter&)>& draw) {
    QImage image(kShape, kShape, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    draw(p);
    p.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// Vertices alternate between outer and inner radius, 180/points degrees apart, around the canvas
// centre (64, 64); with five points the step is 36°, and turn = −90 puts the first tip straight
// up, since y grows downwards.
QPainterPath star(int points, double outer, double inner, double turn = -90) {
    QPainterPath path;
    for (int i = 0; i < 2 * points; ++i) {
        const double a = qDegreesToRadians(turn + 180.0 * i / points);
        const double r = i % 2 ? inner : outer;
        const QPointF pt(64 + r * std::cos(a), 64 + r * std::sin(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

QPainterPath leaf(double length, double width) {
    // Two mirrored cubics run from the top tip down one side and back up the other; width sets how
    // far the sides bulge from the centre line x = 64.
    QPainterPath path(QPointF(64, 64 - length / 2));
    path.cubicTo(QPointF(64 + width, 64 - length / 4), QPointF(64 + width * 0.8, 64 + length / 4), QPointF(64, 64 + length / 2));
    path.cubicTo(QPointF(64 - width * 0.8, 64 + length / 4), QPointF(64 - width, 64 - length / 4), QPointF(64, 64 - length / 2));
    return path;
}

// Grain: pixels kept where noise passes a threshold that falls off from the centre.
QImage grainy(std::uint64_t seed, double cut, double fall, bool streaks) {
    QImage image(kShape, kShape, QImage::Format_Grayscale8);
    const ValueNoise coarse(seed, 32), fine(seed + 1, 64);
    Random r(seed + 2);
    for (int y = 0; y < kShape; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kShape; ++x) {
            // Distance from the centre, scaled so the middle of an edge is about 1 and a corner
            // about 1.41.
            const double dx = (x - 63.5) / 64, dy = (y - 63.5) / 64;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double n = streaks ? 0.6 * fine.at(x / 1.5, y / 12.0) + 0.4 * coarse.fractal(x / 10.0, y / 10.0, 3)
                                     : 0.5 * fine.at(x / 2.0, y / 2.0) + 0.5 * coarse.fractal(x / 12.0, y / 12.0, 3);
            // The threshold rises with d², so grain thins towards the rim; the random term adds up
            // to ±0.075 of per-pixel jitter.
            const double keep = n - fall * d * d + 0.15 * (r.uniform() - 0.5);
            // A ramp 0.25 wide above cut: keep = cut + 0.125 gives 0.5, i.e. grey 127, and
            // anything at or above cut + 0.25 is white.
            row[x] = uchar(std::clamp((keep - cut) * 4, 0.0, 1.0) * 255);
        }
    }
    return image;
}

bool makeShapes(const QDir& program, const QDir& shapes) {
    // ok is combined with &=, which does not short-circuit, so one failed file does not stop the
    // others being written.
    bool ok = true;
    // The built-in shapes beside the program.
    ok &= save(shapeCanvas([](QPainter& p) { p.drawEllipse(QRectF(4, 4, 120, 120)); }), program.filePath("circle.jpg"));
    // The 4-pixel margin on each side leaves a black rim around the 120-pixel shape, so the
    // antialiased edge never touches the border.
    ok &= save(shapeCanvas([](QPainter& p) { p.drawRect(QRectF(4, 4, 120, 120)); }), program.filePath("rect.jpg"));
    ok &= save(shapeCanvas([](QPainter& p) { p.drawRoundedRect(QRectF(4, 4, 120, 120), 30, 30); }),
               program.filePath("roundrect.jpg"));

    const auto shape = [&](const char* name, const std::function<void(QPainter&)>& draw) {
        ok &= save(shapeCanvas(draw), shapes.filePath(QString::fromLatin1(name) + ".jpg"));
    };
    // Fixed seeds in the lambdas below fix each random layout, so the pictures repeat from build
    // to build.
    shape("Star", [](QPainter& p) { p.drawPath(star(5, 60, 24)); });
    shape("Star Burst", [](QPainter& p) { p.drawPath(star(12, 62, 30)); });
    // The control points mirror about x = 64 (0 ↔ 128, 10 ↔ 118, 34 ↔ 94), so the two lobes match.
    shape("Heart", [](QPainter& p) {
        QPainterPath h(QPointF(64, 116));
        h.cubicTo(QPointF(10, 80), QPointF(0, 30), QPointF(34, 18));
        h.cubicTo(QPointF(50, 12), QPointF(62, 26), QPointF(64, 36));
        h.cubicTo(QPointF(66, 26), QPointF(78, 12), QPointF(94, 18));
        h.cubicTo(QPointF(128, 30), QPointF(118, 80), QPointF(64, 116));
        p.drawPath(h);
    });
    shape("Leaf", [](QPainter& p) {
        p.save();
        // Translate, rotate, translate back: the leaf turns 30° about the canvas centre instead of
        // about the origin.
        p.translate(64, 64);
        p.rotate(30);
        p.translate(-64, -64);
        p.drawPath(leaf(116, 44));
        // The black brush cuts the vein out of the white leaf; restore() brings the white brush
        // back.
        p.setBrush(Qt::black);
        p.drawRect(QRectF(63, 12, 2, 104)); // the vein
        p.restore();
    });
    shape("Leaves", [](QPainter& p) {
        Random r(11);
        for (int i = 0; i < 7; ++i) {
            p.save();
            p.translate(r.range(30, 98), r.range(30, 98));
            p.rotate(r.range(0, 360));
            // After scaling, the final translate(−64, −64) moves the leaf centre onto the random
            // point, and the 116-pixel leaf shrinks to about 46 pixels.
            p.scale(0.4, 0.4);
            p.translate(-64, -64);
            p.drawPath(leaf(116, 46));
            p.restore();
        }
    });
    shape("Grass", [](QPainter& p) {
        Random r(12);
        for (int i = 0; i < 26; ++i) {
            const double x = r.range(10, 118), h = r.range(50, 120), lean = r.range(-28, 28), w = r.range(2, 5);
            // Every blade starts and ends on the bottom row 127, so all grow from the ground; lean
            // moves the tip sideways.
            QPainterPath blade(QPointF(x - w, 127));
            blade.quadTo(QPointF(x + lean * 0.3, 127 - h * 0.6), QPointF(x + lean, 127 - h));
            blade.quadTo(QPointF(x + lean * 0.3 + w, 127 - h * 0.6), QPointF(x + w, 127));
            blade.closeSubpath();
            p.drawPath(blade);
        }
    });
    shape("Splatter", [](QPainter& p) {
        Random r(13);
        p.drawEllipse(QPointF(64, 64), 30, 26);
        for (int i = 0; i < 40; ++i) {
            // Drops shrink with distance: at d = 60 the size factor is 1 − 60/80 = 0.25.
            const double a = r.range(0, 2 * M_PI), d = r.range(20, 60), s = r.range(1.5, 9) * (1 - d / 80);
            p.drawEllipse(QPointF(64 + d * std::cos(a), 64 + d * std::sin(a)), s, s);
        }
    });
    shape("Drops", [](QPainter& p) {
        Random r(14);
        for (int i = 0; i < 18; ++i) {
            const double s = r.range(3, 12);
            p.drawEllipse(QPointF(r.range(12, 116), r.range(12, 116)), s, s * r.range(0.8, 1.2));
        }
    });
    shape("Snowflake", [](QPainter& p) {
        // The pen overrides the NoPen of shapeCanvas; lines are stroked, not filled, so only the
        // pen colour shows.
        p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 6; ++i) {
            p.save();
            p.translate(64, 64);
            p.rotate(60 * i);
            p.drawLine(QPointF(0, 0), QPointF(0, -56));
            p.drawLine(QPointF(0, -30), QPointF(-14, -44));
            p.drawLine(QPointF(0, -30), QPointF(14, -44));
            p.restore();
        }
    });
    shape("Ring", [](QPainter& p) {
        QPainterPath ring;
        ring.addEllipse(QPointF(64, 64), 58, 58);
        ring.addEllipse(QPointF(64, 64), 38, 38);
        p.drawPath(ring); // odd-even fill leaves the hole
    });
    shape("Crescent", [](QPainter& p) {
        QPainterPath moon;
        moon.addEllipse(QPointF(64, 64), 56, 56);
        QPainterPath bite;
        bite.addEllipse(QPointF(86, 52), 50, 50);
        // The bite's circle reaches past the moon on the right, so subtracting it leaves a
        // crescent open towards that side.
        p.drawPath(moon.subtracted(bite));
    });
    // Dry media: grain computed from noise.
    ok &= save(grainy(21, 0.32, 0.9, false), shapes.filePath("Chalk.jpg"));
    // Arguments are seed, cut, fall and streaks; streaks stretch the fine noise vertically (y/12
    // against x/1.5).
    ok &= save(grainy(22, 0.28, 0.6, true), shapes.filePath("Charcoal.jpg"));
    ok &= save(grainy(23, 0.30, 0.8, false), shapes.filePath("Sponge.jpg"));
    ok &= save(grainy(24, 0.22, 0.5, true), shapes.filePath("Dry Brush.jpg"));
    return ok;
}

// ---- textures: colour, 256 × 256, tiling ------------------------------------------------------

constexpr int kTexture = 256;

QRgb mix(QRgb a, QRgb b, double t) {
    // Clamping lets callers pass weights outside 0..1, as Paper and Clouds do, without wrapping
    // the colour bytes.
    t = std::clamp(t, 0.0, 1.0);
    return qRgb(int(qRed(a) + (qRed(b) - qRed(a)) * t), int(qGreen(a) + (qGreen(b) - qGreen(a)) * t),
                int(qBlue(a) + (qBlue(b) - qBlue(a)) * t));
}

// at is called once per pixel, row by row, which is what makes the output of the stateful Noise
// textures below repeatable.
QImage texture(const std::function<QRgb(int x, int y)>& at) {
    QImage image(kTexture, kTexture, QImage::Format_RGB32);
    for (int y = 0; y < kTexture; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kTexture; ++x)
            row[x] = at(x, y);
    }
    return image;
}

bool makeTextures(const QDir& textures) {
    bool ok = true;
    const auto put = [&](const char* name, const QImage& image) {
        ok &= save(image, textures.filePath(QString::fromLatin1(name) + ".jpg"));
    };
    // Lattices of 8, 16 or 32 cells tile the 256-pixel texture.
    const ValueNoise n8(31, 8), n16(32, 16), n32(33, 32), n64(34, 64);
    put("Canvas", texture([&](int x, int y) {
        // The sine product repeats every 4 pixels in each direction, giving a fine weave.
        const double weave = 0.5 + 0.25 * std::sin(x * M_PI / 2) * std::sin(y * M_PI / 2);
        // Every noise is sampled so that 256 pixels span whole periods, e.g. n64 at x/4 covers 64
        // cells and n16 at x/16 covers 16, so the textures tile seamlessly.
        return mix(qRgb(196, 184, 160), qRgb(236, 228, 208), weave + 0.3 * (n64.at(x / 4.0, y / 4.0) - 0.5));
    }));
    put("Paper", texture([&](int x, int y) {
        // Cloudy pulp with fine fibres.
        const double pulp = 0.5 + 1.8 * (n32.fractal(x / 8.0, y / 8.0, 4) - 0.5);
        const double fibre = n64.at(x / 1.5, y / 6.0) - 0.5;
        return mix(qRgb(206, 198, 180), qRgb(252, 250, 242), pulp + 0.35 * fibre);
    }));
    put("Fabric", texture([&](int x, int y) {
        // A 4-pixel checker decides whether a square shows threads running along x or along y.
        const bool warp = ((x / 4) + (y / 4)) % 2 == 0;
        const double thread = warp ? 0.5 + 0.5 * std::sin(y * M_PI / 4) : 0.5 + 0.5 * std::sin(x * M_PI / 4);
        return mix(qRgb(40, 60, 110), qRgb(90, 120, 180), 0.7 * thread + 0.3 * n64.at(x / 4.0, y / 4.0));
    }));
    // Noise and Colour Noise draw from this one generator in turn, so Colour Noise depends on
    // Noise having been made first.
    Random grain(35);
    put("Noise", texture([&](int, int) {
        const int v = int(grain.next() % 256);
        return qRgb(v, v, v);
    }));
    put("Colour Noise", texture([&](int, int) {
        const std::uint64_t v = grain.next();
        // The three low bytes of one 64-bit number give red, green and blue.
        return qRgb(int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255));
    }));
    put("Wood", texture([&](int x, int y) {
        // Rings repeat every 9 pixels across x and are pushed sideways by up to 6 periods of noise
        // stretched along y.
        const double rings = std::sin((x / 9.0 + 6 * n16.fractal(x / 16.0, y / 64.0, 3)) * 2 * M_PI);
        return mix(qRgb(110, 66, 34), qRgb(178, 122, 70), 0.5 + 0.5 * rings);
    }));
    put("Marble", texture([&](int x, int y) {
        const double v = std::sin((x + y) / 32.0 * 2 * M_PI + 8 * n16.fractal(x / 16.0, y / 16.0, 4));
        // The power 0.4 lifts mid values towards the light colour: 0.5 becomes about 0.76.
        return mix(qRgb(90, 94, 100), qRgb(238, 238, 234), std::pow(0.5 + 0.5 * v, 0.4));
    }));
    put("Stone", texture([&](int x, int y) {
        return mix(qRgb(86, 84, 80), qRgb(168, 164, 156), n32.fractal(x / 8.0, y / 8.0, 5));
    }));
    put("Sand", texture([&](int x, int y) {
        const double dune = 0.5 + 0.5 * std::sin((y + 10 * n8.at(x / 32.0, y / 32.0)) / 16.0 * 2 * M_PI);
        return mix(qRgb(194, 160, 110), qRgb(232, 206, 156), 0.6 * dune + 0.4 * n64.at(x / 4.0, y / 4.0));
    }));
    put("Clouds", texture([&](int x, int y) {
        return mix(qRgb(70, 130, 200), qRgb(250, 250, 255), std::pow(n16.fractal(x / 16.0, y / 16.0, 5), 1.5) * 1.4);
    }));
    put("Watercolour", texture([&](int x, int y) {
        const double a = n16.fractal(x / 16.0, y / 16.0, 3), b = n8.fractal(x / 32.0 + 3, y / 32.0, 3);
        return mix(mix(qRgb(240, 120, 140), qRgb(120, 170, 230), b), qRgb(252, 250, 244), 0.6 * a);
    }));
    put("Bricks", texture([&](int x, int y) {
        const int row = y / 32;
        // Bricks are 64 × 32 with every other row shifted by 32; 256 holds four bricks across and
        // eight rows down, so the pattern tiles.
        const int bx = (x + (row % 2) * 32) % 64, by = y % 32;
        const bool mortar = bx < 3 || by < 3;
        return mortar ? mix(qRgb(190, 186, 176), qRgb(210, 206, 196), n64.at(x / 4.0, y / 4.0))
                      : mix(qRgb(140, 54, 40), qRgb(180, 84, 60), n32.fractal(x / 8.0, y / 8.0, 3));
    }));
    put("Linen", texture([&](int x, int y) {
        const double h = n64.at(x / 2.0, y / 16.0), v = n64.at(x / 16.0 + 7, y / 2.0);
        return mix(qRgb(188, 178, 160), qRgb(240, 234, 220), 0.5 + 1.6 * (0.5 * h + 0.5 * v - 0.5));
    }));
    // The brush card's texture before the user picks one: blue swirls.
    put("blue-abstract-1", texture([&](int x, int y) {
        const double swirl = std::sin((x * 0.7 + y) / 40.0 * 2 * M_PI + 6 * n16.fractal(x / 16.0, y / 16.0, 4));
        return mix(qRgb(20, 50, 140), qRgb(120, 190, 250), 0.5 + 0.5 * swirl);
    }));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set before QGuiApplication is created, so no display is needed at
    // build time.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts and painting need the GUI module
    if (argc < 2) {
        std::fprintf(stderr, "usage: kestrova-make-brushes <program folder>\n");
        return 2;
    }
    const QDir program(QString::fromLocal8Bit(argv[1]));
    // Both folders are created before anything is saved; save() does not create folders.
    QDir().mkpath(program.filePath("brushes_shapes"));
    QDir().mkpath(program.filePath("brushes_textures"));
    // && skips the textures when a shape fails, and the exit code is then 1.
    const bool ok = makeShapes(program, QDir(program.filePath("brushes_shapes"))) &&
                    makeTextures(QDir(program.filePath("brushes_textures")));
    return ok ? 0 : 1;
}
