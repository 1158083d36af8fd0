// Textures with their own alpha, drawn over the whole photo.
#include "overlay_kit.h"
#include "pictures.h"

namespace overlays {
namespace {

QImage retroPaper() {
    // spots gets its own seed, so the blots do not follow the colour mottling.
    const Noise n(201), spots(202);
    return translucent([&](int x, int y) {
        const QRgb c = mix(qRgb(196, 160, 100), qRgb(236, 214, 170), n.fractal(x / 150.0, y / 150.0, 5));
        const double e = edgeDistance(x, y);
        const double blot = smoothstep(0.6, 0.72, spots.fractal(x / 60.0, y / 60.0, 4));
        // Opacity grows near the border and on blots; min caps it at 0.92 so the photo always
        // shows through a little.
        const double a = 0.38 + 0.45 * smoothstep(0.35, 0.0, e) + 0.3 * blot;
        return withAlpha(mix(c, qRgb(120, 80, 40), blot * 0.6 + smoothstep(0.15, 0.0, e) * 0.5), std::min(a, 0.92));
    });
}

QImage creasedPaper() {
    // Fold lines across the sheet cut it into facets; each facet faces the light at its own angle,
    // and the folds themselves show as thin bright and dark lines.
    Random r(203);
    // Each fold is a line with unit normal (nx, ny) and offset d = n·through, so n·p − d is the
    // signed distance of a pixel p from the line.
    struct Fold { double nx, ny, d; };
    std::vector<Fold> folds;
    for (int i = 0; i < 26; ++i) {
        const double a = r.range(0, kPi);
        const QPointF through(r.range(0, kWidth), r.range(0, kHeight));
        const double nx = std::cos(a), ny = std::sin(a);
        folds.push_back({nx, ny, nx * through.x() + ny * through.y()});
    }
    const Noise n(204);
    return translucent([&](int x, int y) {
        // Bit i records which side of fold i the pixel lies on; the 26 bits fit in 64, and pixels
        // on the same side of every fold share a key, so a facet gets a single tilt from n.value.
        std::uint64_t facet = 0;
        double line = 0;
        for (std::size_t i = 0; i < folds.size(); ++i) {
            const double s = folds[i].nx * x + folds[i].ny * y - folds[i].d;
            facet |= std::uint64_t(s > 0) << i;
            // Within 6 pixels of a fold the weight is exp(−s²/2.5), about 0.67 at s = 1; its sign
            // comes from the side of the line and from whether i is odd, and only the largest
            // value is kept.
            if (std::abs(s) < 6)
                line = std::max(line, std::exp(-s * s / 2.5) * (s > 0 ? 1.0 : -1.0) * (i % 2 ? 1 : -1));
        }
        const double tilt = n.value(std::int64_t(facet), 7);
        const double v = clamp01(0.62 + 0.3 * (tilt - 0.5) + 0.35 * line + 0.08 * (n.fractal(x / 60.0, y / 60.0, 3) - 0.5));
        const QRgb c = mix(qRgb(110, 106, 100), qRgb(255, 255, 250), v);
        // The further v strays from the 0.62 base the more opaque the pixel: v = 0.62 gives 0.5,
        // and v = 0 gives about 1.
        return withAlpha(c, 0.5 + 0.4 * std::abs(v - 0.62) * 2);
    });
}

QImage textile() {
    const Noise n(205);
    return translucent([&](int x, int y) {
        const double thread = weave(x, y, 8, false);
        const QRgb c = mix(qRgb(120, 94, 70), qRgb(240, 226, 204), thread * 0.75 + 0.25 * n.at(x / 20.0, y / 20.0));
        return withAlpha(c, 0.25 + 0.45 * thread); // the photo shows through the gaps
    });
}

QImage colorful() {
    const Noise a(206), b(207), c(208);
    return translucent([&](int x, int y) {
        const double u = a.fractal(x / 300.0, y / 300.0, 3), v = b.fractal(x / 260.0 + 4, y / 260.0, 3);
        // fmod wraps the hue into [0, 1), since u·2.2 + v is never negative.
        const QColor col = QColor::fromHsvF(float(std::fmod(u * 2.2 + v, 1.0)), 0.85f, 1.0f);
        const double alpha = 0.2 + 0.5 * smoothstep(0.35, 0.7, c.fractal(x / 200.0, y / 200.0, 3));
        return withAlpha(col.rgb(), alpha);
    });
}

QImage clouds() {
    const Noise n(209);
    return translucent([&](int x, int y) {
        const double v = n.fractal(x / 260.0, y / 180.0, 6);
        // The factor falls from 1 at the top row to 0.65 at the bottom, so clouds thin downwards.
        const double a = smoothstep(0.45, 0.75, v) * (1.0 - 0.35 * y / kHeight);
        return withAlpha(mix(qRgb(200, 210, 225), qRgb(255, 255, 255), smoothstep(0.5, 0.8, v)), a);
    });
}

QImage flame() {
    const Noise n(210);
    return translucent([&](int x, int y) {
        const double h = 1.0 - double(y) / kHeight; // 0 at the bottom
        // Noise stretched upwards gives the tongues of the flame.
        const double turbulence = n.fractal(x / 40.0, y / 150.0 + 3, 5);
        // At the bottom h is near 0 and heat clamps to 1; at the top heat is about −1 and clamps
        // to 0; turbulence moves that border by up to ±1.3.
        const double heat = clamp01(1.3 - h * 2.3 + (turbulence - 0.5) * 2.6);
        // Two ramps meet at heat 0.5: red to orange below, orange to pale yellow above.
        QRgb c = heat < 0.5 ? mix(qRgb(200, 30, 0), qRgb(255, 140, 0), heat * 2) : mix(qRgb(255, 140, 0), qRgb(255, 240, 150), heat * 2 - 1);
        return withAlpha(c, smoothstep(0.05, 0.55, heat));
    });
}

QImage grunge(std::uint64_t seed, QRgb ink, double edgeWeight) {
    // The three noises use seed, seed + 1 and seed + 2, so grungeOne (211–213) and grungeTwo
    // (214–216) share no noise, and dirty starts at 217.
    const Noise n(seed), fine(seed + 1), scratch(seed + 2);
    return translucent([&](int x, int y) {
        const double blotch = smoothstep(0.56, 0.7, n.fractal(x / 110.0, y / 110.0, 6));
        const double speck = smoothstep(0.78, 0.9, fine.at(x / 2.5, y / 2.5)) * 0.8;
        const double line = smoothstep(0.94, 0.99, scratch.at(x / 1.2, y / 90.0)) * 0.7;
        const double edge = smoothstep(0.35, 0.0, edgeDistance(x, y)) * edgeWeight * n.fractal(x / 30.0, y / 30.0, 3) * 1.6;
        // The strongest of blotch, speck, scratch and edge sets the opacity, so the marks do not
        // add up beyond any one of them.
        return withAlpha(scale(ink, 0.8 + 0.4 * fine.at(x / 9.0, y / 9.0)), clamp01(std::max({blotch * 0.75, speck, line, edge})));
    });
}
QImage grungeOne() { return grunge(211, qRgb(30, 26, 22), 0.4); }
QImage grungeTwo() { return grunge(214, qRgb(96, 64, 34), 1.0); }

QImage dirty() {
    // The first pass only gives an image of the right size; the loop below overwrites every pixel.
    QImage image = translucent([&](int, int) { return qRgba(0, 0, 0, 0); });
    const Noise n(217);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const double smudge = smoothstep(0.58, 0.78, n.fractal(x / 140.0, y / 140.0, 5));
            row[x] = withAlpha(qRgb(80, 70, 56), smudge * 0.55);
        }
    }
    // The smudge layer is converted to premultiplied ARGB before the painter draws dust and hairs
    // over it.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p;
    begin(p, image);
    Random r(218);
    for (int i = 0; i < 500; ++i) { // dust
        const double s = r.range(0.6, 3.5);
        p.setBrush(QColor(60, 50, 40, int(r.range(80, 220))));
        p.drawEllipse(QPointF(r.range(0, kWidth), r.range(0, kHeight)), s, s * r.range(0.6, 1.2));
    }
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 25; ++i) { // hairs and fibres
        QPainterPath hair(QPointF(r.range(0, kWidth), r.range(0, kHeight)));
        QPointF pt = hair.currentPosition();
        // Each hair is three quadratic segments, each bending through a random control point
        // around the current end.
        for (int k = 0; k < 3; ++k)
            hair.quadTo(pt + QPointF(r.range(-40, 40), r.range(-40, 40)), pt += QPointF(r.range(-50, 50), r.range(-50, 50)));
        p.setPen(QPen(QColor(40, 34, 30, 170), r.range(0.7, 1.6)));
        p.drawPath(hair);
    }
    return image;
}

