// Frames. Two kinds: frames whose red channel the effect turns into alpha (some of them inverted
// first), drawn here in their final look and inverted where the effect inverts them back; and
// frames with their own alpha and a transparent centre.
#include "overlay_kit.h"
#include "pictures.h"

namespace overlays {
namespace {

// ---- red channel as alpha ---------------------------------------------------------------------
// `look` is the colour the frame shows after the effect has prepared it; its red channel is its
// opacity. An inverted frame is stored as the negative of that look.
struct RedAlpha {
    // When true the stored pixels are the negative of the intended look, and the effect's
    // inversion brings them back; every colour a red-alpha frame draws must go through ink for
    // this to hold.
    bool inverted;
    // Builds a new colour from the three channels only, so any alpha in look is dropped; e.g.
    // inverted, look (255, 226, 236) is stored as (0, 29, 19).
    QColor ink(QColor look) const {
        return inverted ? QColor(255 - look.red(), 255 - look.green(), 255 - look.blue()) : look;
    }
    // Same mapping for packed pixels, used by the per-pixel generators; qRgb sets alpha to 255
    // here too.
    QRgb ink(QRgb look) const { return inverted ? qRgb(255 - qRed(look), 255 - qGreen(look), 255 - qBlue(look)) : look; }
};

// Fills the canvas with the ink of black, a look whose red is 0 and so fully see-through after the
// effect; an inverted frame therefore starts on white. It assigns image and opens p on it, so
// callers draw through p and then return their own image.
QImage redAlphaCanvas(const RedAlpha& f, QPainter& p, QImage& image) {
    image = canvas(f.ink(QColor(0, 0, 0)));
    begin(p, image);
    return image;
}

QImage brushBorder() { // 74, inverted
    const RedAlpha f{true};
    const Noise n(401);
    return opaque([&](int x, int y) {
        const double e = edgeDistance(x, y);
        // Per-pixel depth of the brushed edge: with both noise samples at 0.5 it is 0.14 + 0.06 +
        // 0.02 = 0.22. The second sample divides x by 4 but y by 60, so it varies much faster
        // across x than down y, giving streaks.
        const double reach = 0.14 + 0.12 * n.fractal(x / 70.0, y / 70.0, 4) + 0.04 * n.at(x / 4.0, y / 60.0);
        // The edge arguments come high-to-low, reverse of softOval's order, so the white fill sits
        // on the outer side of reach.
        return f.ink(scale(qRgb(255, 255, 255), smoothstep(reach, reach - 0.03, e)));
    });
}

QImage softOval() { // 75
    const RedAlpha f{false};
    return opaque([&](int x, int y) {
        // Distances are normalised by 46% of the width and 44% of the height, so the oval keeps
        // the canvas proportions and reaches 1 before the canvas edge.
        const double dx = (x - kWidth / 2.0) / (kWidth * 0.46), dy = (y - kHeight / 2.0) / (kHeight * 0.44);
        // Red is the opacity, so a soft edge cannot stay white; green and blue fall off more
        // slowly than red so the edge fades through a light tone, not a dark ring.
        const double t = smoothstep(0.88, 1.04, std::sqrt(dx * dx + dy * dy));
        // Worked value: at t = 0.25 red is about 64 while green and blue use sqrt(t) = 0.5, giving
        // about 122 and 114; at t = 1 the mat is (255, 244, 228) and fully opaque.
        return f.ink(qRgb(to8(255 * t), to8(244 * std::sqrt(t)), to8(228 * std::sqrt(t))));
    });
}

QImage splatterBorder() { // 76
    const RedAlpha f{false};
    QImage image;
    QPainter p;
    redAlphaCanvas(f, p, image);
    Random r(403);
    const QColor look(255, 226, 236);
    // Only the brush is set here, so the band and every splash below share this one full-opacity
    // look.
    p.setBrush(f.ink(look));
    QPainterPath band;
    band.addRect(QRectF(0, 0, kWidth, kHeight));
    // QPainterPath fills with the odd-even rule by default, so this inner rectangle becomes a hole
    // and leaves a 40-pixel band.
    band.addRect(QRectF(40, 40, kWidth - 80, kHeight - 80));
    p.drawPath(band);
    // Splashes take their size and the ratio of their two radii from the same generator, so
    // reordering these calls changes every later shape.
    for (const QPointF& c : borderPoints(r, 260, 120)) {
        const double s = r.range(8, 34);
        p.drawEllipse(c, s, s * r.range(0.7, 1.3));
    }
    // Asks for a greater depth than the splashes above (200 against 120), with smaller dots of
    // radius 2 to 8.
    for (const QPointF& c : borderPoints(r, 300, 200)) { // droplets thrown further in
        const double s = r.range(2, 8);
        p.drawEllipse(c, s, s);
    }
    return image;
}

QImage roundedWindow() { // 77
    const RedAlpha f{false};
    QImage image;
    QPainter p;
    redAlphaCanvas(f, p, image);
    QPainterPath mat;
    mat.addRect(QRectF(0, 0, kWidth, kHeight));
    // The window's corner radius is 80 on a 70-pixel inset; the rest of the canvas keeps the black
    // background and turns transparent.
    mat.addRoundedRect(QRectF(70, 70, kWidth - 140, kHeight - 140), 80, 80);
    p.setBrush(f.ink(QColor(255, 236, 210)));
    p.drawPath(mat);
    p.setBrush(Qt::NoBrush);
    // Ink of white is full opacity, so this outline shows at full strength while the window around
    // it stays clear.
    p.setPen(QPen(f.ink(QColor(255, 255, 255)), 5));
    // Drawn 25 pixels inside the mat's edge (95 against 70), with a smaller radius so it follows
    // the window's curve inward.
    p.drawRoundedRect(QRectF(95, 95, kWidth - 190, kHeight - 190), 64, 64);
    return image;
}

QImage scallopBorder() { // 78
    const RedAlpha f{false};
    return opaque([&](int x, int y) {
        // dx and dy are the distances to the nearest left/right and top/bottom edges; the smaller
        // one picks which edge the pixel belongs to.
        const double dx = std::min(x, kWidth - 1 - x), dy = std::min(y, kHeight - 1 - y);
        const double along = dx < dy ? y : x; // position along the nearest edge
        // Scallops repeat every 80 pixels along the edge and swing 22 either side of 70; e.g.
        // along = 20 gives sin(pi/2) = 1 and reach 92.
        const double reach = 70 + 22 * std::sin(along * 2 * kPi / 80.0);
        const double t = smoothstep(reach + 1.5, reach - 1.5, std::min(dx, dy));
        // A thin outline 14 pixels beyond the scallop edge; it follows the same wave so it stays
        // parallel to the scallops.
        const double line = smoothstep(3, 1, std::abs(std::min(dx, dy) - (reach + 14)));
        const double v = std::max(t, line);
        // All three channels scale by v, so red equals 255·v and opacity follows the scallop and
        // the line together.
        return f.ink(qRgb(to8(255 * v), to8(196 * v), to8(120 * v)));
    });
}

QImage halftoneBorder() { // 79, inverted
    const RedAlpha f{true};
    QImage image;
    QPainter p;
    redAlphaCanvas(f, p, image);
    p.setBrush(f.ink(QColor(255, 255, 255)));
    // Dots sit on a 24-pixel grid starting at 12 so the outermost row touches the edges
    // symmetrically.
    const double step = 24;
    for (double y = step / 2; y < kHeight; y += step)
        for (double x = step / 2; x < kWidth; x += step) {
            const double e = std::min({x, kWidth - x, y, kHeight - y});
            // Radius shrinks linearly with distance: at e = 12 it is 18·(1 − 12/190) ≈ 16.9, more
            // than half the step, so dots near the edge overlap into solid; past e ≈ 63 they
            // separate.
            const double rr = step * 0.75 * (1 - e / 190.0);
            // Dots below 0.8 pixels are skipped, which happens from about e = 182 inward.
            if (rr > 0.8)
                p.drawEllipse(QPointF(x, y), rr, rr);
        }
    return image;
}

QImage filmStrip() { // 80, inverted: the orange base of colour negative film, holes see-through
    const RedAlpha f{true};
    QImage image;
    QPainter p;
    redAlphaCanvas(f, p, image);
    // Stored inverted as (0, 105, 185); its red of 255 makes the strip fully opaque.
    const QColor base(255, 150, 70);
    const double band = 110;
    p.setBrush(f.ink(base));
    QPainterPath strip;
    strip.addRect(QRectF(0, 0, kWidth, kHeight));
    // The picture window runs 60 pixels in from the sides and 110 from top and bottom, leaving
    // room for the holes and edge marks.
    strip.addRoundedRect(QRectF(60, band, kWidth - 120, kHeight - 2 * band), 14, 14);
    p.drawPath(strip);
    // Sprocket holes along both bands.
    p.setBrush(f.ink(QColor(0, 0, 0)));
    for (double x = 14; x < kWidth - 20; x += 52) {
        // Holes are 30 wide on a 52-pixel pitch, spanning 34 to 74 from the top; the bottom row
        // mirrors this.
        p.drawRoundedRect(QRectF(x, 34, 30, 40), 6, 6);
        p.drawRoundedRect(QRectF(x, kHeight - 74, 30, 40), 6, 6);
    }
    // Edge marks: small bars between the holes and the picture.
    p.setBrush(f.ink(QColor(255, 214, 160)));
    // Marks fall every 208 pixels, four hole pitches, in the gap between the holes (ending at 74)
    // and the window (starting at 110); bottom marks are shifted by 60 and shorter.
    for (double x = 40; x < kWidth - 40; x += 208) {
        p.drawRect(QRectF(x, 86, 40, 8));
        p.drawRect(QRectF(x + 60, kHeight - 94, 22, 8));
    }
    return image;
}

QImage leafBorderInverted() { // 81, inverted
    const RedAlpha f{true};
    QImage image;
    QPainter p;
    redAlphaCanvas(f, p, image);
    Random r(408);
    const std::vector<QColor> autumn = {QColor(255, 150, 40), QColor(255, 100, 30), QColor(255, 200, 60), QColor(255, 120, 70)};
    QPainterPath band;
    band.addRect(QRectF(0, 0, kWidth, kHeight));
    band.addRect(QRectF(26, 26, kWidth - 52, kHeight - 52));
    p.setBrush(f.ink(QColor(255, 170, 60)));
    p.drawPath(band);
    for (const QPointF& c : borderPoints(r, 150, 70)) {
        const QColor look = r.pick(autumn);
        // The outline keeps red at 255 and halves green and blue, so it stays fully opaque and
        // only its colour darkens; e.g. (255, 150, 40) gives (255, 75, 20).
        leaf(p, c, r.range(50, 95), r.range(0, 360), f.ink(look), f.ink(QColor(255, look.green() / 2, look.blue() / 2)));
    }
    return image;
}

QImage stripedBorder() { // 104
    const RedAlpha f{false};
    QImage image;
    QPainter p;
    redAlphaCanvas(f, p, image);
    p.setBrush(Qt::NoBrush);
    double inset = 0;
    for (int k = 0; k < 7; ++k) {
        // Pen widths shrink from 26 by 3.2 per stripe down to 6.8 for the seventh.
        const double w = 26 - k * 3.2;
        p.setPen(QPen(f.ink(QColor(255, 255, 255)), w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // The rectangle is inset by half the pen width because the pen is centred on the path;
        // this puts the stripe's outer edge exactly at inset.
        p.drawRect(QRectF(inset + w / 2, inset + w / 2, kWidth - 2 * inset - w, kHeight - 2 * inset - w));
        // The gap after stripe k is 6 + 2k, so gaps widen as stripes narrow; insets run 0, 32,
        // 62.8, 92.4, 120.8, 148, 174.
        inset += w + 6 + k * 2;
    }
    return image;
}

QImage tornEdge() { // 105, inverted
    const RedAlpha f{true};
    const Noise n(410);
    return opaque([&](int x, int y) {
        const double dx = std::min(x, kWidth - 1 - x), dy = std::min(y, kHeight - 1 - y);
        // The bool offsets give each of the four edges its own stretch of noise: left uses y,
        // right y + 3000, top x, bottom x + 7000, so opposite edges don't tear alike.
        const double along = dx < dy ? y + 3000.0 * (x > kWidth / 2) : x + 7000.0 * (y > kHeight / 2);
        // Torn depth is 50 plus up to 40 times the fractal value; the 0.5 fixed second coordinate
        // makes this a one-dimensional noise along the edge.
        const double reach = 50 + 40 * n.fractal(along / 40.0, 0.5, 5);
        const double t = smoothstep(reach + 1, reach - 1, std::min(dx, dy));
        return f.ink(scale(qRgb(255, 252, 244), t));
    });
}

QImage candyStripes() { // 106
    const RedAlpha f{false};
    QImage image;
    QPainter p;
    redAlphaCanvas(f, p, image);
    QPainterPath band;
    band.addRect(QRectF(0, 0, kWidth, kHeight));
    band.addRect(QRectF(56, 56, kWidth - 112, kHeight - 112));
    // Clipping to the 56-pixel band keeps the fill and stripes off the window; clipping is
    // switched off again before the outline.
    p.setClipPath(band);
    p.fillRect(image.rect(), f.ink(QColor(255, 255, 255)));
    p.setBrush(f.ink(QColor(255, 110, 160)));
    // Each parallelogram drops kHeight while moving kHeight sideways, a 45° slant; starting at
    // −kHeight makes stripes whose tops lie left of the canvas still cover its lower-left part.
    for (double x = -kHeight; x < kWidth + kHeight; x += 44)
        p.drawPolygon(QPolygonF({QPointF(x, 0), QPointF(x + 22, 0), QPointF(x + 22 + kHeight, kHeight), QPointF(x + kHeight, kHeight)}));
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    // Pink keeps red 255, so stripes and outline are as opaque as the white; they differ only in
    // green and blue.
    p.setPen(QPen(f.ink(QColor(255, 110, 160)), 4));
    // Drawn 12 pixels inside the band's inner edge, on the transparent window.
    p.drawRect(QRectF(68, 68, kWidth - 136, kHeight - 136));
    return image;
}

QImage grungeBorder() { // 107
    const RedAlpha f{false};
    const Noise n(412), fine(413);
    return opaque([&](int x, int y) {
        const double e = edgeDistance(x, y);
        // With both noise terms at their midpoint v = (0.3 − e)·3.2, which crosses 0.5 at e ≈
        // 0.144; the noise moves that edge in and out.
        const double v = (0.3 - e) * 3.2 + 0.9 * (n.fractal(x / 45.0, y / 45.0, 5) - 0.5) + 0.4 * (fine.at(x / 2.0, y / 2.0) - 0.5);
        // The second factor caps the grunge, cutting it off between e = 0.22 and 0.3 whatever the
        // noise gives.
        const double t = smoothstep(0.45, 0.55, v) * smoothstep(0.3, 0.22, e);
        return f.ink(scale(qRgb(255, 250, 240), t));
    });
}

// ---- own alpha, transparent centre ------------------------------------------------------------

QImage frameCanvas(QPainter& p, QImage& image) {
    // Unlike the red-alpha frames these keep their own alpha; whatever isn't painted stays as
    // clearCanvas left it.
    image = clearCanvas();
    begin(p, image);
    return image;
}

// A rectangular band all round, depth pixels deep, filled with brush.
void band(QPainter& p, double depth, const QBrush& brush, double inset = 0) {
    QPainterPath path;
    path.addRect(QRectF(inset, inset, kWidth - 2 * inset, kHeight - 2 * inset));
    // The inner rectangle is a hole under the default odd-even fill; e.g. depth 14 at inset 12
    // fills the ring from 12 to 26 pixels in.
    path.addRect(QRectF(inset + depth, inset + depth, kWidth - 2 * (inset + depth), kHeight - 2 * (inset + depth)));
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(path);
}

QImage leafsTwoFrame() { // 82: a wreath of green leaves
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    Random r(414);
    const std::vector<QColor> greens = {QColor(40, 120, 50), QColor(70, 150, 60), QColor(100, 170, 70), QColor(30, 95, 45)};
    // The band is drawn before the leaves so leaves overlap it.
    band(p, 30, QColor(40, 100, 40));
    for (const QPointF& c : borderPoints(r, 240, 80)) {
        const QColor g = r.pick(greens);
        leaf(p, c, r.range(50, 90), r.range(0, 360), g, g.darker(150));
    }
    return image;
}

QImage leafsThreeFrame() { // 83: autumn leaves heaped in the corners, a vine between them
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    Random r(415);
    const std::vector<QColor> autumn = {QColor(220, 110, 30), QColor(190, 50, 30), QColor(230, 180, 40), QColor(140, 80, 35)};
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(110, 80, 40), 6));
    p.drawRect(QRectF(20, 20, kWidth - 40, kHeight - 40));
    // The straight leaves along the edges come first so the corner heaps, drawn afterwards, cover
    // them.
    for (const QPointF& c : borderPoints(r, 70, 40)) {
        const QColor a = r.pick(autumn);
        leaf(p, c, r.range(36, 56), r.range(0, 360), a, a.darker(140));
    }
    const QPointF corners[] = {{0, 0}, {double(kWidth), 0}, {0, double(kHeight)}, {double(kWidth), double(kHeight)}};
    for (const QPointF& k : corners)
        for (int i = 0; i < 26; ++i) {
            const double a = r.range(0, kPi / 2), d = r.range(0, 200);
            // Each coordinate is mirrored when its corner lies on the far side, so every corner
            // gets leaves in a quarter disc of radius 200 reaching inward.
            const QPointF c(k.x() == 0 ? std::cos(a) * d : kWidth - std::cos(a) * d, k.y() == 0 ? std::sin(a) * d : kHeight - std::sin(a) * d);
            const QColor col = r.pick(autumn);
            leaf(p, c, r.range(60, 110), r.range(0, 360), col, col.darker(140));
        }
    return image;
}

void flowerBorder(QPainter& p, Random& r, int count, double depth, const std::vector<QColor>& petals, double minR, double maxR) {
    for (const QPointF& c : borderPoints(r, count, depth)) {
        const QColor col = r.pick(petals);
        // Rotation is drawn from 0 to 72 degrees and the centre colour is always the same yellow;
        // only petal colour and size vary.
        blossom(p, c, r.range(minR, maxR), r.range(0, 72), col, QColor(250, 210, 60));
    }
}

QImage flowersOne() { // 84: small flowers all round on a green band
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    Random r(416);
    band(p, 36, QColor(70, 140, 70));
    for (const QPointF& c : borderPoints(r, 120, 40))
        leaf(p, c, r.range(36, 60), r.range(0, 360), QColor(60, 140, 60), QColor(40, 100, 40));
    // Flowers come after the leaves and both use r, so their positions depend on how many draws
    // the leaves consumed.
    flowerBorder(p, r, 110, 50, {QColor(240, 90, 120), QColor(250, 180, 40), QColor(150, 90, 220), QColor(255, 255, 255)}, 16, 28);
    return image;
}

QImage flowersTwo() { // 85: bouquets in two opposite corners, a ribbon along the edges
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    Random r(417);
    // A 14-pixel ribbon starting 12 pixels in, leaving the outermost 12 pixels clear.
    band(p, 14, QColor(230, 120, 160), 12);
    for (const QPointF k : {QPointF(0, 0), QPointF(kWidth, kHeight)}) {
        for (int i = 0; i < 16; ++i) {
            // A non-zero corner coordinate flips the offset's sign, so both bouquets spread inward
            // from corners (0, 0) and (kWidth, kHeight).
            const QPointF c = k + QPointF(k.x() ? -r.range(0, 240) : r.range(0, 240), k.y() ? -r.range(0, 180) : r.range(0, 180));
            leaf(p, c, r.range(50, 80), r.range(0, 360), QColor(60, 140, 60), QColor(40, 100, 40));
        }
        for (int i = 0; i < 18; ++i) {
            const QPointF c = k + QPointF(k.x() ? -r.range(0, 220) : r.range(0, 220), k.y() ? -r.range(0, 160) : r.range(0, 160));
            // Alternates two pinks by index parity.
            blossom(p, c, r.range(22, 40), r.range(0, 72), i % 2 ? QColor(240, 100, 140) : QColor(255, 190, 210), QColor(250, 210, 60));
        }
    }
    return image;
}

QImage flowersThree() { // 86: daisies along the top and bottom
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    Random r(418);
    for (const double y : {0.0, double(kHeight)}) {
        // Random spacing of 40 to 70 pixels, starting off-canvas at −20 and running past the right
        // edge so the row has no gap at either end.
        for (double x = -20; x < kWidth + 40; x += r.range(40, 70)) {
            // Offsets point inward on both rows; top leaves get an extra 180° turn.
            leaf(p, QPointF(x, y + (y ? -30 : 30)), r.range(60, 90), r.range(-30, 30) + (y ? 0 : 180), QColor(70, 150, 60), QColor(40, 100, 40));
            daisy(p, QPointF(x + r.range(-10, 10), y + (y ? -r.range(20, 70) : r.range(20, 70))), r.range(26, 40), r.range(0, 30),
                  QColor(255, 255, 255), QColor(250, 190, 30));
        }
    }
    // Cream strips 14 pixels wide down both sides, drawn last so they lie over any flowers
    // reaching the sides.
    p.setBrush(QColor(250, 250, 240));
    p.drawRect(QRectF(0, 0, 14, kHeight));
    p.drawRect(QRectF(kWidth - 14, 0, 14, kHeight));
    return image;
}

QImage flowersFour() { // 87: roses in the corners joined by a thin vine
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    Random r(419);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(60, 120, 50), 7));
    p.drawRoundedRect(QRectF(34, 34, kWidth - 68, kHeight - 68), 30, 30);
    for (const QPointF& c : borderPoints(r, 60, 10)) {
        // Clamping pulls each near-edge point onto the vine's rectangle at 34 pixels in, so leaves
        // sit on the vine.
        const QPointF on(std::clamp(c.x(), 34.0, kWidth - 34.0), std::clamp(c.y(), 34.0, kHeight - 34.0));
        leaf(p, on, r.range(34, 50), r.range(0, 360), QColor(70, 140, 60), QColor(40, 100, 40));
    }
    const QPointF corners[] = {{70, 70}, {kWidth - 70.0, 70}, {70, kHeight - 70.0}, {kWidth - 70.0, kHeight - 70.0}};
    for (const QPointF& c : corners) {
        // Leaf offsets are the same for all four corners rather than mirrored.
        leaf(p, c + QPointF(60, 20), 90, 70, QColor(50, 120, 50), QColor(30, 80, 30));
        leaf(p, c + QPointF(-10, 70), 90, 160, QColor(50, 120, 50), QColor(30, 80, 30));
        rose(p, c, 72, QColor(150, 10, 40), QColor(240, 80, 100), r.range(0, 360));
    }
    return image;
}

