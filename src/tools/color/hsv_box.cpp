/*
 * Draws and edits one colour as hue, saturation and value. The left part is a square: saturation
 * runs left to right and value runs top to bottom, drawn for the current hue. It is cached as an
 * image and rebuilt only when its size or whole-degree hue changes. The right part is a gradient
 * strip for hue. Mouse presses and drags are turned into calls to the same setters that outside
 * code uses, and each of them repaints and emits changed(). setColor keeps the exact RGB it is
 * given and works out the HSV from it. The HSV setters go the other way and work out the RGB.
 */
#include "tools/color/hsv_box.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {
// The strip is 20 px wide with an 8 px gap to its left, so the square gets 28 px less than the
// widget width.
constexpr int kStripWidth = 20;
constexpr int kGap = 8;
} // namespace

HSVBox::HSVBox(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 90);
    setCursor(Qt::CrossCursor);
}

QRect HSVBox::squareRect() const {
    // At the 220×180 size hint, side = min(180, 192) = 180. At 150×180, side = min(180, 122) =
    // 122, so the area is 122×180 and not square. The max(1, …) keeps at least one pixel when the
    // widget is narrower than 28 px.
    const int side = std::max(1, std::min(height(), width() - kStripWidth - kGap));
    return {0, 0, side, std::max(1, height())};
}

QRect HSVBox::hueStripRect() const {
    const QRect sq = squareRect();
    // With a 180 px square the strip starts at x = 179 + 1 + 8 = 188 and is as tall as the
    // square's area.
    return {sq.right() + 1 + kGap, 0, kStripWidth, sq.height()};
}

void HSVBox::setColor(QRgb color) {
    m_color = qRgb(qRed(color), qGreen(color), qBlue(color));
    // m_color stays the colour that was given, and only the HSV is derived from it, so color()
    // returns the input unchanged. The previous hue is passed to rgbToHsv.
    m_hsv = rgbToHsv(m_color, m_hsv.h);
    update();
    emit changed();
}

void HSVBox::setHue(double hue) {
    Hsv next = m_hsv;
    // Wraps any hue into [0, 360): -30 becomes -30 + 360 = 330, and 720 becomes 0.
    next.h = std::fmod(std::fmod(hue, 360) + 360, 360);
    setFromHsv(next);
}

void HSVBox::setSaturationValue(double saturation, double value) {
    Hsv next = m_hsv;
    next.s = std::clamp(saturation, 0.0, 1.0);
    next.v = std::clamp(value, 0.0, 1.0);
    setFromHsv(next);
}

void HSVBox::setFromHsv(const Hsv& hsv) {
    m_hsv = hsv;
    m_color = hsvToRgb(hsv);
    update();
    emit changed();
}

const QImage& HSVBox::squareImage() {
    const QRect sq = squareRect();
    // Rounds to a whole degree, so 359.6 gives 360 % 360 = 0. Hues that round to the same degree
    // reuse the cached plane.
    const int hue = int(std::lround(m_hsv.h)) % 360;
    if (m_square.size() == sq.size() && m_squareHue == hue)
        return m_square;
    m_square = QImage(sq.size(), QImage::Format_RGB32);
    const int w = sq.width(), h = sq.height();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_square.scanLine(y));
        // The top row is value 1 and the bottom row is value 0. The h > 1 and w > 1 checks avoid
        // dividing by zero when the area is one pixel tall or wide.
        const double v = h > 1 ? 1.0 - double(y) / (h - 1) : 1.0;
        for (int x = 0; x < w; ++x)
            line[x] = hsvToRgb({double(hue), w > 1 ? double(x) / (w - 1) : 1.0, v});
    }
    m_squareHue = hue;
    return m_square;
}

void HSVBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect sq = squareRect();
    p.drawImage(sq.topLeft(), squareImage());

    const QRect strip = hueStripRect();
    QLinearGradient hues(strip.topLeft(), strip.bottomLeft());
    // Seven stops at 0°, 60° … 360°; the last repeats red so that the top and bottom of the strip
    // meet.
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromRgb(hsvToRgb({i * 60.0, 1, 1})));
    p.fillRect(strip, hues);

    // Markers: a ring on the square (black on light colours, white on dark), a bar on the strip.
    p.setRenderHint(QPainter::Antialiasing);
    // This uses the inverse of dragTo's mapping, so the ring sits where a click would give the
    // current saturation and value.
    const QPointF at(sq.left() + m_hsv.s * (sq.width() - 1), sq.top() + (1 - m_hsv.v) * (sq.height() - 1));
    p.setPen(QPen(qGray(m_color) > 128 ? Qt::black : Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, 5, 5);
    const double y = strip.top() + m_hsv.h / 360.0 * (strip.height() - 1);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(strip.left() - 3, y - 2, strip.width() + 6, 4));
}

void HSVBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    // The strip's hit area is widened by 3 px on each side, the same overhang as the hue bar
    // marker.
    if (squareRect().contains(pos))
        m_drag = Drag::Square;
    else if (hueStripRect().adjusted(-3, 0, 3, 0).contains(pos))
        m_drag = Drag::Strip;
    else
        return;
    dragTo(pos);
}

void HSVBox::mouseMoveEvent(QMouseEvent* event) {
    if (m_drag != Drag::None)
        dragTo(event->position().toPoint());
}

void HSVBox::mouseReleaseEvent(QMouseEvent*) {
    m_drag = Drag::None;
}

void HSVBox::dragTo(QPoint pos) {
    if (m_drag == Drag::Square) {
        const QRect sq = squareRect();
        // Points outside the square give values below 0 or above 1 here. setSaturationValue clamps
        // them, so dragging past an edge holds that edge.
        const double s = double(pos.x() - sq.left()) / std::max(1, sq.width() - 1);
        const double v = 1.0 - double(pos.y() - sq.top()) / std::max(1, sq.height() - 1);
        setSaturationValue(s, v);
    } else if (m_drag == Drag::Strip) {
        const QRect strip = hueStripRect();
        const double t =
            std::clamp(double(pos.y() - strip.top()) / std::max(1, strip.height() - 1), 0.0, 1.0);
        // Capped below 360 because setHue's fmod would turn 360 into 0 and throw the bar back to
        // the top.
        setHue(std::min(t * 360.0, 359.999));
    }
}

} // namespace kestrova