QImage retroWall() {
    const Noise n(219), peel(220);
    const Field h([&](int x, int y) { return n.fractal(x / 30.0, y / 30.0, 4); });
    return translucent([&](int x, int y) {
        // Forward differences of the height field light the wall from one side: flat areas keep
        // shade 1, slopes brighten or darken by ten times the height step.
        const double shade = 1.0 + 10 * ((h(x, y) - h(x + 1, y)) + (h(x, y) - h(x, y + 1)));
        const double p = peel.fractal(x / 120.0, y / 120.0, 5);
        // The narrow band 0.42–0.47 gives the peeled paint sharp edges.
        const double kept = smoothstep(0.42, 0.47, p); // where the paint still holds
        const QRgb paint = scale(mix(qRgb(110, 160, 150), qRgb(150, 196, 180), n.at(x / 200.0, y / 200.0)), shade);
        const QRgb bare = scale(qRgb(206, 196, 176), shade);
        return withAlpha(mix(bare, paint, kept), 0.45 + 0.3 * kept);
    });
}

QImage snowFlakes() {
    QImage image = clearCanvas();
    QPainter p;
    begin(p, image);
    Random r(221);
    for (int i = 0; i < 420; ++i) { // soft round flakes, some out of focus
        // About one flake in ten is 2.5 times larger, standing for flakes out of focus.
        const double s = r.range(1.5, 9) * (r.uniform() < 0.1 ? 2.5 : 1.0);
        QRadialGradient g(QPointF(0, 0), s);
        g.setColorAt(0, QColor(255, 255, 255, 240));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.save();
        // The gradient is centred on the origin, so the painter is moved to the flake first and
        // restored afterwards.
        p.translate(r.range(0, kWidth), r.range(0, kHeight));
        p.setBrush(g);
        p.drawEllipse(QPointF(0, 0), s, s);
        p.restore();
    }
    for (int i = 0; i < 40; ++i)
        snowflake(p, QPointF(r.range(0, kWidth), r.range(0, kHeight)), r.range(8, 26), r.range(0, 60),
                  QColor(255, 255, 255, 230), r.range(1.5, 3));
    return image;
}