QImage heartsBorder() { // 88
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    Random r(420);
    // A 22-pixel red band under the hearts.
    band(p, 22, QColor(200, 30, 70));
    const std::vector<QColor> reds = {QColor(230, 40, 80), QColor(250, 110, 150), QColor(200, 20, 60), QColor(255, 170, 200)};
    for (const QPointF& c : borderPoints(r, 140, 60))
        heart(p, c, r.range(14, 30), r.range(-25, 25), r.pick(reds));
    return image;
}

QImage pinkVignette() { // 89
    const Noise n(421);
    // Pixel alpha rises from 0.78 to 1.15 in normalised distance, where 1 is the middle of each
    // edge and about 1.41 a corner; noise moves it by at most ±0.04.
    QImage image = translucent([&](int x, int y) {
        const double dx = (x - kWidth / 2.0) / (kWidth * 0.5), dy = (y - kHeight / 2.0) / (kHeight * 0.5);
        const double d = std::sqrt(dx * dx + dy * dy);
        const double a = smoothstep(0.78, 1.15, d + 0.08 * (n.fractal(x / 80.0, y / 80.0, 3) - 0.5));
        return withAlpha(mix(qRgb(255, 190, 210), qRgb(230, 110, 150), smoothstep(0.9, 1.3, d)), a);
    }).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p;
    begin(p, image);
    Random r(422);
    for (const QPointF& c : borderPoints(r, 40, 40))
        heart(p, c, r.range(10, 22), r.range(-20, 20), QColor(255, 255, 255, 230));
    return image;
}

