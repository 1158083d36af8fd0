// Decorations for the transparent-overlay effects: motifs drawn on a background that lies inside
// the colour range the effect makes transparent, in colours outside that range. Motifs sit where
// the effect places the picture: hugging the bottom edge, anchored at the top left, or all over.
#include "overlay_kit.h"
#include "pictures.h"

namespace overlays {
namespace {

// The colour range an effect keys out, and a background colour inside it.
struct Key {
    // Inclusive per-channel bounds in red, green, blue order; a colour lies in the range only when
    // each of its three channels falls between its lo and hi. Every key below puts its background
    // inside its own range, so background pixels are what the effect removes.
    int lo[3];
    int hi[3];
    QColor background;

    // Alpha plays no part in the test, so a half-transparent colour is judged by its RGB alone.
    bool inside(QColor c) const {
        const int v[3] = {c.red(), c.green(), c.blue()};
        for (int i = 0; i < 3; ++i)
            if (v[i] < lo[i] || v[i] > hi[i])
                return false;
        return true;
    }
    // c itself when it lies outside the range, else the nearest sure step out of it.
    QColor operator()(QColor c) const {
        // Colours already outside the range pass through untouched, so most vivid colours reach
        // the picture exactly as written.
        if (!inside(c))
            return c;
        // Scales all three channels by one factor so the hue stays, and picks the factor that puts
        // the smallest channel at lo[0] - 24. One channel below the floor is enough to leave the
        // range. For example, kWhite204 with (246, 244, 236) gives m = 236 and f = 180 / 236 ≈
        // 0.76, so the result is about (188, 186, 180). The max(1, m) guard only avoids dividing
        // by zero. The same lo[0] stands for every channel, which the shown light keys allow
        // because their three floors are equal.
        if (hi[0] == 255 && hi[1] == 255 && hi[2] == 255) { // a light range: darken below its floor
            const int m = std::min({c.red(), c.green(), c.blue()});
            const double f = double(lo[0] - 24) / std::max(1, m);
            return QColor(to8(c.red() * f), to8(c.green() * f), to8(c.blue() * f), c.alpha());
        }
        // For a range that starts at black, raising red alone clears it. kBlack34 turns (20, 20,
        // 20) into (74, 20, 20). kTeal also starts at zero and lands here, where red becomes 203,
        // just above its ceiling of 163.
        if (lo[0] == 0 && lo[1] == 0 && lo[2] == 0) // a dark range: lift red above its ceiling
            return QColor(std::min(255, hi[0] + 40), c.green(), c.blue(), c.alpha());
        // Left for a range with neither end at an extreme; with kGrey a colour inside 186..196
        // drops to about 130..137, well below the floor.
        return QColor(to8(c.red() * 0.7), to8(c.green() * 0.7), to8(c.blue() * 0.7), c.alpha());
    }
};

// kWhite192 removes any colour whose channels are all 192 or more, so pale tints such as (240,
// 240, 200) are pushed darker by the key.
const Key kWhite192{{192, 192, 192}, {255, 255, 255}, QColor(255, 255, 255)};
const Key kWhite238{{238, 238, 238}, {255, 255, 255}, QColor(255, 255, 255)};
const Key kWhite204{{204, 204, 204}, {255, 255, 255}, QColor(255, 255, 255)};
const Key kBlack34{{0, 0, 0}, {34, 34, 34}, QColor(0, 0, 0)};
const Key kBlack17{{0, 0, 0}, {17, 17, 17}, QColor(0, 0, 0)};
// The one band-limited key: only greys near 191 are removed, so both light and dark motifs can be
// used on it.
const Key kGrey{{186, 186, 186}, {196, 196, 196}, QColor(191, 191, 191)};
// Its background (24, 40, 40) sits inside a range that reaches up to (163, 189, 187), so dull and
// dark colours need red, green or blue above those ceilings to survive.
const Key kTeal{{0, 0, 0}, {163, 189, 187}, QColor(24, 40, 40)};

// Motifs are drawn antialiased on a clear canvas, then laid on the background with hard edges:
// the effect keys the background out by colour, so a soft edge blended into the background
// would stay behind as a dark or pale fringe. Pixels at least three-eighths covered keep their
// own colour; the rest become background.
void start(const Key&, QPainter& p, QImage& image) {
    // The canvas is replaced, so each picture starts from what clearCanvas returns, and the
    // painter is opened on it; the same painter stays active until keyed ends it.
    image = clearCanvas();
    begin(p, image);
}

// Must be the last call on a picture's painter, because it ends the painter before reading the
// pixels back.
QImage keyed(QPainter& p, const QImage& drawn, const Key& key) {
    p.end();
    // Converting to non-premultiplied ARGB32 means the RGB kept below is the motif's own colour,
    // not one darkened by partial coverage.
    const QImage straight = drawn.convertToFormat(QImage::Format_ARGB32);
    // The result has no alpha channel: every pixel is either a motif colour or the key's
    // background.
    QImage out(kWidth, kHeight, QImage::Format_RGB32);
    const QRgb background = key.background.rgb();
    for (int y = 0; y < kHeight; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        // The threshold 96 out of 255 is the three-eighths cut: a pixel at alpha 100 keeps its
        // colour at full opacity, while one at alpha 90 becomes background.
        for (int x = 0; x < kWidth; ++x)
            row[x] = qAlpha(in[x]) >= 96 ? (in[x] | 0xFF000000u) : background;
    }
    return out;
}

// Takes the list by value and returns it, so callers can pass a brace list of raw colours and get
// back a version whose every entry lies outside the key's range.
std::vector<QColor> fitted(const Key& key, std::vector<QColor> colours) {
    for (QColor& c : colours)
        c = key(c);
    return colours;
}

// A bent branch from `from` to `to`, its twigs ending in the returned points.
std::vector<QPointF> branch(QPainter& p, Random& r, QPointF from, QPointF to, double width, QColor bark) {
    // Collects the end of each twig and then the branch end, so the caller gets eight points at
    // which to hang blossoms or leaves.
    std::vector<QPointF> tips;
    QPainterPath path(from);
    // The control point is the midpoint pushed up to 60 px in each direction, which bends every
    // branch differently.
    const QPointF mid = (from + to) / 2 + QPointF(r.range(-60, 60), r.range(-60, 60));
    path.quadTo(mid, to);
    // Without clearing the brush, drawing the open curve would fill the area between the curve and
    // its chord.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(bark, width, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
    // Seven twigs sit at t = 1/8 to 7/8 by length; odd and even i send them to opposite sides of
    // the branch.
    for (int i = 1; i <= 7; ++i) {
        const double t = i / 8.0;
        const QPointF at = path.pointAtPercent(t);
        // angleAtPercent measures degrees anticlockwise with y up, so it is negated for the y-down
        // canvas before converting; the twig then leaves 0.5 to 1.1 radians off the branch
        // direction.
        const double a = qDegreesToRadians(-path.angleAtPercent(t)) + (i % 2 ? 1 : -1) * r.range(0.5, 1.1);
        // Twigs shorten toward the branch end: the factor 1.2 - t is 1.075 at t = 1/8 but only
        // 0.325 at t = 7/8.
        const QPointF end = at + QPointF(std::cos(a), std::sin(a)) * r.range(50, 120) * (1.2 - t);
        // Twigs thin the same way: with width 22, the first twig is 22 × 0.4 × 0.975 ≈ 8.6 px, and
        // the last one falls to 1.98 and is held at the 2 px floor.
        p.setPen(QPen(bark, std::max(2.0, width * 0.4 * (1.1 - t)), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at, end);
        tips.push_back(end);
    }
    tips.push_back(to);
    return tips;
}

void sakuraBranch(QPainter& p, Random& r, const Key& key, QPointF from, QPointF to, double width) {
    // Each colour is run through the key once, up front, so the blossoms never pick up a keyed-out
    // colour.
    const QColor bark = key(QColor(96, 60, 46)), petal = key(QColor(244, 150, 178)), deep = key(QColor(236, 112, 150)),
                 centre = key(QColor(190, 40, 90));
    // Eight tips with three blossoms each give 24 blossoms per branch; k = 0 and 2 use the deeper
    // pink and k = 1 the paler one.
    for (const QPointF& tip : branch(p, r, from, to, width, bark)) {
        for (int k = 0; k < 3; ++k)
            blossom(p, tip + QPointF(r.range(-30, 30), r.range(-30, 30)), r.range(14, 28), r.range(0, 72),
                    k % 2 ? petal : deep, centre);
    }
}

void fallingPetals(QPainter& p, Random& r, const Key& key, int count, QRectF area) {
    // Petals are filled shapes with no outline.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        p.setBrush(key(QColor(240, 140, 170)));
        // save and restore around each translate and rotate keep the transforms from piling up
        // from one petal to the next.
        p.save();
        p.translate(area.left() + r.uniform() * area.width(), area.top() + r.uniform() * area.height());
        p.rotate(r.range(0, 360));
        // Each ellipse is drawn at the origin, after the move and turn, so it lands at a random
        // spot and angle with its own random radii.
        p.drawEllipse(QPointF(0, 0), r.range(5, 10), r.range(3, 6));
        p.restore();
    }
}

// A string of triangular flags sagging from a to b.
void bunting(QPainter& p, QPointF a, QPointF b, double sag, const std::vector<QColor>& colours, QColor cord, int flags) {
    // The control point sits sag pixels below the chord's midpoint, so a positive sag makes the
    // cord droop.
    QPainterPath line(a);
    line.quadTo((a + b) / 2 + QPointF(0, sag), b);
    p.setPen(QPen(cord, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    // Flags are drawn after the cord so they cover it, and with no outline.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < flags; ++i) {
        // Each flag takes 10% to 90% of its own share of the cord's length, which leaves a gap
        // between flags; with 14 flags the first runs from about t = 0.007 to 0.064.
        const double t0 = (i + 0.1) / flags, t1 = (i + 0.9) / flags;
        const QPointF p0 = line.pointAtPercent(t0), p1 = line.pointAtPercent(t1);
        // The point hangs below the middle of the flag's top edge by 1.1 times that edge's length,
        // so flags stretch along a steep stretch of cord.
        const QPointF tip = (p0 + p1) / 2 + QPointF(0, std::hypot(p1.x() - p0.x(), p1.y() - p0.y()) * 1.1);
        // Colours repeat in order, and the list must not be empty because its size is the divisor.
        p.setBrush(colours[std::size_t(i) % colours.size()]);
        p.drawPolygon(QPolygonF({p0, p1, tip}));
    }
}

// ---- the pictures ---------------------------------------------------------------------------

QImage dots() {
    // Each picture below follows the same order: choose a key, start, draw with colours passed
    // through that key, then return keyed.
    const Key& key = kWhite192;
    QImage image;
    QPainter p;
    start(key, p, image);
    // Each picture builds its own Random from its own fixed number, so the random calls in one
    // picture do not depend on any other.
    Random r(301);
    const auto colours = fitted(key, {QColor(230, 40, 70), QColor(40, 120, 230), QColor(250, 180, 0), QColor(40, 170, 80),
                                      QColor(160, 60, 200), QColor(255, 110, 40), QColor(0, 170, 190)});
    // 240 dots with radii from 6 to 30 are scattered over the whole canvas.
    for (int i = 0; i < 240; ++i) {
        const double s = r.range(6, 30);
        p.setBrush(r.pick(colours));
        p.drawEllipse(QPointF(r.range(0, kWidth), r.range(0, kHeight)), s, s);
    }
    return keyed(p, image, key);
}

QImage scary() {
    const Key& key = kWhite238;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(302);
    // Most colours in this picture already fall outside kWhite238; the moon's green 214 and blue
    // 120 are below 238, so the key passes it through unchanged.
    p.setBrush(key(QColor(236, 214, 120))); // the moon, top right
    p.drawEllipse(QPointF(kWidth * 0.84, kHeight * 0.2), 90, 90);
    cobweb(p, QPointF(0, 0), 300, 0, key(QColor(80, 80, 90)));
    cobweb(p, QPointF(kWidth, kHeight), 260, 180, key(QColor(80, 80, 90)));
    for (int i = 0; i < 11; ++i)
        bat(p, QPointF(r.range(kWidth * 0.35, kWidth * 0.98), r.range(40, kHeight * 0.55)), r.range(30, 80), r.range(-20, 20),
            key(QColor(36, 24, 44)));
    // Dark drips from the top edge.
    p.setBrush(key(QColor(110, 0, 12)));
    // Drips start at x = 320 and stop before 70% of the width, with a random gap of 20 to 70 px
    // between them.
    for (double x = 320; x < kWidth * 0.7; x += r.range(20, 70)) {
        const double len = r.range(30, 190), w = r.range(6, 16);
        // Each drip is a band 2w wide at the top edge that narrows to 0.8w at its length, with a
        // rounded end reaching 1.6w further down.
        QPainterPath drip(QPointF(x - w, 0));
        drip.lineTo(x - w * 0.4, len);
        drip.quadTo(QPointF(x, len + w * 1.6), QPointF(x + w * 0.4, len));
        drip.lineTo(x + w, 0);
        p.drawPath(drip);
    }
    // The bar starts at x = 300, 20 px left of the first drip, so the drip tops join into one run
    // along the edge.
    p.drawRect(QRectF(300, 0, kWidth * 0.7 - 260, 10));
    // Dead grass and a crooked fence along the bottom.
    p.setBrush(key(QColor(40, 34, 30)));
    // Pickets are 24 px wide and spaced 40 to 60 px apart, so gaps of at least 16 px stay between
    // them. Each picket has a random-height shoulder on both sides and a higher peak in the
    // middle.
    for (double x = 0; x < kWidth; x += r.range(40, 60)) {
        QPolygonF picket({QPointF(x, kHeight), QPointF(x, kHeight - r.range(80, 130)), QPointF(x + 12, kHeight - r.range(120, 150)),
                          QPointF(x + 24, kHeight - r.range(80, 130)), QPointF(x + 24, kHeight)});
        p.drawPolygon(picket);
    }
    // The rail is drawn after the pickets, 90 px above the bottom edge, so it runs across the
    // front of them.
    p.drawRect(QRectF(0, kHeight - 90, kWidth, 10));
    return keyed(p, image, key);
}

QImage sakuraOne() {
    const Key& key = kWhite192;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(303);
    // Both branches start 20 px outside the canvas, so the thick end and its round cap are cut off
    // by the edge.
    sakuraBranch(p, r, key, QPointF(-20, 40), QPointF(kWidth * 0.45, kHeight * 0.2), 22);
    sakuraBranch(p, r, key, QPointF(kWidth + 20, 10), QPointF(kWidth * 0.62, kHeight * 0.3), 18);
    // Petals fall only in the lower 70%, under the branches.
    fallingPetals(p, r, key, 70, QRectF(0, kHeight * 0.3, kWidth, kHeight * 0.7));
    return keyed(p, image, key);
}

QImage sakuraTwo() {
    const Key& key = kTeal;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(304);
    const QColor bark = key(QColor(180, 110, 80)), petal = key(QColor(255, 176, 204)), light = key(QColor(255, 214, 228)),
                 centre = key(QColor(240, 70, 120)), green = key(QColor(140, 214, 120));
    // Two branches: one rises from off the bottom-left, the other hangs from off the top-right.
    for (const auto& [from, to] : {std::pair{QPointF(-20, kHeight * 0.9), QPointF(kWidth * 0.3, kHeight * 0.45)},
                                   std::pair{QPointF(kWidth + 20, kHeight * 0.1), QPointF(kWidth * 0.7, kHeight * 0.4)}}) {
        for (const QPointF& tip : branch(p, r, from, to, 20, bark)) {
            // One leaf at each tip, drawn before the blossoms so the blossoms lie on top of it.
            leaf(p, tip + QPointF(r.range(-20, 20), r.range(-20, 20)), r.range(30, 50), r.range(0, 360), green, green.darker(130));
            for (int k = 0; k < 3; ++k)
                blossom(p, tip + QPointF(r.range(-34, 34), r.range(-34, 34)), r.range(16, 30), r.range(0, 72), k % 2 ? petal : light, centre);
        }
    }
    return keyed(p, image, key);
}

QImage butterflies() {
    const Key& key = kWhite192;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(305);
    const auto wings = fitted(key, {QColor(255, 140, 0), QColor(60, 120, 230), QColor(230, 50, 100), QColor(130, 70, 200),
                                    QColor(250, 200, 0)});
    // Mostly in the top-left part, which stays in view however wide the photo.
    for (int i = 0; i < 24; ++i) {
        // Raising a uniform value to a power above 1 crowds the results toward 0; for x, 0.5^1.5 ≈
        // 0.35, so butterflies gather on the left. The weaker 1.2 for y spreads them further down,
        // still within 40 px of both edges.
        const double x = 40 + std::pow(r.uniform(), 1.5) * kWidth * 0.85, y = 40 + std::pow(r.uniform(), 1.2) * (kHeight - 80);
        const QColor w = r.pick(wings);
        // The wing edge is darkened first and then keyed, so a dark edge cannot fall back inside
        // the range.
        butterfly(p, QPointF(x, y), r.range(30, 80), r.range(-35, 35), w, key(w.darker(180)), key(QColor(50, 36, 30)));
    }
    return keyed(p, image, key);
}

void autumnLeaf(QPainter& p, Random& r, const Key& key, QPointF at, double size) {
    // Built once and shared by every call; each call picks one colour from it at random.
    static const std::vector<QColor> autumn = {QColor(230, 120, 30), QColor(200, 50, 30), QColor(235, 185, 40),
                                               QColor(150, 90, 40), QColor(120, 160, 40)};
    const QColor c = key(r.pick(autumn));
    leaf(p, at, size, r.range(0, 360), c, key(c.darker(140)));
}

QImage leafsOne() {
    const Key& key = kWhite192;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(306);
    // 46 leaves of 40 to 90 px anywhere on the canvas, drawn in turn so later ones overlap earlier
    // ones.
    for (int i = 0; i < 46; ++i)
        autumnLeaf(p, r, key, QPointF(r.range(0, kWidth), r.range(0, kHeight)), r.range(40, 90));
    return keyed(p, image, key);
}

QImage leafsTwo() {
    const Key& key = kWhite192;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(307);
    const QColor stem = key(QColor(80, 110, 40));
    const std::vector<QColor> greens = fitted(key, {QColor(60, 150, 50), QColor(100, 180, 60), QColor(40, 120, 60)});
    // A vine out of the top-left corner, along the top and down the left side.
    for (const auto& [to, w] : {std::pair{QPointF(kWidth * 0.6, 60), 12.0}, std::pair{QPointF(50, kHeight * 0.85), 12.0},
                                std::pair{QPointF(kWidth * 0.35, kHeight * 0.35), 9.0}}) {
        QPainterPath vine(QPointF(0, 0));
        // Both control points come from the end point plus 40 px down, so each vine bows down and
        // out of the corner whatever its target.
        vine.cubicTo(QPointF(to.x() * 0.3, to.y() * 0.6 + 40), QPointF(to.x() * 0.6, to.y() * 0.3 + 40), to);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(stem, w, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(vine);
        p.setPen(Qt::NoPen);
        // Thirteen leaves per vine at t = 1/14 to 13/14, alternating 60 degrees to either side of
        // the vine's direction.
        for (int k = 1; k < 14; ++k) {
            const double t = k / 14.0;
            const QPointF at = vine.pointAtPercent(t);
            const double a = -vine.angleAtPercent(t) + (k % 2 ? 60 : -60);
            // The tangent angle is negated for the y-down canvas, as in branch, before placing the
            // leaf 30 px off the vine.
            const QPointF c = at + QPointF(std::cos(qDegreesToRadians(a)), std::sin(qDegreesToRadians(a))) * 30;
            const QColor g = r.pick(greens);
            // Leaf size shrinks along the vine by the factor 1.2 - 0.6t, from about 1.16 at the
            // first leaf to 0.64 at the last. Each leaf is turned 90 degrees from its offset
            // direction.
            leaf(p, c, r.range(50, 80) * (1.2 - t * 0.6), a + 90, g, key(g.darker(150)));
        }
    }
    return keyed(p, image, key);
}

QImage leafsThree() {
    const Key& key = kWhite192;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(308);
    // Each pass lays one leaf in the top 90 px and one in the bottom 90 px at nearly the same x,
    // 80 leaves in all. x runs 20 px past each side so some leaves are cut by the edges.
    for (int i = 0; i < 40; ++i) {
        const double x = r.range(-20, kWidth + 20);
        autumnLeaf(p, r, key, QPointF(x, r.range(0, 90)), r.range(50, 100));
        autumnLeaf(p, r, key, QPointF(x + r.range(-30, 30), kHeight - r.range(0, 90)), r.range(50, 100));
    }
    return keyed(p, image, key);
}

QImage childOne() {
    const Key& key = kWhite238;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(309);
    p.setBrush(key(QColor(255, 200, 40))); // the sun and its rays, top right
    // The sun sits 110 px in from the top and right edges.
    p.drawEllipse(QPointF(kWidth - 110, 110), 70, 70);
    p.setPen(QPen(key(QColor(255, 170, 20)), 10, Qt::SolidLine, Qt::RoundCap));
    // Twelve rays, 30 degrees apart, run from 88 to 125 px out, leaving a gap of 18 px beyond the
    // sun's 70 px radius.
    for (int i = 0; i < 12; ++i) {
        const double a = i * kPi / 6;
        p.drawLine(QPointF(kWidth - 110, 110) + QPointF(std::cos(a), std::sin(a)) * 88,
                   QPointF(kWidth - 110, 110) + QPointF(std::cos(a), std::sin(a)) * 125);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(key(QColor(170, 214, 245))); // clouds
    // Each cloud is five ellipses 42 px apart; the odd ones sit 18 px lower, which gives a lumpy
    // outline.
    for (const QPointF c : {QPointF(200, 90), QPointF(620, 70)})
        for (int k = 0; k < 5; ++k)
            p.drawEllipse(c + QPointF((k - 2) * 42, (k % 2) * 18), 50, 38);
    const auto colours = fitted(key, {QColor(240, 60, 70), QColor(60, 140, 240), QColor(250, 200, 30), QColor(60, 190, 90)});
    // Five balloons on the left, 55 px apart, with every other one 40 px lower. The index wraps at
    // 4 because the list here has exactly four colours.
    for (int i = 0; i < 5; ++i)
        balloon(p, QPointF(60 + i * 55, kHeight - 330 + (i % 2) * 40), 44, colours[std::size_t(i) % 4], key(QColor(120, 120, 120)), 180);
    // A kite with its tail.
    const QPointF kite(kWidth - 260, kHeight - 360);
    p.setBrush(key(QColor(230, 60, 140)));
    // A diamond 100 px wide whose lower point is 100 px below its centre, longer than the 70 px
    // upper point.
    p.drawPolygon(QPolygonF({kite + QPointF(0, -70), kite + QPointF(50, 0), kite + QPointF(0, 100), kite + QPointF(-50, 0)}));
    p.setPen(QPen(key(QColor(90, 90, 90)), 3));
    p.setBrush(Qt::NoBrush);
    QPainterPath tail(kite + QPointF(0, 100));
    tail.cubicTo(kite + QPointF(60, 180), kite + QPointF(-40, 240), kite + QPointF(30, 320));
    p.drawPath(tail);
    p.setPen(Qt::NoPen);
    // Four stars sit at 20%, 40%, 60% and 80% along the tail, using colours 1, 2, 3 and 0 in that
    // order.
    for (int k = 1; k <= 4; ++k) {
        p.setBrush(colours[std::size_t(k) % 4]);
        p.drawPath(starPath(tail.pointAtPercent(k / 5.0), 14, 6, 5, k * 20));
    }
    return keyed(p, image, key);
}

QImage childTwo() {
    const Key& key = kWhite192;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(310);
    const auto colours = fitted(key, {QColor(240, 60, 70), QColor(255, 150, 30), QColor(250, 210, 20), QColor(60, 190, 90),
                                      QColor(50, 130, 240), QColor(150, 70, 210)});
    // Crayon waves along the top and bottom edges.
    for (int band = 0; band < 6; ++band) {
        // Each band is drawn twice, mirrored between the top and bottom edges; band 5 sits 88 px
        // in from either edge.
        for (const double y0 : {18.0 + band * 14, kHeight - 18.0 - band * 14}) {
            QPainterPath wave(QPointF(0, y0));
            for (int x = 0; x <= kWidth; x += 10)
                wave.lineTo(x, y0 + 7 * std::sin(x / 40.0 + band));
            p.setBrush(Qt::NoBrush);
            // colours[band] indexes directly, so the list needs at least six entries, which it
            // has.
            p.setPen(QPen(colours[std::size_t(band)], 8, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(wave);
        }
    }
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 26; ++i) {
        // Shapes go in a band 110 to 200 px in from the top or the bottom, just clear of the
        // waves, whose innermost line reaches about 99 px with its pen width.
        const QPointF c(r.range(20, kWidth - 20), r.uniform() < 0.5 ? r.range(110, 200) : r.range(kHeight - 200, kHeight - 110));
        p.setBrush(r.pick(colours));
        // Odd i draws a star and even i a heart, so there are 13 of each.
        if (i % 2)
            p.drawPath(starPath(c, r.range(12, 24), r.range(5, 9), 5, r.range(0, 70)));
        else
            p.drawPath(heartPath(c, r.range(10, 18)));
    }
    return keyed(p, image, key);
}

QImage letterOne() {
    const Key& key = kBlack34;
    QImage image;
    QPainter p;
    start(key, p, image);
    // The air-mail border: slanted red and blue bars with white between.
    const double band = 34;
    const QColor red = key(QColor(200, 30, 40)), blue = key(QColor(30, 60, 170)), white = key(QColor(246, 244, 236));
    QPainterPath ring;
    // With QPainterPath's default odd-even fill, the inner rectangle cuts a hole out of the outer
    // one, so the clip is a frame 34 px wide.
    ring.addRect(QRectF(0, 0, kWidth, kHeight));
    ring.addRect(QRectF(band, band, kWidth - 2 * band, kHeight - 2 * band));
    p.setClipPath(ring);
    p.fillRect(image.rect(), white);
    // Bars are 22 px wide every 40 px, leaving 18 px of white between them. Each bar slants left
    // by kHeight across kHeight of height, which is why i starts far below zero. For negative odd
    // i, i % 2 is -1 and still true, so red and blue alternate across zero too.
    for (int i = -40; i < 80; ++i) {
        const double x = i * 40.0;
        p.setBrush(i % 2 ? red : blue);
        p.drawPolygon(QPolygonF({QPointF(x, 0), QPointF(x + 22, 0), QPointF(x + 22 - kHeight, kHeight), QPointF(x - kHeight, kHeight)}));
    }
    // Clipping is switched off so the stamp and postmark, which lie inside the frame, are not cut
    // away.
    p.setClipping(false);
    // A stamp with a perforated edge, top right, and its postmark.
    const QRectF stamp(kWidth - 230, 70, 150, 180);
    p.setBrush(key(QColor(240, 232, 204)));
    p.drawRect(stamp);
    // Perforations are painted in the background colour, so the stamp's edge shows through as
    // holes once keyed.
    p.setBrush(key.background);
    for (double x = stamp.left(); x <= stamp.right(); x += 12) {
        p.drawEllipse(QPointF(x, stamp.top()), 4, 4);
        p.drawEllipse(QPointF(x, stamp.bottom()), 4, 4);
    }
    for (double y = stamp.top(); y <= stamp.bottom(); y += 12) {
        p.drawEllipse(QPointF(stamp.left(), y), 4, 4);
        p.drawEllipse(QPointF(stamp.right(), y), 4, 4);
    }
    const QRectF inner = stamp.adjusted(16, 16, -16, -16);
    p.setBrush(key(QColor(110, 170, 220)));
    p.drawRect(inner);
    p.setBrush(key(QColor(60, 120, 70)));
    p.drawPolygon(QPolygonF({inner.bottomLeft(), inner.bottomLeft() + QPointF(45, -70), inner.bottomLeft() + QPointF(80, -40),
                             inner.bottomLeft() + QPointF(100, -85), inner.bottomRight()}));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(key(QColor(70, 70, 90)), 4));
    // The postmark circle is centred 30 px left of the stamp with radius 62, so it overlaps the
    // stamp's left edge.
    p.drawEllipse(QPointF(stamp.left() - 30, stamp.center().y()), 62, 62);
    // Four wavy cancel lines, 24 px apart, run 200 px left from 190 px short of the stamp, each
    // swinging 6 px.
    for (int k = 0; k < 4; ++k) {
        QPainterPath wave(QPointF(stamp.left() - 190, stamp.center().y() - 36 + k * 24));
        for (int x = 0; x <= 200; x += 8)
            wave.lineTo(stamp.left() - 190 + x, stamp.center().y() - 36 + k * 24 + 6 * std::sin(x / 16.0));
        p.drawPath(wave);
    }
    return keyed(p, image, key);
}

QImage letterTwo() {
    const Key& key = kBlack34;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(312);
    const Noise n(313);
    // Torn parchment strips along the top and bottom.
    p.setBrush(key(QColor(232, 212, 164)));
    // One strip runs along each edge, built the same way with the jagged edge mirrored.
    for (const bool top : {true, false}) {
        QPainterPath strip;
        const double base = top ? 0 : kHeight;
        strip.moveTo(0, base);
        for (int x = 0; x <= kWidth; x += 6) {
            // The strip's depth is 70 px plus 40 times the noise; the second argument differs
            // between strips, so the top and bottom edges do not match.
            const double d = 70 + 40 * n.fractal(x / 60.0, top ? 1 : 9, 4);
            strip.lineTo(x, top ? d : kHeight - d);
        }
        // The path returns along the edge itself and closes, so the filled area is the strip
        // between the canvas edge and its torn line.
        strip.lineTo(kWidth, base);
        strip.closeSubpath();
        p.drawPath(strip);
    }
    // Handwriting-like lines on the top strip.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(key(QColor(70, 50, 110)), 2.5, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 2; ++line) {
        QPainterPath ink(QPointF(60, 30 + line * 28));
        for (int x = 60; x < kWidth * 0.6; x += 4)
            ink.lineTo(x, 30 + line * 28 + 7 * std::sin(x / 3.0) * n.at(x / 30.0, line * 5.0));
        p.drawPath(ink);
    }
    // A quill, top right, and a wax seal, bottom right.
    p.save();
    // The quill is drawn in a frame moved and turned 35 degrees; restore puts the painter back for
    // the seal.
    p.translate(kWidth - 170, 230);
    p.rotate(35);
    p.setPen(Qt::NoPen);
    p.setBrush(key(QColor(226, 226, 214)));
    p.drawPath(leafPath(300, 70));
    p.setPen(QPen(key(QColor(150, 140, 120)), 3));
    p.drawLine(QPointF(0, -150), QPointF(0, 200));
    p.restore();
    p.setPen(Qt::NoPen);
    const QPointF seal(kWidth - 180, kHeight - 150);
    p.setBrush(key(QColor(170, 20, 30)));
    // Nine discs about 12 px off centre, at angles k × 0.7 radians, each with radii of 56 to 68 px
    // chosen on their own, make an irregular blob.
    for (int k = 0; k < 9; ++k) // the wax spreads unevenly
        p.drawEllipse(seal + QPointF(std::cos(k * 0.7) * 12, std::sin(k * 0.7) * 12), 62 + r.range(-6, 6), 62 + r.range(-6, 6));
    p.setBrush(key(QColor(120, 10, 20)));
    p.drawEllipse(seal, 42, 42);
    p.setBrush(key(QColor(190, 40, 50)));
    p.drawPath(heartPath(seal, 20));
    return keyed(p, image, key);
}

QImage holidayTwo() {
    const Key& key = kBlack34;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(314);
    // A fir branch along the top from the left corner, baubles hanging below it.
    const QColor needle = key(QColor(30, 110, 50)), needleLight = key(QColor(60, 150, 70));
    // The bough starts 20 px off the left edge and ends at 70% of the width.
    QPainterPath bough(QPointF(-20, 30));
    bough.quadTo(QPointF(kWidth * 0.35, 90), QPointF(kWidth * 0.7, 20));
    // 241 needles at even steps along the bough point in random directions; every third one (i % 3
    // == 0) uses the lighter green.
    for (int i = 0; i <= 240; ++i) {
        const QPointF at = bough.pointAtPercent(i / 240.0);
        const double a = r.range(0, 2 * kPi);
        p.setPen(QPen(i % 3 ? needle : needleLight, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at, at + QPointF(std::cos(a), std::sin(a)) * r.range(20, 45));
    }
    p.setPen(Qt::NoPen);
    const auto colours = fitted(key, {QColor(200, 20, 40), QColor(220, 170, 40), QColor(40, 90, 200), QColor(150, 30, 140)});
    for (int i = 0; i < 7; ++i) {
        // Seven baubles hang from t = 0.06 to 0.90, 0.14 apart along the bough.
        const QPointF top = bough.pointAtPercent(0.06 + i * 0.14);
        const double hang = r.range(40, 220), rr = r.range(32, 56);
        const QColor c = colours[std::size_t(i) % colours.size()];
        // The centre is hang + rr below the bough, so the top of the ball sits hang pixels below
        // its hanging point.
        bauble(p, top + QPointF(0, hang + rr), rr, c, key(QColor(255, 250, 230)), key(QColor(200, 180, 120)), hang);
    }
    p.setBrush(key(QColor(255, 214, 80)));
    for (int i = 0; i < 10; ++i)
        p.drawPath(starPath(QPointF(r.range(20, kWidth * 0.55), r.range(120, kHeight * 0.6)), r.range(8, 18), 4, 4, r.range(0, 45)));
    return keyed(p, image, key);
}

QImage holidayThree() {
    const Key& key = kBlack34;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(315);
    const auto bulbs = fitted(key, {QColor(255, 60, 60), QColor(255, 210, 60), QColor(60, 200, 90), QColor(70, 140, 255)});
    for (int swag = 0; swag < 3; ++swag) { // three swags of lights across the top
        // Each swag spans a third of the width; with its control point at y = 200, the wire's
        // lowest point is at y = (20 + 400 + 20) / 4 = 110.
        const double x0 = swag * kWidth / 3.0, x1 = (swag + 1) * kWidth / 3.0;
        QPainterPath wire(QPointF(x0, 20));
        wire.quadTo(QPointF((x0 + x1) / 2, 200), QPointF(x1, 20));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(key(QColor(30, 90, 40)), 14, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(wire);
        p.setPen(Qt::NoPen);
        // Eight bulbs hang at ninths along each wire; adding swag to k shifts the colour order
        // from one swag to the next.
        for (int k = 1; k < 9; ++k) {
            const QPointF at = wire.pointAtPercent(k / 9.0);
            const QColor c = bulbs[std::size_t(k + swag) % bulbs.size()];
            // The gradient is centred on the bulb; the bulb reaches only 20 px of the 36 px
            // radius, so it shows the solid core out to 0.45 and then the first half of the fade.
            QRadialGradient glow(at + QPointF(0, 22), 36);
            glow.setColorAt(0, c);
            glow.setColorAt(0.45, c);
            glow.setColorAt(1, key(QColor(c.red() / 3, c.green() / 3, c.blue() / 3)));
            p.setBrush(glow);
            p.drawEllipse(at + QPointF(0, 22), 14, 20);
        }
    }
    // Snowflakes start at y = 170, below the lowest point of the wires.
    for (int i = 0; i < 30; ++i)
        snowflake(p, QPointF(r.range(0, kWidth), r.range(170, kHeight * 0.45)), r.range(6, 16), r.range(0, 60),
                  key(QColor(235, 240, 255)), 2);
    return keyed(p, image, key);
}

QImage holidayFour() {
    const Key& key = kBlack34;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(316);
    const Noise n(317);
    for (int i = 0; i < 70; ++i)
        snowflake(p, QPointF(r.range(0, kWidth), r.range(0, kHeight * 0.8)), r.range(6, 26), r.range(0, 60),
                  key(QColor(240, 246, 255)), r.range(1.5, 3.5));
    // Fir trees and a snow drift along the bottom.
    for (const double x : {90.0, 200.0, 1010.0, 1120.0}) {
        const double h = r.range(170, 250);
        p.setBrush(key(QColor(30, 110, 60)));
        for (int tier = 0; tier < 3; ++tier) {
            // Each tree has three triangles stepping down by a quarter of its height, each 0.4 h
            // tall and wider than the one above. For h = 200, the half-widths are 44, 64 and 84
            // and the bottom tier ends 80 px above the bottom edge.
            const double top = kHeight - 60 - h + tier * h * 0.25, w = h * (0.22 + tier * 0.1);
            p.drawPolygon(QPolygonF({QPointF(x, top), QPointF(x + w, top + h * 0.4), QPointF(x - w, top + h * 0.4)}));
        }
    }
    // The drift is closed along the bottom edge and drawn after the trees, so it covers whatever
    // lies below its top line.
    QPainterPath drift(QPointF(0, kHeight));
    for (int x = 0; x <= kWidth; x += 8)
        drift.lineTo(x, kHeight - 50 - 50 * n.fractal(x / 200.0, 0.5, 3));
    drift.lineTo(kWidth, kHeight);
    drift.closeSubpath();
    // The vertical gradient runs from near white at 110 px above the bottom to a pale blue at the
    // edge.
    QLinearGradient g(0, kHeight - 110, 0, kHeight);
    g.setColorAt(0, key(QColor(250, 252, 255)));
    g.setColorAt(1, key(QColor(196, 212, 236)));
    p.setBrush(g);
    p.drawPath(drift);
    return keyed(p, image, key);
}

QImage weddingOne() {
    const Key& key = kBlack34;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(318);
    // Roses and leaves along the bottom edge, hearts rising above them.
    for (int i = 0; i < 12; ++i) {
        // Twelve positions run evenly from x = 50 to kWidth - 50 in eleven equal steps.
        const double x = 50 + i * (kWidth - 100) / 11.0;
        leaf(p, QPointF(x + 40, kHeight - 60), 90, r.range(40, 80), key(QColor(40, 110, 50)), key(QColor(30, 80, 40)));
        leaf(p, QPointF(x - 40, kHeight - 50), 80, r.range(-80, -40), key(QColor(50, 120, 55)), key(QColor(30, 80, 40)));
    }
    for (int i = 0; i < 12; ++i) {
        const double x = 50 + i * (kWidth - 100) / 11.0;
        // Pink appears at i = 1, 4, 7 and 10; all other positions are red, and every other rose
        // sits 30 px higher.
        const bool red = i % 3 != 1;
        rose(p, QPointF(x, kHeight - 40 - (i % 2) * 30), r.range(48, 66), key(red ? QColor(140, 10, 40) : QColor(220, 120, 140)),
             key(red ? QColor(230, 60, 90) : QColor(255, 220, 226)), r.range(0, 360));
    }
    for (int i = 0; i < 14; ++i)
        heart(p, QPointF(r.range(30, kWidth - 30), r.range(kHeight - 330, kHeight - 150)), r.range(10, 22), r.range(-20, 20),
              key(QColor(230, 70, 110)));
    return keyed(p, image, key);
}

QImage weddingTwo() {
    const Key& key = kBlack17;
    QImage image;
    QPainter p;
    start(key, p, image);
    // A lace band along the bottom: scallops with punched holes.
    const QColor lace = key(QColor(248, 246, 240));
    p.setBrush(lace);
    // The band is 70 px tall; scallops centred on its top edge every 60 px, with a 32 px radius,
    // overlap their neighbours by 4 px.
    p.drawRect(QRectF(0, kHeight - 70, kWidth, 70));
    for (double x = 0; x <= kWidth; x += 60)
        p.drawEllipse(QPointF(x + 30, kHeight - 70), 32, 30);
    // Holes are painted in the background colour, black inside kBlack17's range, so they show
    // through once keyed: one in each scallop and three in the band below it.
    p.setBrush(key.background);
    for (double x = 0; x <= kWidth; x += 60) {
        p.drawEllipse(QPointF(x + 30, kHeight - 78), 8, 8);
        for (int k = 0; k < 3; ++k)
            p.drawEllipse(QPointF(x + 12 + k * 18, kHeight - 35), 5, 5);
    }
    // Two rings, one through the other, above the lace in the middle.
    weddingRing(p, QPointF(kWidth / 2.0 - 45, kHeight - 190), 72, key(QColor(200, 160, 60)), key(QColor(255, 240, 180)));
    weddingRing(p, QPointF(kWidth / 2.0 + 45, kHeight - 175), 64, key(QColor(190, 190, 200)), key(QColor(255, 255, 255)));
    return keyed(p, image, key);
}

QImage weddingThree() {
    const Key& key = kWhite204;
    QImage image;
    QPainter p;
    start(key, p, image);
    const QColor gold = key(QColor(190, 150, 60)), rosy = key(QColor(220, 90, 120));
    // One corner design is drawn four times; the move, turn and mirror in each entry send it
    // inward from its corner. Top-right mirrors x so it extends left. Bottom-left turns 180
    // degrees after mirroring, so it ends up extending right and up. Bottom-right turns only, so
    // it extends left and up.
    const struct { QPointF at; double angle; bool mirror; } corners[] = {
        {{0, 0}, 0, false}, {{double(kWidth), 0}, 0, true}, {{0, double(kHeight)}, 180, true}, {{double(kWidth), double(kHeight)}, 180, false}};
    for (const auto& c : corners) {
        p.save();
        p.translate(c.at);
        p.rotate(c.angle);
        if (c.mirror)
            p.scale(-1, 1);
        p.setPen(QPen(gold, 4));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(30, 30), QPointF(330, 30));
        p.drawLine(QPointF(30, 30), QPointF(30, 230));
        scrollCurl(p, QPointF(190, 70), 40, 0, false, gold, 4);
        scrollCurl(p, QPointF(70, 170), 34, 90, true, gold, 4);
        p.setPen(Qt::NoPen);
        heart(p, QPointF(80, 80), 22, -30, rosy);
        heart(p, QPointF(112, 64), 15, 20, rosy);
        p.restore();
    }
    return keyed(p, image, key);
}

QImage birthdayOne() {
    const Key& key = kGrey;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(320);
    const auto colours = fitted(key, {QColor(240, 50, 70), QColor(50, 130, 240), QColor(250, 200, 30), QColor(60, 190, 90),
                                      QColor(200, 80, 220), QColor(255, 130, 40)});
    // The cord runs from just off the left edge to 75% of the width; with sag 90 the curve's
    // middle hangs about 60 px down.
    bunting(p, QPointF(-10, 20), QPointF(kWidth * 0.75, 10), 90, colours, key(QColor(90, 90, 90)), 14);
    // A bunch of balloons on the left whose strings meet low on the left.
    const QPointF knot(170, kHeight - 40);
    // Each string is drawn before its balloon, from 50 px below the balloon's centre to the shared
    // knot, so the balloon covers its end of the string.
    for (int i = 0; i < 9; ++i) {
        const QPointF c(r.range(40, 380), r.range(150, 430));
        p.setPen(QPen(key(QColor(80, 80, 80)), 2));
        p.drawLine(c + QPointF(0, 50), knot);
        p.setPen(Qt::NoPen);
        balloon(p, c, r.range(40, 58), colours[std::size_t(i) % colours.size()], key(QColor(80, 80, 80)), 0);
    }
    // Confetti fills the space to the right of the balloons.
    confetti(p, r, QRectF(380, 120, 500, 400), 90, colours, 7);
    return keyed(p, image, key);
}

QImage birthdayTwo() {
    const Key& key = kBlack34;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(321);
    const auto colours = fitted(key, {QColor(240, 50, 70), QColor(50, 130, 240), QColor(250, 200, 30), QColor(60, 190, 90),
                                      QColor(200, 80, 220)});
    // A cake at the bottom centre with its candles.
    const double cx = kWidth / 2.0;
    p.setBrush(key(QColor(240, 170, 190)));
    // The lower tier is 400 px wide and the upper tier 300 px wide, both centred, with the upper
    // one overlapping the lower by 10 px.
    p.drawRoundedRect(QRectF(cx - 200, kHeight - 150, 400, 150), 20, 20);
    p.setBrush(key(QColor(250, 236, 220)));
    p.drawRoundedRect(QRectF(cx - 150, kHeight - 250, 300, 110), 18, 18);
    p.setBrush(key(QColor(210, 80, 120)));
    // Icing blobs every 40 px sit on the top edge of the lower tier.
    for (double x = cx - 200; x < cx + 200; x += 40)
        p.drawEllipse(QPointF(x + 20, kHeight - 150), 20, 14);
    // Five candles 50 px apart take colours[0] to colours[4] directly, which needs all five
    // colours in the list. Each flame sits just above its 72 px candle.
    for (int k = 0; k < 5; ++k) {
        const double x = cx - 100 + k * 50;
        p.setBrush(colours[std::size_t(k)]);
        p.drawRect(QRectF(x - 7, kHeight - 320, 14, 72));
        p.setBrush(key(QColor(255, 200, 60)));
        p.drawEllipse(QPointF(x, kHeight - 336), 8, 15);
    }
    // Presents stand on either side of the cake, resting on the bottom edge.
    gift(p, QRectF(120, kHeight - 150, 140, 150), colours[1], colours[2]);
    gift(p, QRectF(kWidth - 270, kHeight - 120, 120, 120), colours[3], colours[0]);
    confetti(p, r, QRectF(0, kHeight - 420, kWidth, 250), 110, colours, 6);
    return keyed(p, image, key);
}

QImage birthdayThree() {
    const Key& key = kWhite238;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(322);
    const auto colours = fitted(key, {QColor(240, 50, 70), QColor(50, 130, 240), QColor(250, 200, 30), QColor(60, 190, 90),
                                      QColor(200, 80, 220), QColor(255, 130, 40)});
    // Presents along the bottom edge, two of them holding balloons.
    double x = 10;
    int i = 0;
    while (x < kWidth - 60) {
        const double w = r.range(90, 170), h = r.range(80, 160);
        // The second colour is two places after the first; with six colours the two never match.
        gift(p, QRectF(x, kHeight - h, w, h), colours[std::size_t(i) % colours.size()], colours[std::size_t(i + 2) % colours.size()]);
        // Balloons go only on the first present and on the seventh, if the row gets that far.
        if (i == 0 || i == 6)
            for (int k = 0; k < 3; ++k)
                balloon(p, QPointF(x + w / 2 + (k - 1) * 50, kHeight - h - 260 + (k % 2) * 40), 38,
                        colours[std::size_t(k + i) % colours.size()], key(QColor(110, 110, 110)), 200 - (k % 2) * 40);
        x += w + r.range(4, 20);
        ++i;
    }
    return keyed(p, image, key);
}

QImage newYearOne() {
    const Key& key = kBlack34;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(323);
    const auto colours = fitted(key, {QColor(255, 90, 90), QColor(255, 210, 80), QColor(120, 200, 255), QColor(200, 120, 255),
                                      QColor(120, 255, 160)});
    // Five fixed burst centres, each coloured by its own index.
    const QPointF bursts[] = {{180, 170}, {470, 110}, {330, 380}, {700, 220}, {120, 520}};
    for (std::size_t i = 0; i < std::size(bursts); ++i)
        firework(p, r, bursts[i], r.range(90, 150), colours[i % colours.size()]);
    p.setBrush(key(QColor(255, 240, 200)));
    // Small stars are scattered over the left 70% and top 80%.
    for (int i = 0; i < 40; ++i)
        p.drawPath(starPath(QPointF(r.range(0, kWidth * 0.7), r.range(0, kHeight * 0.8)), r.range(3, 9), 1.5, 4, 0));
    return keyed(p, image, key);
}

QImage newYearTwo() {
    const Key& key = kBlack34;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(324);
    const auto colours = fitted(key, {QColor(255, 90, 90), QColor(255, 210, 80), QColor(120, 200, 255), QColor(200, 120, 255),
                                      QColor(120, 255, 160), QColor(255, 150, 60)});
    // Nine bursts at random places and colours, kept 80 px from the sides and in the top 65%.
    for (int i = 0; i < 9; ++i)
        firework(p, r, QPointF(r.range(80, kWidth - 80), r.range(80, kHeight * 0.65)), r.range(70, 140), r.pick(colours));
    const auto golds = fitted(key, {QColor(230, 190, 70), QColor(250, 220, 120), QColor(200, 160, 50), QColor(240, 240, 240)});
    // Golden confetti over the whole canvas; the near-white entry is also passed through the key.
    confetti(p, r, QRectF(0, 0, kWidth, kHeight), 220, golds, 6);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 10; ++i) { // curly streamers
        // Each streamer is eight curved pieces, each ending 22 px lower and up to 25 px sideways
        // from the last end, so it drops 176 px in all.
        QPainterPath s(QPointF(r.range(0, kWidth), r.range(0, kHeight)));
        QPointF pt = s.currentPosition();
        for (int k = 0; k < 8; ++k)
            s.quadTo(pt + QPointF(r.range(-40, 40), 30), pt += QPointF(r.range(-25, 25), 22));
        p.setPen(QPen(r.pick(colours), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(s);
    }
    return keyed(p, image, key);
}

QImage newYearThree() {
    const Key& key = kWhite204;
    QImage image;
    QPainter p;
    start(key, p, image);
    Random r(325);
    const auto colours = fitted(key, {QColor(200, 160, 50), QColor(190, 30, 60), QColor(40, 90, 200), QColor(120, 40, 160),
                                      QColor(30, 150, 110)});
    // Streamers and stars hanging from the top edge.
    for (int i = 0; i < 16; ++i) {
        // Sixteen streamers run evenly from x = 30 to kWidth - 30, each hanging 100 to 300 px from
        // the top edge.
        const double x = 30 + i * (kWidth - 60) / 15.0, len = r.range(100, 300);
        const QColor c = colours[std::size_t(i) % colours.size()];
        QPainterPath s(QPointF(x, 0));
        for (double y = 0; y <= len; y += 6)
            s.lineTo(x + 10 * std::sin(y / 14.0 + i), y);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(s);
        p.setPen(Qt::NoPen);
        p.setBrush(key(QColor(220, 180, 60)));
        // Even streamers end in a star whose centre is 22 px past the end of the line.
        if (i % 2 == 0)
            p.drawPath(starPath(QPointF(x, len + 22), 24, 10, 5, 0));
    }
    // Confetti is limited to the top 360 px, among the streamers.
    confetti(p, r, QRectF(0, 0, kWidth, 360), 160, colours, 6);
    return keyed(p, image, key);
}

} // namespace

// Pairs each number with the function that draws its picture. Only function pointers are handed
// out, so no picture is drawn until a caller invokes one.
std::vector<PictureEntry> decorations() {
    return {{33, dots},          {72, scary},          {108, sakuraOne},    {109, sakuraTwo},   {110, butterflies},
            {111, leafsOne},     {112, leafsTwo},      {113, leafsThree},   {114, childOne},    {115, childTwo},
            {116, letterOne},    {117, letterTwo},     {118, holidayTwo},   {119, holidayThree}, {120, holidayFour},
            {121, weddingOne},   {122, weddingTwo},    {123, weddingThree}, {124, birthdayOne}, {125, birthdayTwo},
            {126, birthdayThree}, {127, newYearOne},   {128, newYearTwo},   {129, newYearThree}};
}

} // namespace overlays