QImage woodGrain() {
    const Noise n(222);
    return translucent([&](int x, int y) {
        const double rings = std::sin((x / 16.0 + 9 * n.fractal(x / 260.0, y / 700.0, 4)) * 2 * kPi);
        const QRgb c = mix(qRgb(110, 64, 30), qRgb(190, 130, 74), 0.5 + 0.5 * rings);
        // Opacity runs from 0.55 in the light rings to 0.70 in the dark ones.
        return withAlpha(scale(c, 0.92 + 0.12 * n.at(x / 1.5, y / 30.0)), 0.55 + 0.15 * (0.5 - 0.5 * rings));
    });
}

QImage bricks() {
    const Noise n(223);
    constexpr int bw = 150, bh = 54, mortar = 8;
    return translucent([&](int x, int y) {
        const int row = y / bh;
        // Odd rows shift by half a brick; for x = 100, y = 60: row = 1, xs = 175, bx = 25, by = 6,
        // so the pixel is mortar.
        const int xs = x + (row % 2) * (bw / 2);
        const int bx = xs % bw, by = y % bh;
        if (bx < mortar || by < mortar)
            return withAlpha(qRgb(220, 214, 200), 0.75);
        // n.value(xs / bw, row) gives one tone per brick, so each brick reads as a single piece.
        const QRgb c = mix(qRgb(140, 52, 36), qRgb(190, 96, 64), n.value(xs / bw, row) * 0.7 + 0.3 * n.fractal(x / 16.0, y / 16.0, 3));
        return withAlpha(c, 0.5);
    });
}