QImage laceBorder() { // 90
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    const QColor lace(255, 246, 250);
    band(p, 40, lace);
    p.setBrush(lace);
    for (double x = 0; x <= kWidth; x += 40) {
        // Scallops are centred on the band's inner edge at 40 and reach 16 pixels into the window.
        p.drawEllipse(QPointF(x + 20, 40), 20, 16);
        p.drawEllipse(QPointF(x + 20, kHeight - 40), 20, 16);
    }
    for (double y = 0; y <= kHeight; y += 40) {
        p.drawEllipse(QPointF(40, y + 20), 16, 20);
        p.drawEllipse(QPointF(kWidth - 40, y + 20), 16, 20);
    }
    // Clear mode sets painted pixels to transparent, so the ellipses below punch holes through the
    // lace rather than adding colour.
    p.setCompositionMode(QPainter::CompositionMode_Clear); // the lace's holes
    for (double x = 0; x <= kWidth; x += 40) {
        // Holes sit 20 pixels in, the middle of the 40-pixel band.
        p.drawEllipse(QPointF(x + 20, 20), 6, 6);
        p.drawEllipse(QPointF(x + 20, kHeight - 20), 6, 6);
    }
    // Side holes start at 60 because the top and bottom rows already hold the corner holes at (20,
    // 20) and its mirrors.
    for (double y = 60; y <= kHeight - 60; y += 40) {
        p.drawEllipse(QPointF(20, y), 6, 6);
        p.drawEllipse(QPointF(kWidth - 20, y), 6, 6);
    }
    // Must be restored before the hearts, or they would erase pixels as well.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QPointF corners[] = {{90, 90}, {kWidth - 90.0, 90}, {90, kHeight - 90.0}, {kWidth - 90.0, kHeight - 90.0}};
    for (const QPointF& c : corners) {
        heart(p, c, 34, 0, QColor(220, 60, 100));
        // The smaller pale heart sits 4 pixels lower on the dark one, leaving a dark rim.
        heart(p, c + QPointF(0, 4), 20, 0, QColor(255, 170, 200));
    }
    return image;
}

