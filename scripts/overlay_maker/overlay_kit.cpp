/*
 * Building blocks for the overlay pictures. opaque and translucent call a per-pixel function for
 * each pixel of a kWidth × kHeight image, row by row. canvas and clearCanvas give blank images for
 * painting, and begin prepares a painter on them with antialiasing and no pen. Each motif helper
 * then draws one shape at a point. Most wrap their transform and pen changes in save/restore so
 * the caller's painter is left as it was. firework, crack, confetti and borderPoints draw from a
 * caller's Random, so the order of calls decides every later random value.
 */
#include "overlay_kit.h"

namespace overlays {

QImage opaque(const std::function<QRgb(int x, int y)>& at) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = at(x, y) | 0xFF000000u;
    }
    return image;
}

// Produces non-premultiplied ARGB32, so at() must return straight alpha. A colour made with qRgb
// comes out fully opaque.
QImage translucent(const std::function<QRgb(int x, int y)>& at) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = at(x, y);
    }
    return image;
}

QImage canvas(QColor fill) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

QImage clearCanvas() {
    // The premultiplied format is the one QPainter draws on fastest. Starting fully transparent
    // gives the image an alpha channel, which the writer in make_overlays then keeps as ARGB32.
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void begin(QPainter& p, QImage& image) {
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are filled without outlines until a helper or caller sets a pen. The painter ends
    // when p is destroyed.
    p.setPen(Qt::NoPen);
}

void butterfly(QPainter& p, QPointF c, double size, double angle, QColor wing, QColor accent, QColor body) {
    p.save();
    p.translate(c);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    // Both wings come from one set of curves: side = −1 mirrors every x for the left half.
    for (int side : {-1, 1}) {
        // The upper wing runs from (0, −2) to the body centre and the lower wing from there to (0,
        // 2). The small overlap closes the gap at the root.
        QPainterPath upper(QPointF(0, -2));
        upper.cubicTo(QPointF(side * size * 0.5, -size * 1.1), QPointF(side * size * 1.15, -size * 0.9),
                      QPointF(side * size * 0.95, -size * 0.15));
        upper.cubicTo(QPointF(side * size * 0.8, size * 0.05), QPointF(side * size * 0.3, size * 0.05), QPointF(0, 0));
        QPainterPath lower(QPointF(0, 0));
        lower.cubicTo(QPointF(side * size * 0.5, size * 0.05), QPointF(side * size * 0.85, size * 0.45),
                      QPointF(side * size * 0.55, size * 0.8));
        lower.cubicTo(QPointF(side * size * 0.35, size * 0.95), QPointF(side * size * 0.1, size * 0.5), QPointF(0, 2));
        p.setBrush(wing);
        p.drawPath(upper);
        p.drawPath(lower);
        p.setBrush(accent);
        p.drawEllipse(QPointF(side * size * 0.62, -size * 0.5), size * 0.17, size * 0.2);
        p.drawEllipse(QPointF(side * size * 0.45, size * 0.45), size * 0.1, size * 0.12);
    }
    // The body is drawn after both wings so it covers their roots.
    p.setBrush(body);
    p.drawEllipse(QPointF(0, 0), size * 0.08, size * 0.55);
    // The pen is only needed for the antennae. It is scoped by the save/restore around the whole
    // butterfly.
    p.setPen(QPen(body, std::max(1.0, size * 0.03), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath antennae(QPointF(0, -size * 0.5));
    antennae.quadTo(QPointF(-size * 0.1, -size * 0.8), QPointF(-size * 0.25, -size * 0.9));
    antennae.moveTo(0, -size * 0.5);
    antennae.quadTo(QPointF(size * 0.1, -size * 0.8), QPointF(size * 0.25, -size * 0.9));
    p.drawPath(antennae);
    p.restore();
}

void blossom(QPainter& p, QPointF c, double r, double angle, QColor petal, QColor centre, int petals) {
    p.save();
    p.translate(c);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(petal);
    // Petals sit 360 / petals degrees apart. A count of zero or less skips the loop and draws only
    // the centre.
    for (int i = 0; i < petals; ++i) {
        p.save();
        p.rotate(360.0 * i / petals);
        // A petal with a small notch at its tip, as cherry blossoms have.
        QPainterPath path(QPointF(0, 0));
        path.cubicTo(QPointF(-r * 0.55, -r * 0.35), QPointF(-r * 0.5, -r * 0.95), QPointF(-r * 0.12, -r));
        path.lineTo(QPointF(0, -r * 0.86));
        path.lineTo(QPointF(r * 0.12, -r));
        path.cubicTo(QPointF(r * 0.5, -r * 0.95), QPointF(r * 0.55, -r * 0.35), QPointF(0, 0));
        p.drawPath(path);
        p.restore();
    }
    p.setBrush(centre);
    p.drawEllipse(QPointF(0, 0), r * 0.2, r * 0.2);
    p.restore();
}

void daisy(QPainter& p, QPointF c, double r, double angle, QColor petal, QColor centre) {
    p.save();
    p.translate(c);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(petal);
    for (int i = 0; i < 14; ++i) {
        p.save();
        p.rotate(360.0 * i / 14);
        // Each petal spans −r to −0.25r from the centre. The centre disc of radius 0.28r overlaps
        // those inner ends by 0.03r, so no gap shows.
        p.drawEllipse(QRectF(-r * 0.12, -r, r * 0.24, r * 0.75));
        p.restore();
    }
    p.setBrush(centre);
    p.drawEllipse(QPointF(0, 0), r * 0.28, r * 0.28);
    p.restore();
}

QPainterPath leafPath(double length, double width) {
    // The path is centred on the origin with its length along y. width is a control-point offset,
    // so the blade is widest at only 0.675 × width (the curve's x at t = 0.5: 0.375w + 0.3w).
    QPainterPath path(QPointF(0, -length / 2));
    path.cubicTo(QPointF(width, -length / 4), QPointF(width * 0.8, length / 4), QPointF(0, length / 2));
    path.cubicTo(QPointF(-width * 0.8, length / 4), QPointF(-width, -length / 4), QPointF(0, -length / 2));
    return path;
}

void leaf(QPainter& p, QPointF c, double length, double angle, QColor colour, QColor vein) {
    p.save();
    p.translate(c);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // With width 0.38 × length, the visible half-width is about 0.26 of the length.
    p.drawPath(leafPath(length, length * 0.38));
    p.setPen(QPen(vein, std::max(1.0, length * 0.03), Qt::SolidLine, Qt::RoundCap));
    // The midrib runs to 0.62 × length, past the blade tip at 0.5, so it also forms the stalk.
    p.drawLine(QPointF(0, -length * 0.45), QPointF(0, length * 0.62));
    for (int i = 1; i <= 3; ++i) {
        // For i = 1..3 the veins leave the midrib at −0.13, 0.04 and 0.21 of the length and slant
        // 0.12 towards the tip.
        const double y = -length * 0.3 + i * length * 0.17;
        p.drawLine(QPointF(0, y), QPointF(-length * 0.17, y - length * 0.12));
        p.drawLine(QPointF(0, y), QPointF(length * 0.17, y - length * 0.12));
    }
    p.restore();
}

QPainterPath heartPath(QPointF c, double s) {
    // Unlike leafPath, this path uses absolute coordinates around c. The point is at c.y + s and
    // the dip between the lobes at c.y − 0.45s, since y grows downwards.
    QPainterPath h(QPointF(c.x(), c.y() + s));
    h.cubicTo(QPointF(c.x() - s * 1.3, c.y() + s * 0.2), QPointF(c.x() - s * 1.1, c.y() - s * 0.9),
              QPointF(c.x(), c.y() - s * 0.45));
    h.cubicTo(QPointF(c.x() + s * 1.1, c.y() - s * 0.9), QPointF(c.x() + s * 1.3, c.y() + s * 0.2),
              QPointF(c.x(), c.y() + s));
    return h;
}

void heart(QPainter& p, QPointF c, double size, double angle, QColor colour) {
    p.save();
    p.translate(c);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The painter is already moved to c, so the path is built at the origin.
    p.drawPath(heartPath(QPointF(0, 0), size));
    p.restore();
}

QPainterPath starPath(QPointF c, double outer, double inner, int points, double angle) {
    QPainterPath path;
    for (int i = 0; i < 2 * points; ++i) {
        // Vertices are 180 / points degrees apart, alternating outer and inner. The −90 puts the
        // first outer point straight up. For 5 points the outer tips fall at −90°, −18°, 54° and
        // so on.
        const double a = (angle - 90 + 180.0 * i / points) * kPi / 180;
        const double r = i % 2 ? inner : outer;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

void snowflake(QPainter& p, QPointF c, double r, double angle, QColor colour, double width) {
    p.save();
    p.translate(c);
    p.rotate(angle);
    // Only a pen is set. Lines ignore the brush, so the caller's brush does not matter.
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.rotate(60 * i);
        p.drawLine(QPointF(0, 0), QPointF(0, -r));
        // Each of the six arms has a pair of side branches at half the radius and another pair at
        // a quarter.
        p.drawLine(QPointF(0, -r * 0.5), QPointF(-r * 0.25, -r * 0.75));
        p.drawLine(QPointF(0, -r * 0.5), QPointF(r * 0.25, -r * 0.75));
        p.drawLine(QPointF(0, -r * 0.25), QPointF(-r * 0.15, -r * 0.4));
        p.drawLine(QPointF(0, -r * 0.25), QPointF(r * 0.15, -r * 0.4));
        p.restore();
    }
    p.restore();
}

void balloon(QPainter& p, QPointF c, double r, QColor colour, QColor string, double stringLength) {
    p.save();
    p.setPen(QPen(string, std::max(1.0, r * 0.04)));
    p.setBrush(Qt::NoBrush);
    // The string starts at 1.2r below the centre, the bottom of the 1.2r-tall ellipse. It is drawn
    // first so the body and knot cover its end.
    QPainterPath s(QPointF(c.x(), c.y() + r * 1.2));
    s.cubicTo(QPointF(c.x() + r * 0.4, c.y() + r * 1.2 + stringLength * 0.3),
              QPointF(c.x() - r * 0.4, c.y() + r * 1.2 + stringLength * 0.6), QPointF(c.x(), c.y() + r * 1.2 + stringLength));
    p.drawPath(s);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(c.x(), c.y()), r, r * 1.2);
    QPolygonF knot;
    // The knot is a small triangle from 1.12r to 1.32r, overlapping the balloon's bottom.
    knot << QPointF(c.x(), c.y() + r * 1.12) << QPointF(c.x() - r * 0.12, c.y() + r * 1.32)
         << QPointF(c.x() + r * 0.12, c.y() + r * 1.32);
    p.drawPolygon(knot);
    p.setBrush(colour.lighter(135));
    p.drawEllipse(QPointF(c.x() - r * 0.4, c.y() - r * 0.5), r * 0.18, r * 0.3);
    p.restore();
}

void gift(QPainter& p, QRectF box, QColor paper, QColor ribbon) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(paper);
    // The lid is 12% wider than the box, overhanging 6% on each side. It is 25% of the height and
    // overlaps the body, which starts at 20%.
    const QRectF lid(box.left() - box.width() * 0.06, box.top(), box.width() * 1.12, box.height() * 0.25);
    p.drawRect(QRectF(box.left(), box.top() + box.height() * 0.2, box.width(), box.height() * 0.8));
    p.setBrush(paper.darker(115));
    p.drawRect(lid);
    p.setBrush(ribbon);
    // The ribbon runs the full height over the lid. The two bow loops, 0.28 of the width each,
    // meet at the box's centre line above the top.
    p.drawRect(QRectF(box.center().x() - box.width() * 0.08, box.top(), box.width() * 0.16, box.height()));
    const double bw = box.width() * 0.28;
    p.drawEllipse(QRectF(box.center().x() - bw, box.top() - bw * 0.6, bw, bw * 0.6));
    p.drawEllipse(QRectF(box.center().x(), box.top() - bw * 0.6, bw, bw * 0.6));
    p.restore();
}

void rose(QPainter& p, QPointF c, double r, QColor dark, QColor light, double angle) {
    p.save();
    p.translate(c);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    // t = 0 gives the dark colour and t = 1 the light one. Every petal and the bud take their
    // shades from this one scale.
    const auto shade = [&](double t) { return QColor::fromRgb(mix(dark.rgb(), light.rgb(), t)); };
    // Outer petals: broad fans, dark at the base and light at the rim.
    for (int i = 0; i < 5; ++i) {
        p.save();
        // Five outer petals 72° apart. The 10° offset keeps a petal from pointing straight up.
        p.rotate(72.0 * i + 10);
        const double w = r * 0.62;
        QPainterPath petal(QPointF(0, 0));
        petal.cubicTo(QPointF(-w, -r * 0.25), QPointF(-w * 1.15, -r), QPointF(0, -r));
        petal.cubicTo(QPointF(w * 1.15, -r), QPointF(w, -r * 0.25), QPointF(0, 0));
        QLinearGradient g(QPointF(0, 0), QPointF(0, -r));
        g.setColorAt(0, shade(0.0));
        g.setColorAt(0.75, shade(0.55));
        g.setColorAt(1, shade(0.8));
        p.setBrush(g);
        p.drawPath(petal);
        p.restore();
    }
    // Cupped inner petals: crescents whose outer rim catches the light, ring by ring inwards.
    const int rings = 4;
    for (int ring = 0; ring < rings; ++ring) {
        // The rings shrink to 0.72, 0.57, 0.42 and 0.27 of r. Each ring is turned 47° further, so
        // its petals do not line up with the ring outside it.
        const double rr = r * (0.72 - 0.15 * ring);
        const int petals = 4;
        for (int i = 0; i < petals; ++i) {
            const double start = 360.0 * i / petals + ring * 47;
            const double span = 150;
            QPainterPath crescent;
            const QRectF outer(-rr, -rr, 2 * rr, 2 * rr);
            // The inner circle has radius 0.8 × rr and is shifted 0.12 × rr towards the middle of
            // the arc. The minus on sin follows Qt's arc angles, which are counter-clockwise on a
            // y-down image. The crescent is 0.08 × rr thick at its middle and about 0.17 × rr at
            // its ends.
            const QRectF inner(-rr * 0.8 + rr * 0.12 * std::cos(qDegreesToRadians(start + span / 2)),
                               -rr * 0.8 - rr * 0.12 * std::sin(qDegreesToRadians(start + span / 2)), 1.6 * rr, 1.6 * rr);
            crescent.arcMoveTo(outer, start);
            crescent.arcTo(outer, start, span);
            // The arc is traced back along the inner circle with a negative span, so the outline
            // closes into one crescent.
            crescent.arcTo(inner, start + span, -span);
            crescent.closeSubpath();
            QRadialGradient g(QPointF(0, 0), rr);
            g.setColorAt(0.6, shade(0.15 + 0.1 * ring));
            g.setColorAt(1, shade(0.65 + 0.1 * ring));
            p.setBrush(g);
            p.drawPath(crescent);
        }
    }
    // The tight bud in the middle.
    QRadialGradient bud(QPointF(0, 0), r * 0.2);
    bud.setColorAt(0, shade(0.0));
    bud.setColorAt(1, shade(0.45));
    p.setBrush(bud);
    p.drawEllipse(QPointF(0, 0), r * 0.18, r * 0.16);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(shade(0.9), std::max(1.0, r * 0.025), Qt::SolidLine, Qt::RoundCap));
    // drawArc measures angles in sixteenths of a degree, so this is a 200° curl starting at 30°.
    p.drawArc(QRectF(-r * 0.14, -r * 0.12, r * 0.28, r * 0.24), 30 * 16, 200 * 16);
    p.restore();
}

void firework(QPainter& p, Random& rnd, QPointF c, double r, QColor colour) {
    // Solid colours only: the burst is keyed against its background, where a fade into the
    // background would leave dark rays.
    p.save();
    // The ray count is 28 plus rnd.below(16). Each ray then takes two more draws, so how many
    // values a burst uses from rnd depends on that count.
    const int rays = 28 + rnd.below(16);
    const QColor bright = colour.lighter(125);
    for (int i = 0; i < rays; ++i) {
        const double a = 2 * kPi * i / rays + rnd.range(-0.05, 0.05);
        const double len = r * rnd.range(0.7, 1.0);
        // The +0.06 on y tilts every ray slightly downwards on the y-down image, so the burst
        // droops.
        const QPointF dir(std::cos(a), std::sin(a) + 0.06);
        p.setPen(QPen(colour, std::max(1.2, r * 0.012), Qt::SolidLine, Qt::RoundCap));
        // Each stroke runs from 0.3 to 0.82 of the ray's length, leaving the centre open.
        p.drawLine(c + dir * len * 0.3, c + dir * len * 0.82);
        p.setPen(Qt::NoPen);
        p.setBrush(bright);
        for (int k = 0; k < 3; ++k) // sparks thickening towards the tip
            p.drawEllipse(c + dir * len * (0.86 + 0.07 * k), r * (0.012 + 0.008 * k), r * (0.012 + 0.008 * k));
    }
    p.setBrush(bright);
    p.drawEllipse(c, r * 0.04, r * 0.04);
    p.restore();
}

void bat(QPainter& p, QPointF c, double s, double angle, QColor colour) {
    p.save();
    p.translate(c);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // One closed outline draws both wings, mirrored about x = 0. The trailing edge makes three
    // scallops on each side, and the body and ears are filled over it.
    QPainterPath w(QPointF(0, -s * 0.15));
    w.quadTo(QPointF(s * 0.5, -s * 0.5), QPointF(s, -s * 0.25));
    w.quadTo(QPointF(s * 0.8, 0), QPointF(s * 0.75, s * 0.15));
    w.quadTo(QPointF(s * 0.6, s * 0.02), QPointF(s * 0.45, s * 0.2));
    w.quadTo(QPointF(s * 0.3, s * 0.05), QPointF(s * 0.15, s * 0.25));
    w.lineTo(0, s * 0.1);
    w.lineTo(-s * 0.15, s * 0.25);
    w.quadTo(QPointF(-s * 0.3, s * 0.05), QPointF(-s * 0.45, s * 0.2));
    w.quadTo(QPointF(-s * 0.6, s * 0.02), QPointF(-s * 0.75, s * 0.15));
    w.quadTo(QPointF(-s * 0.8, 0), QPointF(-s, -s * 0.25));
    w.quadTo(QPointF(-s * 0.5, -s * 0.5), QPointF(0, -s * 0.15));
    p.drawPath(w);
    p.drawEllipse(QPointF(0, -s * 0.05), s * 0.12, s * 0.18);
    QPolygonF ears;
    ears << QPointF(-s * 0.1, -s * 0.15) << QPointF(-s * 0.08, -s * 0.32) << QPointF(0, -s * 0.2)
         << QPointF(s * 0.08, -s * 0.32) << QPointF(s * 0.1, -s * 0.15);
    p.drawPolygon(ears);
    p.restore();
}

void cobweb(QPainter& p, QPointF corner, double size, double startAngle, QColor colour) {
    p.save();
    p.setPen(QPen(colour, 2));
    p.setBrush(Qt::NoBrush);
    const int spokes = 7;
    std::vector<double> angles;
    for (int i = 0; i < spokes; ++i) {
        // Seven spokes cover a quarter turn from startAngle (degrees) in six 15° steps. Angles are
        // stored in radians for the rings.
        angles.push_back((startAngle + 90.0 * i / (spokes - 1)) * kPi / 180);
        p.drawLine(corner, corner + QPointF(std::cos(angles.back()), std::sin(angles.back())) * size);
    }
    for (int ring = 1; ring <= 6; ++ring) {
        // Rings sit at ring / 6.5 of size, so the outermost (6 / 6.5) stops short of the spoke
        // ends.
        const double rr = size * ring / 6.5;
        QPainterPath path;
        for (int i = 0; i < spokes; ++i) {
            const QPointF pt = corner + QPointF(std::cos(angles[std::size_t(i)]), std::sin(angles[std::size_t(i)])) * rr;
            if (i == 0) {
                path.moveTo(pt);
            } else {
                const double mid = (angles[std::size_t(i)] + angles[std::size_t(i - 1)]) / 2;
                // The control point at 0.85 of the ring radius on the middle angle makes each
                // strand sag towards the corner.
                path.quadTo(corner + QPointF(std::cos(mid), std::sin(mid)) * rr * 0.85, pt);
            }
        }
        p.drawPath(path);
    }
    p.restore();
}

void bauble(QPainter& p, QPointF c, double r, QColor colour, QColor shine, QColor cap, double hang) {
    p.save();
    p.setPen(QPen(cap, std::max(1.0, r * 0.05)));
    p.drawLine(QPointF(c.x(), c.y() - r - hang), QPointF(c.x(), c.y() - r));
    p.setPen(Qt::NoPen);
    p.setBrush(cap);
    p.drawRect(QRectF(c.x() - r * 0.22, c.y() - r * 1.12, r * 0.44, r * 0.22));
    // The gradient is centred up and to the left for the highlight. Its radius of 1.3r is shorter
    // than the ball's far rim (about 1.49r away), so the far edge stays at the darkest stop.
    QRadialGradient g(QPointF(c.x() - r * 0.35, c.y() - r * 0.35), r * 1.3);
    g.setColorAt(0, shine);
    g.setColorAt(0.35, colour);
    g.setColorAt(1, colour.darker(140));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.restore();
}

void weddingRing(QPainter& p, QPointF c, double r, QColor metal, QColor shine) {
    p.save();
    // The shine stops at 0, 0.5 and 1 give two highlights on opposite sides of the ring, starting
    // from 30°.
    QConicalGradient g(c, 30);
    g.setColorAt(0, shine);
    g.setColorAt(0.25, metal);
    g.setColorAt(0.5, shine);
    g.setColorAt(0.75, metal.darker(120));
    g.setColorAt(1, shine);
    p.setPen(QPen(QBrush(g), r * 0.22));
    p.setBrush(Qt::NoBrush);
    // The ring is a thick stroke 0.22r wide around a slightly flattened ellipse, with no fill.
    p.drawEllipse(c, r, r * 0.92);
    p.restore();
}

void scrollCurl(QPainter& p, QPointF c, double r, double angle, bool mirror, QColor colour, double width) {
    p.save();
    p.translate(c);
    p.rotate(angle);
    // The mirror is applied after the rotation, so it flips the curl within its rotated frame.
    if (mirror)
        p.scale(-1, 1);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    const int steps = 80;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        // The spiral makes 1.3 turns (2.6π) while its radius shrinks from r to 0.2r.
        const double a = t * 2.6 * kPi;
        const double rr = r * (1 - 0.8 * t);
        // Shifting x by −r puts the spiral's first point (rr = r, angle 0) exactly at c.
        const QPointF pt(rr * std::cos(a) - r, rr * std::sin(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    p.drawPath(path);
    p.restore();
}

void crack(QPainter& p, Random& rnd, QPointF start, double angle, double length, double width, QColor colour, int depth,
           double wobble) {
    QPointF pt = start;
    double remaining = length;
    p.setBrush(Qt::NoBrush);
    // Each step is 6 to 18 pixels, so the last step can overrun length by up to 18. A length of
    // zero or less draws nothing.
    while (remaining > 0) {
        const double step = rnd.range(6, 18);
        angle += rnd.range(-wobble, wobble);
        const QPointF next = pt + QPointF(std::cos(angle), std::sin(angle)) * step;
        // Width tapers with the share of length left, never below 0.6. For example, width 4 with
        // 30 of 120 left gives 1.0.
        const double w = std::max(0.6, width * remaining / length);
        p.setPen(QPen(colour, w, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(pt, next);
        // Each step has a 5% chance of a side branch while depth remains. A branch gets half the
        // remaining length, 0.7 of the width and one less depth, which bounds the recursion. The
        // pen and brush set here are left on the caller's painter.
        if (depth > 0 && rnd.uniform() < 0.05)
            crack(p, rnd, next, angle + (rnd.uniform() < 0.5 ? -1 : 1) * rnd.range(0.4, 1.1), remaining * 0.5, w * 0.7,
                  colour, depth - 1, wobble);
        pt = next;
        remaining -= step;
    }
}

void confetti(QPainter& p, Random& rnd, QRectF rect, int count, const std::vector<QColor>& palette, double size) {
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // Each piece uses the same fixed sequence of draws: position, colour, rotation, size, then
        // shape.
        const QPointF c(rect.left() + rnd.uniform() * rect.width(), rect.top() + rnd.uniform() * rect.height());
        p.setBrush(rnd.pick(palette));
        p.save();
        p.translate(c);
        p.rotate(rnd.range(0, 360));
        const double s = size * rnd.range(0.6, 1.3);
        if (rnd.uniform() < 0.5)
            p.drawRect(QRectF(-s, -s * 0.45, 2 * s, s * 0.9));
        else
            p.drawEllipse(QPointF(0, 0), s * 0.6, s * 0.6);
        p.restore();
    }
    p.restore();
}

std::vector<QPointF> borderPoints(Random& rnd, int count, double depth) {
    std::vector<QPointF> points;
    const double perimeter = 2.0 * (kWidth + kHeight);
    for (int i = 0; i < count; ++i) {
        // The perimeter is cut into count equal slices, with one point in the middle 80% of each.
        // This spaces the points evenly and never leaves two at a slice boundary.
        double t = (i + rnd.range(0.1, 0.9)) / count * perimeter;
        const double d = rnd.range(0, depth);
        // The walk goes clockwise from the top-left corner: top edge, right edge downwards, bottom
        // edge leftwards, then left edge upwards. Each point is moved inwards by d, up to depth.
        // For example, t = kWidth + 50 gives (kWidth − d, 50).
        if (t < kWidth)
            points.emplace_back(t, d);
        else if ((t -= kWidth) < kHeight)
            points.emplace_back(kWidth - d, t);
        else if ((t -= kHeight) < kWidth)
            points.emplace_back(kWidth - t, kHeight - d);
        else
            points.emplace_back(d, kHeight - (t - kWidth));
    }
    return points;
}

} // namespace overlays