QImage panels() {
    const Noise n(224);
    constexpr int pw = 150;
    return translucent([&](int x, int y) {
        // Panels are 150 pixels wide; the first 5 columns of each are the dark seam between
        // boards.
        const int k = x / pw, px = x % pw;
        if (px < 5)
            return withAlpha(qRgb(30, 22, 16), 0.85);
        // k·13 moves each panel to its own part of the noise, so neighbouring boards show
        // different grain.
        const double grain = std::sin((px / 9.0 + 4 * n.fractal(k * 13.0 + px / 80.0, y / 300.0, 3)) * kPi);
        const QRgb c = mix(qRgb(140, 92, 52), qRgb(200, 150, 96), 0.5 + 0.4 * grain + 0.25 * (n.value(k, 5) - 0.5));
        // The bevel brightens from column 5 to 14 and darkens over the last 8 columns before the
        // next seam.
        const double bevel = smoothstep(5, 14, px) * smoothstep(pw, pw - 8, px);
        return withAlpha(scale(c, 0.8 + 0.2 * bevel), 0.5);
    });
}

QImage brokenGlass() {
    QImage image = clearCanvas();
    QPainter p;
    begin(p, image);
    Random r(225);
    const QPointF impacts[] = {{kWidth * 0.62, kHeight * 0.42}, {kWidth * 0.2, kHeight * 0.75}};
    for (const QPointF& c : impacts) {
        const int rays = 16;
        for (int i = 0; i < rays; ++i) {
            // Sixteen rays per impact, each turned by up to ±0.15 radians from even spacing.
            const double a = 2 * kPi * i / rays + r.range(-0.15, 0.15);
            crack(p, r, c, a, r.range(250, 700), 2.4, QColor(255, 255, 255, 220), 2, 0.08);
        }
        p.setBrush(Qt::NoBrush);
        for (int ring = 1; ring <= 5; ++ring) { // the spider-web rings around the impact
            // Ring radii grow with ring number, e.g. ring 3 lies 84–138 pixels out, and each
            // vertex is jittered by ±15 %.
            const double rr = ring * r.range(28, 46);
            QPainterPath path;
            // i runs to rays inclusive, so the path returns to angle 2π and the ring closes.
            for (int i = 0; i <= rays; ++i) {
                const double a = 2 * kPi * i / rays;
                const QPointF pt = c + QPointF(std::cos(a), std::sin(a)) * rr * r.range(0.85, 1.15);
                i == 0 ? path.moveTo(pt) : path.lineTo(pt);
            }
            p.setPen(QPen(QColor(235, 245, 255, 170), 1.4));
            p.drawPath(path);
        }
        QRadialGradient frost(c, 60);
        frost.setColorAt(0, QColor(255, 255, 255, 200));
        frost.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(frost);
        p.drawEllipse(c, 60, 60);
    }
    return image;
}