// A moulded gold frame: a band shaded across its depth like a bevel, its corners mitred.
void goldMoulding(QPainter& p, double inset, double depth, const std::vector<std::pair<double, QColor>>& profile) {
    const QRectF outer(inset, inset, kWidth - 2 * inset, kHeight - 2 * inset);
    const QRectF inner = outer.adjusted(depth, depth, -depth, -depth);
    // Four trapezoids, one per side, meet on the diagonals, giving mitred corners; each gradient
    // runs along one axis from the outer to the inner edge.
    const struct { QPolygonF side; QPointF from, to; } sides[] = {
        {QPolygonF({outer.topLeft(), outer.topRight(), inner.topRight(), inner.topLeft()}), {0, outer.top()}, {0, inner.top()}},
        {QPolygonF({outer.bottomLeft(), outer.bottomRight(), inner.bottomRight(), inner.bottomLeft()}), {0, outer.bottom()}, {0, inner.bottom()}},
        {QPolygonF({outer.topLeft(), outer.bottomLeft(), inner.bottomLeft(), inner.topLeft()}), {outer.left(), 0}, {inner.left(), 0}},
        {QPolygonF({outer.topRight(), outer.bottomRight(), inner.bottomRight(), inner.topRight()}), {outer.right(), 0}, {inner.right(), 0}},
    };
    int k = 0;
    for (const auto& s : sides) {
        QLinearGradient g(s.from, s.to);
        for (const auto& [at, c] : profile)
            g.setColorAt(at, k == 1 || k == 3 ? c.darker(112) : c); // the sides away from the light darker
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPolygon(s.side);
        ++k;
    }
}

