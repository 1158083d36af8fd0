/*
 * Builds every library outline in the unit square (0,0)-(1,1) and serves them through one fixed
 * table of name and builder pairs. Polygons come from a point list or from regular(), and curved
 * shapes come from arcs, Bézier curves and path boolean operations. The left, up and down arrows
 * are the right arrow turned about the square's centre. The table order is the shape index:
 * shapeIndexByName searches it in order, and shapePath builds the unit outline on each call and
 * then scales and moves it onto the target box.
 */
#include "engine/document/shape_library.h"

#include <QPolygonF>
#include <QTransform>

#include <array>
#include <cmath>
#include <numbers>

namespace kestrova {

namespace {

// Turns a point list into one closed subpath: addPolygon draws the edges between consecutive
// points and closeSubpath adds the edge from the last point back to the first.
QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(points)));
    p.closeSubpath();
    return p;
}

// A regular polygon or star inscribed in the unit square; inner > 0 makes a star with that
// inner radius (outer radius 0.5).
QPainterPath regular(int corners, double inner = 0, double startDeg = -90) {
    QPolygonF poly;
    // A star alternates outer and inner points, so it needs twice as many vertices: regular(5,
    // 0.2) walks 10 points, 36° apart.
    const int n = inner > 0 ? corners * 2 : corners;
    for (int i = 0; i < n; ++i) {
        // Angles run clockwise on screen because y grows downwards, so the default start of -90°
        // puts the first vertex at the top centre (0.5, 0).
        const double a = (startDeg + 360.0 * i / n) * std::numbers::pi / 180.0;
        // Odd vertices of a star take the inner radius and even ones the outer 0.5, so the first
        // point is always an outer tip.
        const double r = (inner > 0 && i % 2) ? inner : 0.5;
        poly << QPointF(0.5 + r * std::cos(a), 0.5 + r * std::sin(a));
    }
    QPainterPath p;
    p.addPolygon(poly);
    p.closeSubpath();
    return p;
}