QImage crackTexture() {
    // Craquelure: the borders of warped cells crack open, wide cracks between large cells and
    // hairline ones inside them; a light lip on one side of each crack gives it depth.
    const Noise warp(226), big(227), small(228);
    return translucent([&](int x, int y) {
        // The sampling point is warped by up to ±20 pixels, so the cells lose straight borders.
        const double u = x + 40 * (warp.fractal(x / 90.0, y / 90.0, 3) - 0.5), v = y + 40 * (warp.fractal(x / 90.0 + 9, y / 90.0, 3) - 0.5);
        const Cells a = cellular(big, u / 120.0, v / 120.0), b = cellular(small, u / 38.0, v / 38.0);
        const double wide = smoothstep(0.05, 0.015, a.f2 - a.f1);
        const double lip = smoothstep(0.09, 0.05, a.f2 - a.f1) * (1 - wide);
        const double hair = smoothstep(0.06, 0.02, b.f2 - b.f1) * smoothstep(0.45, 0.6, warp.at(x / 150.0 + 30, y / 150.0));
        const double dark = std::max(wide, hair * 0.8);
        // The dark crack wins wherever it is at least half as strong as the lip; otherwise the
        // pale lip shows.
        if (dark >= lip * 0.5)
            return withAlpha(qRgb(38, 26, 16), dark * 0.92);
        return withAlpha(qRgb(250, 240, 220), lip * 0.35);
    });
}

QImage filmGrain() {
    const Noise n(227);
    Random r(228);
    QImage image = translucent([&](int x, int y) {
        const double g = n.at(x / 1.3, y / 1.3) * 0.7 + n.at(x / 3.0 + 50, y / 3.0) * 0.3;
        // A few grey levels are grain enough, and keep the file small.
        const int v = to8(60 + 140 * g) / 8 * 8;
        // Opacity grows with the grain's distance from mid grey: g = 0.5 gives to8(40), g = 0 or 1
        // gives to8(130).
        return qRgba(v, v, v, to8(40 + 90 * std::abs(g - 0.5) * 2) / 8 * 8);
    });
    QPainter p;
    begin(p, image);
    // The scratches are painted over the grain after the pixel pass.
    for (int i = 0; i < 9; ++i) { // a few long vertical scratches
        const double x = r.range(0, kWidth);
        p.setPen(QPen(QColor(240, 240, 240, int(r.range(90, 180))), r.range(0.8, 1.8)));
        p.drawLine(QPointF(x, 0), QPointF(x + r.range(-6, 6), kHeight));
    }
    return image;
}

QImage honeycomb() {
    const Noise n(229);
    const double s = 46; // hexagon circumradius
    return translucent([&](int x, int y) {
        // Axial hexagon coordinates of the pixel, rounded to the nearest cell.
        const double q = (std::sqrt(3.0) / 3 * x - 1.0 / 3 * y) / s, rr = (2.0 / 3 * y) / s;
        double cx = q, cz = rr, cy = -cx - cz;
        double rx = std::round(cx), ry = std::round(cy), rz = std::round(cz);
        const double dx = std::abs(rx - cx), dy = std::abs(ry - cy), dz = std::abs(rz - cz);
        // Cube rounding: the coordinate with the largest rounding error is rebuilt from the other
        // two, so the three still sum to zero.
        if (dx > dy && dx > dz)
            rx = -ry - rz;
        else if (dy > dz)
            ry = -rx - rz;
        else
            rz = -rx - ry;
        // Back from the rounded cell to the pixel position of its centre.
        const double px = s * std::sqrt(3.0) * (rx + rz / 2), py = s * 1.5 * rz;
        // Distance to the hexagon's border, by the largest of the three axis projections.
        const double ux = x - px, uy = y - py;
        double m = 0;
        for (int k = 0; k < 3; ++k) {
            const double a = k * kPi / 3;
            m = std::max(m, std::abs(ux * std::cos(a) + uy * std::sin(a)));
        }
        // inner is the apothem, about 39.8 pixels for s = 46; m reaches it on the cell border, and
        // the wall rises over the last 7 to 3 pixels before it.
        const double inner = s * std::sqrt(3.0) / 2;
        const double wall = smoothstep(inner - 7, inner - 3, m);
        // One noise value per cell gives each cell its own honey tone.
        const double honey = n.value(std::int64_t(rx), std::int64_t(rz));
        const QRgb cell = mix(qRgb(220, 140, 20), qRgb(255, 196, 60), honey + 0.3 * (1 - m / inner));
        return withAlpha(mix(cell, qRgb(170, 110, 30), wall), 0.3 + 0.5 * wall + 0.15 * honey);
    });
}

