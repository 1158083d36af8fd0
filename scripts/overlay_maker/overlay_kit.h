#pragma once
// Drawing kit of the overlay pictures: a deterministic random generator, lattice value noise, a
// cellular noise, per-pixel fills and the small motifs (butterflies, blossoms, leaves, hearts,
// stars, snowflakes, balloons ...) that the textures, decorations and frames are made of.
// Everything depends only on its seed, so every build draws the same pixels.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace overlays {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;
constexpr double kPi = 3.14159265358979323846;

// SplitMix64: the same numbers on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed * 0x2545F4914F6CDD1Dull + 17) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); } // [0, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return int(next() % std::uint64_t(n)); }
    template <class T> const T& pick(const std::vector<T>& v) { return v[std::size_t(below(int(v.size())))]; }

private:
    std::uint64_t m_state;
};

// Value noise on an unbounded integer lattice (hashed, no period), 0..1.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : m_seed(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double at(double x, double y) const {
        const double fx0 = std::floor(x), fy0 = std::floor(y);
        const auto x0 = std::int64_t(fx0), y0 = std::int64_t(fy0);
        const double fx = smooth(x - fx0), fy = smooth(y - fy0);
        const double a = value(x0, y0), b = value(x0 + 1, y0), c = value(x0, y0 + 1), d = value(x0 + 1, y0 + 1);
        return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
    }
    // Octaves summed and normalised, 0..1 (values cluster around 0.5).
    double fractal(double x, double y, int octaves) const {
        double sum = 0, amp = 1, norm = 0, f = 1;
        for (int o = 0; o < octaves; ++o) {
            sum += amp * at(x * f + o * 17.3, y * f - o * 9.1);
            norm += amp;
            amp *= 0.5;
            f *= 2.03;
        }
        return sum / norm;
    }
    double value(std::int64_t x, std::int64_t y) const {
        std::uint64_t h = m_seed ^ (std::uint64_t(x) * 0xD6E8FEB86659FD93ull) ^ (std::uint64_t(y) * 0xA0761D6478BD642Full);
        h = (h ^ (h >> 32)) * 0xE7037ED1A0B428DBull;
        h ^= h >> 29;
        return double(h >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    std::uint64_t m_seed;
};

// Cellular noise: distances to the nearest and second-nearest feature point, in cell units.
struct Cells {
    double f1 = 0, f2 = 0;
    std::uint64_t id = 0; // which feature point is nearest
};
inline Cells cellular(const Noise& n, double x, double y) {
    const auto cx = std::int64_t(std::floor(x)), cy = std::int64_t(std::floor(y));
    Cells c{1e9, 1e9, 0};
    for (std::int64_t j = cy - 1; j <= cy + 1; ++j)
        for (std::int64_t i = cx - 1; i <= cx + 1; ++i) {
            const double px = double(i) + n.value(i, j * 7 + 3), py = double(j) + n.value(i * 5 + 1, j);
            const double d = std::hypot(px - x, py - y);
            if (d < c.f1) {
                c.f2 = c.f1;
                c.f1 = d;
                c.id = std::uint64_t(i * 73856093) ^ std::uint64_t(j * 19349663);
            } else if (d < c.f2) {
                c.f2 = d;
            }
        }
    return c;
}

inline double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }
inline double smoothstep(double e0, double e1, double x) {
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline int to8(double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); }
inline QRgb mix(QRgb a, QRgb b, double t) {
    t = clamp01(t);
    return qRgb(to8(qRed(a) + (qRed(b) - qRed(a)) * t), to8(qGreen(a) + (qGreen(b) - qGreen(a)) * t),
                to8(qBlue(a) + (qBlue(b) - qBlue(a)) * t));
}
inline QRgb scale(QRgb c, double f) { return qRgb(to8(qRed(c) * f), to8(qGreen(c) * f), to8(qBlue(c) * f)); }
inline QRgb withAlpha(QRgb c, double a) { return qRgba(qRed(c), qGreen(c), qBlue(c), to8(a * 255)); }
// Distance to the nearest edge of the picture, 0 at the edge, 1 at the centre of the short side.
inline double edgeDistance(int x, int y) {
    const double dx = std::min(x, kWidth - 1 - x), dy = std::min(y, kHeight - 1 - y);
    return std::min(dx, dy) / (kHeight / 2.0);
}

