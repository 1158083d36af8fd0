// Opaque full-bleed pictures that the merge effects blend into the photo.
#include "overlay_kit.h"
#include "pictures.h"

namespace overlays {
namespace {

// Lighting of a height field from the top left: 1 is flat, above is lit, below in shadow.
template <class Height> double relief(const Height& h, int x, int y, double strength) {
    // Lighting is taken from the slope down to the right and down to the bottom neighbour. For
    // example, with h 0.50 here, 0.48 to the right, 0.49 below and strength 18, the result is 1 +
    // 18 × (0.02 + 0.01) = 1.54. h is also read at x + 1 and y + 1, so on the last column and row
    // it is asked for a point one pixel outside the picture.
    const double c = h(x, y);
    return 1.0 + strength * ((c - h(x + 1, y)) + (c - h(x, y + 1)));
}

QImage oldPaper() {
    const Noise n(101), fibre(102), stain(103);
    return opaque([&](int x, int y) {
        // The weight 0.5 + 1.6 × (f − 0.5) stretches the noise around its middle: f = 0.6 gives
        // 0.66. Any f below 0.1875 or above 0.8125 takes the weight outside 0..1.
        QRgb c = mix(qRgb(214, 186, 136), qRgb(246, 231, 196), 0.5 + 1.6 * (n.fractal(x / 180.0, y / 180.0, 5) - 0.5));
        // Dividing x by 1.7 but y by 9 makes the noise change about five times more slowly down
        // the page, so the fibres run as vertical streaks that shift brightness by up to 6%.
        c = scale(c, 0.97 + 0.06 * fibre.at(x / 1.7, y / 9.0));
        const double s = stain.fractal(x / 90.0, y / 90.0, 4);
        c = mix(c, qRgb(176, 128, 70), smoothstep(0.62, 0.75, s) * 0.45);
        // Edges browned and burnt, ragged by noise.
        const double e = edgeDistance(x, y) + 0.08 * (n.fractal(x / 40.0, y / 40.0, 3) - 0.5);
        // e is the edge distance plus ±0.04 of low noise, so the browned border follows a ragged
        // line rather than the picture's rectangle.
        c = mix(c, qRgb(130, 84, 40), smoothstep(0.22, 0.0, e) * 0.85);
        return c;
    });
}

QImage spilledPaint() {
    QImage image = canvas(QColor(248, 246, 240));
    QPainter p;
    begin(p, image);
    // Every shape below draws from this one generator in a fixed order. Adding or moving a draw
    // changes the place and size of every later blob and droplet.
    Random r(104);
    const std::vector<QColor> colours = {QColor(226, 42, 58),  QColor(30, 110, 220), QColor(250, 190, 20),
                                         QColor(40, 170, 90),  QColor(150, 60, 190), QColor(255, 120, 30)};
    for (int i = 0; i < 14; ++i) {
        // Colours are used in turn by i % 6, so with 14 pools the first two colours appear three
        // times and the rest twice.
        const QColor colour = colours[std::size_t(i % int(colours.size()))];
        const QPointF c(r.range(0, kWidth), r.range(0, kHeight));
        const double radius = r.range(60, 190);
        // Each pool has its own outline seed, 200 + i, so the outlines differ from one another but
        // stay the same from build to build.
        const Noise wobble(200 + std::uint64_t(i));
        QPainterPath blob;
        for (int k = 0; k <= 120; ++k) {
            const double a = 2 * kPi * k / 120;
            // The noise is sampled on a circle of radius 2 around (5, 5), not along a line. Step
            // 120 lands on the same sample as step 0, so the wobbly outline closes without a jump.
            const double rr = radius * (0.65 + 0.7 * wobble.fractal(std::cos(a) * 2 + 5, std::sin(a) * 2 + 5, 3));
            const QPointF pt = c + QPointF(std::cos(a), std::sin(a)) * rr;
            k == 0 ? blob.moveTo(pt) : blob.lineTo(pt);
        }
        p.setBrush(colour);
        p.drawPath(blob);
        for (int d = 0; d < 26; ++d) { // droplets thrown around the pool
            // Droplets lie 1 to 2.2 radii from the centre and shrink with distance. At dist =
            // radius the size factor is (2.4 − 1) / 1.4 = 1. At 2.2 radii it is 0.2 / 1.4 ≈ 0.14.
            const double a = r.range(0, 2 * kPi), dist = radius * r.range(1.0, 2.2), s = r.range(3, 16) * (2.4 - dist / radius) / 1.4;
            // The brush is still the pool's colour and begin() set no pen, so droplets are plain
            // fills of the same paint.
            p.drawEllipse(c + QPointF(std::cos(a), std::sin(a)) * dist, s, s * r.range(0.7, 1.2));
        }
        // The highlight is drawn after the droplets, so no droplet can cover it.
        p.setBrush(colour.lighter(140)); // a gloss highlight
        p.drawEllipse(c + QPointF(-radius * 0.25, -radius * 0.25), radius * 0.12, radius * 0.07);
    }
    return image;
}

QImage wall() {
    const Noise n(105);
    // The same noise supplies both the bumps (scale 50) and, below, the broad colour drift (scale
    // 300). The two scales are far enough apart to look unrelated.
    const Field h([&](int x, int y) { return n.fractal(x / 50.0, y / 50.0, 5); });
    return opaque([&](int x, int y) {
        return scale(mix(qRgb(200, 190, 172), qRgb(226, 218, 204), n.at(x / 300.0, y / 300.0)), relief(h, x, y, 18));
    });
}

QImage leather() {
    // Pebbled grain: every cell a low rounded bump, lit from the top left, with creases between.
    const Noise n(106), cell(107);
    // Each pixel of the height field asks for a cellular lookup at 14-pixel cells, plus a faint
    // fine-noise grain of 0.1.
    const Field h([&](int x, int y) {
        const Cells c = cellular(cell, x / 14.0, y / 14.0);
        return std::sqrt(smoothstep(0.0, 0.7, c.f2 - c.f1)) + 0.1 * n.at(x / 3.0, y / 3.0);
    });
    return opaque([&](int x, int y) {
        const double tone = n.fractal(x / 200.0, y / 200.0, 4);
        const QRgb base = mix(qRgb(86, 46, 22), qRgb(150, 88, 46), tone);
        // The height is applied twice: once as flat brightness (0.8 to 1.0) and once through
        // relief at strength 0.8. Low creases are therefore both darker and shaded.
        return scale(base, (0.8 + 0.2 * h(x, y)) * relief(h, x, y, 0.8));
    });
}

QImage canvasWeave() {
    const Noise n(108);
    return opaque([&](int x, int y) {
        const double thread = weave(x, y, 6, false);
        // One term is stretched along y and the other along x, so the thickening runs along both
        // warp and weft.
        const double slub = n.at(x / 3.0, y / 40.0) * 0.5 + n.at(x / 40.0, y / 3.0) * 0.5; // uneven yarn
        return mix(qRgb(170, 154, 122), qRgb(242, 232, 208), 0.7 * thread + 0.3 * slub);
    });
}

QImage gradient() {
    // The black fill never shows, because the opaque linear gradient next covers the whole
    // picture.
    QImage image = canvas(Qt::black);
    QPainter p;
    begin(p, image);
    QLinearGradient g(0, 0, kWidth, kHeight);
    g.setColorAt(0, QColor(58, 28, 113));
    g.setColorAt(0.45, QColor(215, 70, 120));
    g.setColorAt(1, QColor(255, 190, 80));
    p.fillRect(image.rect(), g);
    // The glow is centred 78% across and 30% down. Its alpha fades from 140 to 0 over 0.6 of the
    // height, so it only brightens the gradient beneath it.
    QRadialGradient glow(QPointF(kWidth * 0.78, kHeight * 0.3), kHeight * 0.6);
    glow.setColorAt(0, QColor(255, 240, 200, 140));
    glow.setColorAt(1, QColor(255, 240, 200, 0));
    p.fillRect(image.rect(), glow);
    return image;
}

QImage sunRays() {
    const Noise n(109);
    const QPointF sun(kWidth * 0.18, kHeight * 0.12);
    return opaque([&](int x, int y) {
        const double dx = x - sun.x(), dy = y - sun.y();
        const double a = std::atan2(dy, dx), d = std::hypot(dx, dy) / kWidth;
        // sin(a × 30) repeats 30 times around the sun, giving 30 rays. The cube narrows each
        // bright band. The noise term, taken along the angle, shifts each ray's phase so the rays
        // are unevenly spaced.
        const double ray = std::pow(0.5 + 0.5 * std::sin(a * 30 + 4 * n.at(a * 6 + 10, 0.5)), 3);
        const double glow = std::exp(-d * 3.2);
        QRgb c = mix(qRgb(190, 90, 30), qRgb(250, 170, 60), 0.5 * glow + 0.35 * ray * (1 - 0.6 * d));
        // The white core falls off four times faster than the glow: at d = 0.1 it has weight
        // exp(−1.2) ≈ 0.30.
        return mix(c, qRgb(255, 250, 220), std::exp(-d * 12));
    });
}

void butterflyField(QImage& image, std::uint64_t seed, int count, double minSize, double maxSize,
                    const std::vector<QColor>& wings) {
    QPainter p;
    // This painter lives until the function returns, so the caller must not have another painter
    // active on the same image while this runs.
    begin(p, image);
    Random r(seed);
    for (int i = 0; i < count; ++i) {
        const QColor wing = r.pick(wings);
        butterfly(p, QPointF(r.range(0, kWidth), r.range(0, kHeight)), r.range(minSize, maxSize), r.range(-40, 40), wing,
                  wing.darker(170), QColor(50, 35, 30));
    }
}

QImage butterfliesTwo() {
    QImage image = canvas(Qt::white);
    {
        QPainter p(&image);
        QLinearGradient g(0, 0, 0, kHeight);
        g.setColorAt(0, QColor(150, 200, 240));
        g.setColorAt(1, QColor(240, 248, 255));
        p.fillRect(image.rect(), g);
    }
    butterflyField(image, 110, 34, 22, 60,
                   {QColor(255, 140, 0), QColor(240, 60, 90), QColor(250, 210, 40), QColor(120, 70, 200), QColor(30, 150, 220)});
    return image;
}

QImage butterfliesThree() {
    const Noise n(111);
    QImage image = opaque([&](int x, int y) {
        return mix(qRgb(236, 200, 226), qRgb(200, 196, 246), n.fractal(x / 250.0, y / 250.0, 3));
    });
    butterflyField(image, 112, 16, 50, 110,
                   {QColor(40, 90, 210), QColor(110, 40, 170), QColor(250, 200, 40), QColor(20, 160, 160)});
    return image;
}

QImage rosePicture() {
    QImage image = canvas(Qt::black);
    QPainter p;
    begin(p, image);
    QRadialGradient bg(QPointF(kWidth / 2.0, kHeight / 2.0), kWidth * 0.7);
    bg.setColorAt(0, QColor(70, 10, 20));
    bg.setColorAt(1, QColor(12, 4, 6));
    p.fillRect(image.rect(), bg);
    // Both leaves are drawn before the rose, so the flower covers their inner ends.
    leaf(p, QPointF(kWidth * 0.33, kHeight * 0.72), 260, -55, QColor(40, 100, 40), QColor(20, 60, 20));
    leaf(p, QPointF(kWidth * 0.68, kHeight * 0.76), 230, 60, QColor(50, 110, 45), QColor(20, 60, 20));
    rose(p, QPointF(kWidth / 2.0, kHeight * 0.47), 300, QColor(120, 0, 20), QColor(240, 60, 80));
    return image;
}

QImage corrugation() {
    const Noise n(113);
    return opaque([&](int x, int y) {
        // Ridges repeat every 44 pixels across x. The brightness factor swings between 0.42 and
        // 1.02.
        const double ridge = std::sin(x * 2 * kPi / 44.0);
        QRgb c = scale(qRgb(168, 174, 182), 0.72 + 0.3 * ridge);
        const double rust = smoothstep(0.6, 0.75, n.fractal(x / 120.0, y / 80.0, 5));
        // Rust colour is itself a fine-noise mix of two browns, and the mask chooses where it
        // replaces the metal.
        return mix(c, mix(qRgb(120, 56, 24), qRgb(170, 90, 40), n.at(x / 6.0, y / 6.0)), rust);
    });
}

QImage greenFabric() {
    const Noise n(114);
    return opaque([&](int x, int y) {
        // A twill: the weave steps one thread per row, giving diagonal ribs.
        const double thread = weave(x, y, 5, true);
        return mix(qRgb(20, 76, 38), qRgb(90, 166, 96), 0.65 * thread + 0.35 * n.fractal(x / 30.0, y / 30.0, 3));
    });
}

QImage holidayOne() {
    QImage image = canvas(Qt::black);
    QPainter p;
    begin(p, image);
    QRadialGradient bg(QPointF(kWidth / 2.0, kHeight / 2.0), kWidth * 0.65);
    bg.setColorAt(0, QColor(190, 20, 30));
    bg.setColorAt(1, QColor(90, 5, 15));
    p.fillRect(image.rect(), bg);
    Random r(115);
    for (int i = 0; i < 60; ++i) { // bokeh of lights
        const double s = r.range(12, 60);
        // begin() left no pen, so the lights are soft translucent discs with alpha 30 to 110.
        // Overlapping discs build up brighter spots.
        p.setBrush(QColor(255, 210, 120, int(r.range(30, 110))));
        p.drawEllipse(QPointF(r.range(0, kWidth), r.range(0, kHeight)), s, s);
    }
    // snowflake sets its own pen inside save/restore, so the stars after it are still drawn with
    // no outline.
    for (int i = 0; i < 40; ++i)
        snowflake(p, QPointF(r.range(0, kWidth), r.range(0, kHeight)), r.range(10, 40), r.range(0, 60), QColor(255, 255, 255, 220), 3);
    p.setBrush(QColor(255, 214, 90));
    for (int i = 0; i < 18; ++i) {
        const QPointF c(r.range(0, kWidth), r.range(0, kHeight));
        const double s = r.range(10, 26);
        p.drawPath(starPath(c, s, s * 0.45, 5, r.range(0, 70)));
    }
    return image;
}

// Shared by dirty walls. Height comes from scale-40 noise and colour from scale-260 noise of the
// same seed. bumps is the relief strength.
QImage plaster(std::uint64_t seed, QRgb dark, QRgb light, double bumps) {
    const Noise n(seed);
    const Field h([&](int x, int y) { return n.fractal(x / 40.0, y / 40.0, 5); });
    return opaque([&](int x, int y) { return scale(mix(dark, light, n.fractal(x / 260.0, y / 260.0, 3)), relief(h, x, y, bumps)); });
}

QImage dirtyWall() {
    QImage image = plaster(116, qRgb(170, 160, 140), qRgb(214, 204, 184), 14);
    const Noise dirt(117), drips(118);
    for (int y = 0; y < kHeight; ++y) {
        // The pixels are edited in place, which relies on plaster returning RGB32 with rows of
        // 32-bit QRgb values.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const double patch = smoothstep(0.5, 0.72, dirt.fractal(x / 160.0, y / 160.0, 5));
            // Drips use noise stretched 260 / 9 ≈ 29 times along y, so they form vertical runs.
            // Their weight grows from 0.4 at the top to 1.0 at the bottom.
            const double drip = smoothstep(0.62, 0.8, drips.at(x / 9.0, y / 260.0)) * (0.4 + 0.6 * y / kHeight);
            // The two weights add to at most 0.95. The alpha byte is forced to 0xFF because RGB32
            // pixels must keep it full.
            row[x] = mix(row[x], qRgb(70, 60, 44), 0.55 * patch + 0.4 * drip) | 0xFF000000u;
        }
    }
    return image;
}

QImage vintage() {
    const Noise n(119), blot(120);
    Random r(121);
    QImage image = opaque([&](int x, int y) {
        QRgb c = mix(qRgb(226, 196, 150), qRgb(244, 226, 190), n.fractal(x / 200.0, y / 200.0, 4));
        c = mix(c, qRgb(150, 170, 160), 0.25 * smoothstep(0.55, 0.75, blot.fractal(x / 300.0, y / 300.0, 3)));
        // dx and dy run from −1 to 1 edge to edge. The vignette starts at distance 0.6, reaches
        // 1.0 at the middle of each side and about 1.41 in the corners.
        const double dx = (x - kWidth / 2.0) / (kWidth / 2.0), dy = (y - kHeight / 2.0) / (kHeight / 2.0);
        return mix(c, qRgb(90, 56, 30), smoothstep(0.6, 1.5, std::sqrt(dx * dx + dy * dy)));
    });
    QPainter p;
    begin(p, image);
    // Each scratch starts in the top half and ends in the bottom half, at most 8 pixels to either
    // side, so the scratches run nearly vertical.
    for (int i = 0; i < 30; ++i) { // scratches and dust
        const double x = r.range(0, kWidth);
        p.setPen(QPen(QColor(255, 248, 230, int(r.range(60, 160))), r.range(0.6, 1.6)));
        p.drawLine(QPointF(x, r.range(0, kHeight * 0.5)), QPointF(x + r.range(-8, 8), r.range(kHeight * 0.5, kHeight)));
    }
    // The scratches left a pen set, so it is cleared before the dust dots, which must be fills
    // only.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 160; ++i) {
        p.setBrush(QColor(70, 50, 30, int(r.range(60, 160))));
        const double s = r.range(0.6, 2.8);
        p.drawEllipse(QPointF(r.range(0, kWidth), r.range(0, kHeight)), s, s);
    }
    return image;
}