QPainterPath ellipse() {
    QPainterPath p;
    p.addEllipse(QRectF(0, 0, 1, 1));
    return p;
}
QPainterPath halfEllipse() {
    QPainterPath p(QPointF(0, 1));
    // The bounding rectangle is twice the square's height, so the upper half of that ellipse fills
    // the square: the arc goes from 180° (left, y 1) over the top to 0° (right, y 1), and
    // closeSubpath draws the flat base.
    p.arcTo(QRectF(0, 0, 1, 2), 180, -180);
    p.closeSubpath();
    return p;
}
QPainterPath quarterEllipse() {
    QPainterPath p(QPointF(0, 1));
    // A 2×2 ellipse anchored at the origin: from its left point (0,1), a -90° sweep reaches its
    // top point (1,0), giving the quarter whose right angle sits at (1,1).
    p.arcTo(QRectF(0, 0, 2, 2), 180, -90);
    p.lineTo(1, 1);
    p.closeSubpath();
    return p;
}
QPainterPath ellipseSegment() {
    QPainterPath p(QPointF(0.5, 0.5));
    // The path starts at the centre, and Qt joins it to the arc start at 90° (top). A 270°
    // counter-clockwise sweep ends at 0°, so closing back to the centre leaves the top-right
    // quarter cut out.
    p.arcTo(QRectF(0, 0, 1, 1), 90, 270);
    p.closeSubpath();
    return p;
}
QPainterPath rectangle() { return polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}); }
QPainterPath roundRectangle() {
    QPainterPath p;
    p.addRoundedRect(QRectF(0, 0, 1, 1), 0.15, 0.15);
    return p;
}
QPainterPath triangle() { return polygon({{0.5, 0}, {1, 1}, {0, 1}}); }
QPainterPath corner() { return polygon({{0, 0}, {0.3, 0}, {0.3, 0.7}, {1, 0.7}, {1, 1}, {0, 1}}); }
QPainterPath rightTriangle() { return polygon({{0, 0}, {1, 1}, {0, 1}}); }
QPainterPath diamond() { return polygon({{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}}); }
QPainterPath pentagon() { return regular(5); }
// A start angle of 0 puts a vertex at the right middle; the vertices at 60° and 120° then share a
// y, giving flat top and bottom edges.
QPainterPath hexagon() { return regular(6, 0, 0); }
// Starting at 22.5° puts the vertices at 67.5° and 112.5° on the same y, so the edges line up with
// the square's sides.
QPainterPath octagon() { return regular(8, 0, 22.5); }
QPainterPath star4() { return regular(4, 0.18); }
QPainterPath star5() { return regular(5, 0.2); }
QPainterPath star6() { return regular(6, 0.27); }
QPainterPath star8() { return regular(8, 0.3); }
// Twelve points mean 24 vertices 15° apart; starting at -75° puts the first tip 15° right of
// straight up.
QPainterPath explosion() { return regular(12, 0.33, -75); }
QPainterPath heart() {
    QPainterPath p(QPointF(0.5, 0.25));
    p.cubicTo(0.5, 0.0, 0.0, 0.0, 0.0, 0.3);
    p.cubicTo(0.0, 0.6, 0.3, 0.75, 0.5, 1.0);
    p.cubicTo(0.7, 0.75, 1.0, 0.6, 1.0, 0.3);
    p.cubicTo(1.0, 0.0, 0.5, 0.0, 0.5, 0.25);
    p.closeSubpath();
    return p;
}
QPainterPath cross() {
    return polygon({{0.2, 0}, {0.5, 0.3}, {0.8, 0}, {1, 0.2}, {0.7, 0.5}, {1, 0.8}, {0.8, 1}, {0.5, 0.7},
                    {0.2, 1}, {0, 0.8}, {0.3, 0.5}, {0, 0.2}});
}
QPainterPath plus() {
    return polygon({{0.35, 0}, {0.65, 0}, {0.65, 0.35}, {1, 0.35}, {1, 0.65}, {0.65, 0.65}, {0.65, 1},
                    {0.35, 1}, {0.35, 0.65}, {0, 0.65}, {0, 0.35}, {0.35, 0.35}});
}
QPainterPath arrowRight() {
    return polygon({{0, 0.3}, {0.6, 0.3}, {0.6, 0}, {1, 0.5}, {0.6, 1}, {0.6, 0.7}, {0, 0.7}});
}
// Rotates the outline about the square's centre (0.5, 0.5) by moving the centre to the origin,
// rotating and moving back. With y pointing down, a positive angle turns clockwise, so 90° sends
// the right arrow's tip at (1, 0.5) to (0.5, 1).
QPainterPath rotated(QPainterPath (*f)(), double degrees) {
    QTransform t;
    t.translate(0.5, 0.5);
    t.rotate(degrees);
    t.translate(-0.5, -0.5);
    return t.map(f());
}
QPainterPath arrowLeft() { return rotated(arrowRight, 180); }
QPainterPath arrowUp() { return rotated(arrowRight, -90); }
QPainterPath arrowDown() { return rotated(arrowRight, 90); }
QPainterPath doubleArrow() {
    return polygon({{0, 0.5}, {0.3, 0}, {0.3, 0.3}, {0.7, 0.3}, {0.7, 0}, {1, 0.5}, {0.7, 1}, {0.7, 0.7},
                    {0.3, 0.7}, {0.3, 1}});
}
QPainterPath chevron() { return polygon({{0, 0}, {0.6, 0}, {1, 0.5}, {0.6, 1}, {0, 1}, {0.4, 0.5}}); }
QPainterPath parallelogram() { return polygon({{0.25, 0}, {1, 0}, {0.75, 1}, {0, 1}}); }
QPainterPath trapezoid() { return polygon({{0.25, 0}, {0.75, 0}, {1, 1}, {0, 1}}); }
QPainterPath moon() {
    QPainterPath outer;
    outer.addEllipse(QRectF(0, 0, 1, 1));
    QPainterPath inner;
    // The inner ellipse is shifted right and up, past the outer one's edge, so subtracting it
    // leaves a crescent on the left.
    inner.addEllipse(QRectF(0.3, -0.05, 0.9, 0.9));
    return outer.subtracted(inner);
}
QPainterPath lightning() {
    return polygon({{0.4, 0}, {0.85, 0}, {0.55, 0.4}, {0.85, 0.4}, {0.2, 1}, {0.4, 0.55}, {0.1, 0.55}});
}
QPainterPath speechBubble() {
    QPainterPath p;
    p.addRoundedRect(QRectF(0, 0, 1, 0.75), 0.15, 0.15);
    // The tail's top edge at y 0.7 lies inside the bubble, which ends at 0.75, so united merges
    // the two into one outline without a seam.
    return p.united(polygon({{0.2, 0.7}, {0.45, 0.7}, {0.15, 1}}));
}
QPainterPath ring() {
    QPainterPath p;
    p.addEllipse(QRectF(0, 0, 1, 1));
    p.addEllipse(QRectF(0.25, 0.25, 0.5, 0.5));
    return p; // odd-even fill leaves the hole
}
QPainterPath frame() {
    QPainterPath p;
    p.addRect(QRectF(0, 0, 1, 1));
    // As with ring, the inner rectangle becomes a hole under QPainterPath's default odd-even fill.
    p.addRect(QRectF(0.15, 0.15, 0.7, 0.7));
    return p;
}
QPainterPath cloud() {
    QPainterPath p;
    p.addEllipse(QRectF(0.0, 0.35, 0.4, 0.45));
    // Each united call merges one more overlapping ellipse into a single outline, so the inner
    // edges between the lobes disappear.
    p = p.united([] { QPainterPath q; q.addEllipse(QRectF(0.2, 0.1, 0.45, 0.5)); return q; }());
    p = p.united([] { QPainterPath q; q.addEllipse(QRectF(0.5, 0.2, 0.45, 0.5)); return q; }());
    p = p.united([] { QPainterPath q; q.addEllipse(QRectF(0.55, 0.45, 0.45, 0.45)); return q; }());
    p = p.united([] { QPainterPath q; q.addEllipse(QRectF(0.2, 0.5, 0.5, 0.5)); return q; }());
    return p;
}
QPainterPath drop() {
    QPainterPath p(QPointF(0.5, 0));
    p.cubicTo(0.6, 0.3, 0.95, 0.5, 0.95, 0.7);
    // From the right end of the lower ellipse's middle (0.95, 0.7), a -180° sweep runs clockwise
    // through the bottom to the left end (0.05, 0.7), where the mirrored curve leads back up to
    // the tip.
    p.arcTo(QRectF(0.05, 0.4, 0.9, 0.6), 0, -180);
    p.cubicTo(0.05, 0.5, 0.4, 0.3, 0.5, 0);
    p.closeSubpath();
    return p;
}
QPainterPath semicircleFrame() {
    QPainterPath p(QPointF(0, 1));
    p.arcTo(QRectF(0, 0, 1, 2), 180, -180);
    p.lineTo(0.8, 1);
    // The inner arc runs the opposite way (0° to 180°) over an ellipse 0.6 wide and centred on the
    // base. Closing the path therefore leaves a band 0.2 thick at both feet and at the top (y 0 to
    // 0.2).
    p.arcTo(QRectF(0.2, 0.2, 0.6, 1.6), 0, 180);
    p.closeSubpath();
    return p;
}