QImage waterDrops() {
    QImage image = clearCanvas();
    QPainter p;
    begin(p, image);
    Random r(230);
    for (int i = 0; i < 170; ++i) {
        const QPointF c(r.range(0, kWidth), r.range(0, kHeight));
        const double s = r.range(4, 26), sy = s * r.range(1.0, 1.35);
        // The shadow is drawn first and offset down and right, so the drop covers most of it.
        p.setBrush(QColor(20, 30, 40, 70)); // the shadow below the drop
        p.drawEllipse(c + QPointF(s * 0.12, s * 0.18), s, sy);
        QRadialGradient g(c + QPointF(s * 0.2, s * 0.3), s * 1.2);
        g.setColorAt(0, QColor(255, 255, 255, 150));
        g.setColorAt(0.7, QColor(200, 220, 240, 60));
        g.setColorAt(1, QColor(90, 110, 130, 150));
        p.setBrush(g);
        p.drawEllipse(c, s, sy);
        p.setBrush(QColor(255, 255, 255, 230));
        // A small highlight up and left, opposite the shadow.
        p.drawEllipse(c + QPointF(-s * 0.35, -sy * 0.4), s * 0.22, s * 0.16);
    }
    return image;
}

QImage rain() {
    QImage image = clearCanvas();
    QPainter p;
    begin(p, image);
    Random r(231);
    for (int i = 0; i < 900; ++i) {
        // Starts reach 100 pixels left of and 60 pixels above the picture, so slanted streaks also
        // fill the top and left edges.
        const QPointF a(r.range(-100, kWidth), r.range(-60, kHeight));
        const double len = r.range(20, 70);
        p.setPen(QPen(QColor(220, 230, 245, int(r.range(60, 170))), r.range(0.8, 2.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, a + QPointF(len * 0.28, len));
    }
    return image;
}

QImage mistFog() {
    const Noise n(232);
    return translucent([&](int x, int y) {
        const double v = n.fractal(x / 320.0, y / 140.0, 5);
        // Fog thickens downwards, from 0.25 at the top row to 0.85 at the bottom.
        const double rise = 0.25 + 0.6 * double(y) / kHeight;
        return withAlpha(qRgb(236, 240, 244), clamp01(rise * (0.4 + 1.2 * (v - 0.3))));
    });
}

QImage graniteRock() {
    const Noise n(233), mica(234);
    return translucent([&](int x, int y) {
        const double grain = n.at(x / 3.0, y / 3.0), mottle = n.fractal(x / 60.0, y / 60.0, 4);
        QRgb c = mix(qRgb(120, 112, 108), qRgb(204, 194, 186), 0.6 * mottle + 0.4 * grain);
        // The extremes of the grain become dark and pink crystals; the mica test comes last, so
        // its white flecks win over both.
        if (grain > 0.82)
            c = qRgb(40, 36, 36);
        else if (grain < 0.12)
            c = qRgb(216, 168, 150);
        if (mica.at(x / 1.5, y / 1.5) > 0.97)
            c = qRgb(250, 250, 250);
        return withAlpha(c, 0.6);
    });
}

} // namespace

// Each of the 22 entries pairs a number with the function that draws its picture; the numbers are
// not consecutive.
std::vector<PictureEntry> alphaTextures() {
    return {{34, retroPaper}, {35, creasedPaper}, {41, textile},     {44, colorful},     {45, clouds},
            {46, flame},      {50, grungeOne},    {51, grungeTwo},   {52, dirty},        {53, retroWall},
            {55, snowFlakes}, {56, woodGrain},    {57, bricks},      {58, panels},       {59, brokenGlass},
            {60, crackTexture}, {61, filmGrain},  {62, honeycomb},   {63, waterDrops},   {64, rain},
            {65, mistFog},    {66, graniteRock}};
}

} // namespace overlays