QImage brickWall() {
    const Noise n(122), grit(123);
    constexpr int bw = 120, bh = 44, mortar = 6;
    return opaque([&](int x, int y) {
        const int row = y / bh;
        // Odd rows are shifted by half a brick, which gives a running bond.
        const int xs = x + (row % 2) * (bw / 2);
        const int col = xs / bw, bx = xs % bw, by = y % bh;
        // The first 6 pixels of every brick cell, on its left and on its top, are mortar, so every
        // joint is 6 pixels wide. For example, at x = 130, y = 50: row 1, xs 190, column 1, bx 70,
        // by 6. This pixel is brick.
        if (bx < mortar || by < mortar)
            return mix(qRgb(170, 164, 150), qRgb(206, 200, 188), grit.at(x / 2.0, y / 2.0));
        // Taking the noise lattice value at (column, row × 31 + 7) gives one steady tone for the
        // whole brick.
        const double tone = n.value(col, row * 31 + 7);
        QRgb c = mix(qRgb(128, 48, 32), qRgb(186, 92, 62), 0.7 * tone + 0.3 * n.fractal(x / 20.0, y / 20.0, 3));
        c = scale(c, 0.9 + 0.16 * grit.at(x / 2.5, y / 2.5));
        // edge is the distance to the nearest mortar inside the brick. It is 0 on the brick's
        // first row or column, where the shading is darkest (0.82).
        const double edge = std::min({bx - mortar, bw - 1 - bx, by - mortar, bh - 1 - by});
        return scale(c, 0.82 + 0.18 * smoothstep(0, 4, edge));
    });
}