// Layers, settings and the constants shapes::kEllipse, kRectangle and kRoundRectangle (positions
// 0, 4 and 5) all refer to entries by position.
constexpr std::array<ShapeInfo, 37> kShapes = {{
    {"Ellipse", ellipse},
    {"Half Ellipse", halfEllipse},
    {"Quarter Ellipse", quarterEllipse},
    {"Ellipse Segment", ellipseSegment},
    {"Rectangle", rectangle},
    {"Round Rectangle", roundRectangle},
    {"Triangle", triangle},
    {"Corner", corner},
    {"Right Triangle", rightTriangle},
    {"Diamond", diamond},
    {"Pentagon", pentagon},
    {"Hexagon", hexagon},
    {"Octagon", octagon},
    {"Star 4", star4},
    {"Star 5", star5},
    {"Star 6", star6},
    {"Star 8", star8},
    {"Explosion", explosion},
    {"Heart", heart},
    {"Cross", cross},
    {"Plus", plus},
    {"Arrow Right", arrowRight},
    {"Arrow Left", arrowLeft},
    {"Arrow Up", arrowUp},
    {"Arrow Down", arrowDown},
    {"Double Arrow", doubleArrow},
    {"Chevron", chevron},
    {"Parallelogram", parallelogram},
    {"Trapezoid", trapezoid},
    {"Moon", moon},
    {"Lightning", lightning},
    {"Speech Bubble", speechBubble},
    {"Ring", ring},
    {"Frame", frame},
    {"Cloud", cloud},
    {"Drop", drop},
    {"Arch", semicircleFrame},
}};

} // namespace

std::span<const ShapeInfo> shapeLibrary() { return kShapes; }
int shapeCount() { return int(kShapes.size()); }

// Compares the untranslated list text exactly and case-sensitively; the first match wins and no
// match gives -1.
int shapeIndexByName(const QString& name) {
    for (int i = 0; i < shapeCount(); ++i)
        if (name == QLatin1String(kShapes[size_t(i)].name))
            return i;
    return -1;
}

QPainterPath shapePath(int index, const QRectF& box) {
    // An index outside the table falls back to the rectangle outline.
    const QPainterPath unit = index >= 0 && index < shapeCount() ? kShapes[size_t(index)].outline() : rectangle();
    // Translate then scale puts a unit point (u, v) at (x + u·w, y + v·h): for box (10, 20, 100,
    // 50), the triangle's apex (0.5, 0) goes to (60, 20).
    QTransform t;
    t.translate(box.x(), box.y());
    t.scale(box.width(), box.height());
    return t.map(unit);
}

} // namespace kestrova