// Stop 0 is the outer edge and 1 the inner: dark at both edges with highlights at 0.2 and 0.7.
const std::vector<std::pair<double, QColor>> kGoldProfile = {
    {0, QColor(120, 80, 20)}, {0.2, QColor(250, 220, 120)}, {0.45, QColor(190, 140, 40)}, {0.7, QColor(255, 236, 160)}, {1, QColor(110, 70, 15)}};

QImage goldenOne() { // 91
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    goldMoulding(p, 0, 80, kGoldProfile);
    return image;
}

QImage goldenTwo() { // 92: a moulding with scrolls at the corners
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    goldMoulding(p, 0, 50, kGoldProfile);
    const QColor gold(220, 176, 70);
    const QPointF corners[] = {{50, 50}, {kWidth - 50.0, 50}, {50, kHeight - 50.0}, {kWidth - 50.0, kHeight - 50.0}};
    for (int i = 0; i < 4; ++i) {
        const QPointF c = corners[i];
        // Corners 1 and 3 are on the right, so sx = −1; corners 2 and 3 are at the bottom, so sy =
        // −1; this makes every offset below point inward.
        const double sx = i % 2 ? -1 : 1, sy = i / 2 ? -1 : 1;
        // One curl lies 70 along the horizontal side and one 70 along the vertical, each 22 in;
        // the fifth argument differs between them and between corners with mixed signs.
        scrollCurl(p, c + QPointF(sx * 70, sy * 22), 26, sy > 0 ? 0 : 180, (sx < 0) != (sy < 0), gold, 7);
        scrollCurl(p, c + QPointF(sx * 22, sy * 70), 26, sy > 0 ? 90 : -90, (sx < 0) == (sy < 0), gold, 7);
        p.setBrush(QColor(250, 226, 130));
        p.drawEllipse(c + QPointF(sx * 18, sy * 18), 14, 14);
    }
    return image;
}