// A function sampled once on the picture's grid and one pixel beyond (for relief shading, which
// reads each height three times).
class Field {
public:
    explicit Field(const std::function<double(int x, int y)>& f) : m_values(std::size_t(kWidth + 1) * (kHeight + 1)) {
        for (int y = 0; y <= kHeight; ++y)
            for (int x = 0; x <= kWidth; ++x)
                m_values[std::size_t(y) * (kWidth + 1) + std::size_t(x)] = f(x, y);
    }
    double operator()(int x, int y) const { return m_values[std::size_t(y) * (kWidth + 1) + std::size_t(x)]; }

private:
    std::vector<double> m_values;
};

// Woven cloth: 0 in the gaps between threads, 1 on the crown of the thread on top. Threads are
// w pixels wide; a plain weave alternates warp and weft on top every thread, a twill every two
// threads with a shift of one per row, which gives its diagonal ribs.
inline double weave(int x, int y, int w, bool twill) {
    const int i = x / w, j = y / w;
    const double fx = (x % w + 0.5) / w, fy = (y % w + 0.5) / w;
    const bool warpOnTop = twill ? (i + j) % 4 < 2 : (i + j) % 2 == 0;
    const double across = warpOnTop ? fx : fy, along = warpOnTop ? fy : fx;
    return std::pow(std::sin(kPi * across), 0.6) * (0.7 + 0.3 * std::sin(kPi * along));
}

// Pixel fills. opaque() gives an RGB picture, translucent() one with its own alpha (the function
// returns an unpremultiplied colour with alpha).
QImage opaque(const std::function<QRgb(int x, int y)>& at);
QImage translucent(const std::function<QRgb(int x, int y)>& at);
// A blank canvas: opaque filled with colour, or fully transparent.
QImage canvas(QColor fill);
QImage clearCanvas();
void begin(QPainter& p, QImage& image); // antialiased, no pen

// Motifs, each centred on c. Sizes are radii or half-lengths in pixels, angles in degrees.
void butterfly(QPainter& p, QPointF c, double size, double angle, QColor wing, QColor accent, QColor body);
void blossom(QPainter& p, QPointF c, double r, double angle, QColor petal, QColor centre, int petals = 5);
void daisy(QPainter& p, QPointF c, double r, double angle, QColor petal, QColor centre);
QPainterPath leafPath(double length, double width);
void leaf(QPainter& p, QPointF c, double length, double angle, QColor colour, QColor vein);
QPainterPath heartPath(QPointF c, double size);
void heart(QPainter& p, QPointF c, double size, double angle, QColor colour);
QPainterPath starPath(QPointF c, double outer, double inner, int points, double angle);
void snowflake(QPainter& p, QPointF c, double r, double angle, QColor colour, double width);
void balloon(QPainter& p, QPointF c, double r, QColor colour, QColor string, double stringLength);
void gift(QPainter& p, QRectF box, QColor paper, QColor ribbon);
void rose(QPainter& p, QPointF c, double r, QColor dark, QColor light, double angle = 0);
void firework(QPainter& p, Random& rnd, QPointF c, double r, QColor colour);
void bat(QPainter& p, QPointF c, double size, double angle, QColor colour);
void cobweb(QPainter& p, QPointF corner, double size, double startAngle, QColor colour);
void bauble(QPainter& p, QPointF c, double r, QColor colour, QColor shine, QColor cap, double hang);
void weddingRing(QPainter& p, QPointF c, double r, QColor metal, QColor shine);
void scrollCurl(QPainter& p, QPointF c, double r, double angle, bool mirror, QColor colour, double width);
// A jagged crack from start, heading at angle (radians), branching as it goes.
void crack(QPainter& p, Random& rnd, QPointF start, double angle, double length, double width, QColor colour, int depth,
           double wobble = 0.45);
// Confetti pieces scattered in rect.
void confetti(QPainter& p, Random& rnd, QRectF rect, int count, const std::vector<QColor>& palette, double size);
// Points spread along the picture's border band of the given depth.
std::vector<QPointF> borderPoints(Random& rnd, int count, double depth);

} // namespace overlays