QImage cementWall() {
    const Noise n(124), pores(125);
    return opaque([&](int x, int y) {
        QRgb c = mix(qRgb(136, 136, 132), qRgb(186, 186, 180), n.fractal(x / 150.0, y / 150.0, 5));
        c = scale(c, 0.94 + 0.08 * n.at(x / 1.5, y / 1.5));
        if (pores.at(x / 3.0, y / 3.0) > 0.93)
            c = scale(c, 0.6);
        // Form-panel seams every 400 pixels and the tie holes beside them.
        const int sx = x % 400, sy = y % 400;
        if (sx < 3 || sy < 3)
            c = scale(c, 0.72);
        // Tie holes have radius 8 (8² = 64) and are centred wherever x % 200 and y % 200 equal
        // 100. That puts them 100 pixels from the seams.
        const double hx = (x % 200) - 100.0, hy = (y % 200) - 100.0;
        if (hx * hx + hy * hy < 64)
            c = scale(c, 0.45);
        return c;
    });
}

QImage wooden() {
    const Noise n(126);
    constexpr int plank = 100;
    return opaque([&](int x, int y) {
        const int k = y / plank, py = y % plank;
        // Each 100-pixel plank gets its own horizontal offset of up to 500 pixels, so the grain
        // and nails do not line up from plank to plank.
        const double shift = n.value(k, 3) * 500;
        const double grain = std::sin(((py + 14 * n.fractal((x + shift) / 300.0, k + py / 300.0, 3)) / 7.0 +
                                       3 * n.at((x + shift) / 120.0, k * 9.0)) * kPi);
        QRgb c = mix(qRgb(122, 72, 36), qRgb(196, 138, 82), 0.5 + 0.35 * grain + 0.3 * (n.value(k, 11) - 0.5));
        c = scale(c, 0.92 + 0.1 * n.at((x + shift) / 2.0, py / 40.0));
        // The top 3 rows of each plank are the dark gap between boards.
        if (py < 3)
            c = scale(c, 0.35);
        // The nail heads have radius 5, one every 600 pixels along a plank, at mid-height (py 50).
        // They are staggered by each plank's own offset.
        const int nx = (x + int(shift)) % 600;
        if ((nx - 40) * (nx - 40) + (py - 50) * (py - 50) < 25) // nail heads
            c = qRgb(70, 64, 60);
        return c;
    });
}