QImage goldenThree() { // 93: two thin gold lines with the space between left clear
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    goldMoulding(p, 0, 26, kGoldProfile);
    // The second moulding spans 52 to 64, leaving 26 to 52 transparent.
    goldMoulding(p, 52, 12, kGoldProfile);
    p.setBrush(QColor(240, 200, 90));
    // Stars sit at 58, the middle of the inner moulding.
    const QPointF corners[] = {{58, 58}, {kWidth - 58.0, 58}, {58, kHeight - 58.0}, {kWidth - 58.0, kHeight - 58.0}};
    for (const QPointF& c : corners)
        p.drawPath(starPath(c, 30, 10, 4, 45));
    return image;
}

QImage goldenFour() { // 94: an oval gold mount
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    QPainterPath mount;
    mount.addRect(QRectF(0, 0, kWidth, kHeight));
    const QRectF oval(110, 70, kWidth - 220, kHeight - 140);
    mount.addEllipse(oval);
    QLinearGradient g(0, 0, kWidth, kHeight);
    g.setColorAt(0, QColor(250, 226, 140));
    g.setColorAt(0.5, QColor(180, 130, 40));
    g.setColorAt(1, QColor(240, 206, 110));
    p.setBrush(g);
    p.drawPath(mount);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(120, 80, 20), 6));
    // Expanding by 3 centres the 6-pixel pen 3 pixels outside the oval, so the dark rim covers the
    // gold's edge without entering the opening.
    p.drawEllipse(oval.adjusted(-3, -3, 3, 3));
    p.setPen(QPen(QColor(255, 240, 180), 3));
    p.drawEllipse(oval.adjusted(-14, -14, 14, 14));
    return image;
}

QImage goldenFive() { // 95: a beaded gold border
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    goldMoulding(p, 0, 36, kGoldProfile);
    const auto bead = [&](QPointF c) {
        // The gradient's centre is shifted up-left by 4 pixels so each bead looks lit from there.
        QRadialGradient g(c - QPointF(4, 4), 14);
        g.setColorAt(0, QColor(255, 246, 200));
        g.setColorAt(0.5, QColor(220, 170, 60));
        g.setColorAt(1, QColor(120, 80, 20));
        p.setBrush(g);
        p.drawEllipse(c, 11, 11);
    };
    // Beads of radius 11 on a 24-pixel pitch leave 2-pixel gaps; centred 48 in, they straddle the
    // moulding's inner edge at 36.
    for (double x = 48; x <= kWidth - 48; x += 24) {
        bead(QPointF(x, 48));
        bead(QPointF(x, kHeight - 48));
    }
    // Columns start at 72, one pitch past the row beads at 48, so corner beads aren't drawn twice.
    for (double y = 72; y <= kHeight - 72; y += 24) {
        bead(QPointF(48, y));
        bead(QPointF(kWidth - 48, y));
    }
    return image;
}

QImage childrenOne() { // 96: crayon rainbow bands with stars
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    Random r(427);
    const std::vector<QColor> rainbow = {QColor(230, 50, 50), QColor(250, 140, 30), QColor(250, 210, 30), QColor(60, 180, 80),
                                         QColor(50, 120, 230), QColor(140, 70, 200)};
    for (std::size_t k = 0; k < rainbow.size(); ++k)
        band(p, 12, rainbow[k], double(k) * 12);
    for (const QPointF& c : borderPoints(r, 36, 60)) {
        p.setBrush(QColor(255, 255, 255));
        p.drawPath(starPath(c, 18, 8, 5, r.range(0, 70)));
    }
    return image;
}

QImage childrenTwo() { // 97: toy blocks and balloons
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    Random r(428);
    const std::vector<QColor> colours = {QColor(230, 50, 50), QColor(250, 190, 30), QColor(60, 180, 80), QColor(50, 120, 230),
                                         QColor(200, 90, 200)};
    // i keeps counting from the top and bottom rows into the side columns so the colours keep
    // cycling.
    int i = 0;
    for (double x = 0; x < kWidth; x += 60, ++i) {
        p.setBrush(colours[std::size_t(i) % colours.size()]);
        p.drawRoundedRect(QRectF(x + 2, 2, 56, 56), 8, 8);
        // The +2 and +3 offsets give each bottom or right block a different colour from its top or
        // left partner.
        p.setBrush(colours[std::size_t(i + 2) % colours.size()]);
        p.drawRoundedRect(QRectF(x + 2, kHeight - 58, 56, 56), 8, 8);
    }
    // The side columns stop one block short at each end because the rows already cover the corner
    // cells.
    for (double y = 60; y < kHeight - 60; y += 60, ++i) {
        p.setBrush(colours[std::size_t(i) % colours.size()]);
        p.drawRoundedRect(QRectF(2, y + 2, 56, 56), 8, 8);
        p.setBrush(colours[std::size_t(i + 3) % colours.size()]);
        p.drawRoundedRect(QRectF(kWidth - 58, y + 2, 56, 56), 8, 8);
    }
    for (const QPointF c : {QPointF(120, 150), QPointF(kWidth - 120.0, 170)})
        balloon(p, c, 36, colours[std::size_t(r.below(5))], QColor(90, 90, 90), 60);
    return image;
}

QImage colorfulOne() { // 98: a rainbow gradient running round the frame
    QImage image = translucent([&](int x, int y) {
        // Pixel distance to the nearest edge; anything deeper than 70 stays transparent.
        const double e = std::min({x, kWidth - 1 - x, y, kHeight - 1 - y});
        if (e > 70)
            return qRgba(0, 0, 0, 0);
        const double a = std::atan2(y - kHeight / 2.0, x - kWidth / 2.0);
        // atan2 gives −π to π, mapped to hue 0 to 1: a pixel straight right of centre has angle 0
        // and hue 0.5.
        const QColor c = QColor::fromHsvF(float((a + kPi) / (2 * kPi)), 0.8f, 1.0f);
        return withAlpha(c.rgb(), smoothstep(70, 64, e));
    });
    return image;
}

QImage colorfulTwo() { // 99: a mosaic of coloured tiles
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    Random r(430);
    const double tile = 30;
    for (double y = 0; y < kHeight; y += tile)
        for (double x = 0; x < kWidth; x += tile) {
            // Uses each tile's far edge, so a tile counts only if all of it lies within 75 pixels
            // (2.5 tiles) of the edge.
            const double e = std::min({x, kWidth - x - tile, y, kHeight - y - tile});
            if (e > tile * 2.5)
                continue;
            // Random values are drawn only for tiles that are painted, so changing the depth test
            // changes the colours of all later tiles.
            p.setBrush(QColor::fromHsvF(float(r.uniform()), float(r.range(0.5, 0.9)), float(r.range(0.75, 1.0))));
            p.drawRect(QRectF(x + 1, y + 1, tile - 2, tile - 2));
        }
    return image;
}