QImage twisted() {
    return opaque([&](int x, int y) {
        const double dx = x - kWidth / 2.0, dy = y - kHeight / 2.0;
        const double r = std::hypot(dx, dy) / (kHeight / 2.0);
        // The twist adds 3.2 radians at the centre, falling off with distance: at r = 1, half the
        // height out, it adds 3.2 × exp(−0.9) ≈ 1.30.
        const double a = std::atan2(dy, dx) + 3.2 * std::exp(-r * 0.9);
        const double stripe = 0.5 + 0.5 * std::sin(a * 8);
        // atan2 gives down to −π, so a / 2π can be −0.5. Adding 1 keeps the fmod argument
        // positive, because fmod keeps the sign of a negative input.
        const double hue = std::fmod(a / (2 * kPi) + 1.0 + r * 0.15, 1.0);
        const QColor c = QColor::fromHsvF(float(hue), 0.75f, float(0.55 + 0.45 * stripe));
        return c.rgb();
    });
}

} // namespace

// Pairs effect numbers with drawing functions. catalogue() in make_overlays merges this list with
// three others and insists on exactly 99 distinct effects, so a number repeated across lists makes
// the run fail. Effect 31 is written as 1.dt.
std::vector<PictureEntry> mergeTextures() {
    return {{31, oldPaper},     {32, spilledPaint},  {36, wall},         {37, leather},     {38, canvasWeave},
            {39, gradient},     {40, sunRays},       {42, butterfliesTwo}, {43, butterfliesThree}, {47, rosePicture},
            {48, corrugation},  {49, greenFabric},   {54, holidayOne},   {67, dirtyWall},   {68, vintage},
            {69, brickWall},    {70, cementWall},    {71, wooden},       {73, twisted}};
}

} // namespace overlays