QImage colorfulThree() { // 100: overlapping paint strokes
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    Random r(431);
    const std::vector<QColor> colours = {QColor(240, 60, 90), QColor(250, 170, 30), QColor(50, 180, 200), QColor(120, 90, 220),
                                         QColor(90, 200, 90)};
    for (int pass = 0; pass < 3; ++pass)
        for (int side = 0; side < 4; ++side) {
            // Three passes per side at depths 16, 42 and 68, with pen widths 34, 30 and 26.
            const double d = 16 + pass * 26;
            QPainterPath stroke;
            const int steps = 40;
            for (int k = 0; k <= steps; ++k) {
                const double t = double(k) / steps;
                const double wob = 8 * std::sin(t * 9 + pass * 2 + side);
                // Sides run clockwise; the far sides subtract wob, so a positive wobble always
                // moves the stroke inward.
                QPointF pt = side == 0 ? QPointF(t * kWidth, d + wob)
                             : side == 1 ? QPointF(kWidth - d - wob, t * kHeight)
                             : side == 2 ? QPointF((1 - t) * kWidth, kHeight - d - wob)
                                         : QPointF(d + wob, (1 - t) * kHeight);
                k == 0 ? stroke.moveTo(pt) : stroke.lineTo(pt);
            }
            QColor c = colours[std::size_t(r.below(int(colours.size())))];
            c.setAlpha(230);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(c, 34 - pass * 4, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(stroke);
        }
    return image;
}

QImage instantPrint() { // 101: a white instant-print border, deeper at the bottom
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    QPainterPath border;
    border.addRect(QRectF(0, 0, kWidth, kHeight));
    // The opening starts 50 pixels in on three sides but is 190 shorter than the canvas, leaving a
    // 140-pixel bottom border.
    border.addRect(QRectF(50, 50, kWidth - 100, kHeight - 190));
    p.setBrush(QColor(250, 250, 246));
    p.drawPath(border);
    p.setBrush(Qt::NoBrush);
    for (int k = 0; k < 8; ++k) { // a faint inner shadow where the print meets the picture
        // Alpha drops from 40 to 5 over eight one-pixel steps inward.
        p.setPen(QPen(QColor(0, 0, 0, 40 - k * 5), 1));
        p.drawRect(QRectF(50 + k, 50 + k, kWidth - 100 - 2 * k, kHeight - 190 - 2 * k));
    }
    return image;
}

QImage woodenFrame() { // 102: a wooden frame with a cream mat
    const Noise n(433);
    return translucent([&](int x, int y) {
        const double dx = std::min(x, kWidth - 1 - x), dy = std::min(y, kHeight - 1 - y), e = std::min(dx, dy);
        // Layout by pixel depth: wood 0–60, mat 60–130, clear beyond.
        if (e >= 130)
            return qRgba(0, 0, 0, 0);
        if (e >= 60) { // the mat, with a bevelled inner edge
            const QRgb mat = qRgb(240, 232, 214);
            // The last 6 pixels of the mat are darkened to 0.82 for the bevel; OR-ing 0xFF000000
            // sets alpha to 255.
            return e > 124 ? scale(mat, 0.82) | 0xFF000000u : mat | 0xFF000000u;
        }
        // Top and bottom rails are where dy < dx; u runs along the rail and v across it, so the
        // grain follows each rail.
        const bool horizontal = dy < dx;
        const double u = horizontal ? x : y, v = horizontal ? y : x;
        // sin(v/5·π) repeats every 10 pixels across the rail; noise bends it, and horizontal·7
        // shifts rails to a different noise area.
        const double grain = std::sin((v / 5.0 + 3 * n.fractal(u / 200.0, v / 30.0 + horizontal * 7, 3)) * kPi);
        QRgb c = mix(qRgb(90, 52, 24), qRgb(150, 96, 52), 0.5 + 0.4 * grain);
        // The factor is 0.75 at both wood edges (e = 0 and 60) and peaks at 1.10 at e = 30.
        c = scale(c, 0.75 + 0.35 * std::sin(e / 60.0 * kPi)); // rounded profile
        return c | 0xFF000000u;
    });
}

QImage blackFrame() { // 103: a thin black frame, a white mat and a shadow line
    QImage image;
    QPainter p;
    frameCanvas(p, image);
    band(p, 30, QColor(20, 20, 22));
    // The white mat spans 30 to 110 pixels in; the grey line at 106 is drawn after it and covers
    // its last 4 pixels.
    band(p, 80, QColor(252, 252, 250), 30);
    band(p, 4, QColor(200, 200, 196), 106);
    return image;
}

} // namespace

// Pairs each id with its generator; ids 74 to 107 appear once each and match the numbers noted on
// the functions.
std::vector<PictureEntry> frames() {
    return {{74, brushBorder},     {75, softOval},       {76, splatterBorder}, {77, roundedWindow},  {78, scallopBorder},
            {79, halftoneBorder},  {80, filmStrip},      {81, leafBorderInverted}, {82, leafsTwoFrame}, {83, leafsThreeFrame},
            {84, flowersOne},      {85, flowersTwo},     {86, flowersThree},   {87, flowersFour},    {88, heartsBorder},
            {89, pinkVignette},    {90, laceBorder},     {91, goldenOne},      {92, goldenTwo},      {93, goldenThree},
            {94, goldenFour},      {95, goldenFive},     {96, childrenOne},    {97, childrenTwo},    {98, colorfulOne},
            {99, colorfulTwo},     {100, colorfulThree}, {101, instantPrint},  {102, woodenFrame},   {103, blackFrame},
            {104, stripedBorder},  {105, tornEdge},      {106, candyStripes},  {107, grungeBorder}};
}

} // namespace overlays
