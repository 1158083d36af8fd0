/*
 * Draws one ruler strip. The view passes the view position of canvas 0, the zoom and the
 * resolution through setMapping. paintEvent turns units into canvas pixels (pixelsPerUnit) and
 * then into view pixels. It picks a major spacing on a 1-2-5 ladder (majorStep) and walks minor
 * ticks, a tenth of a major step apart, across the strip.
 */
#include "widgets/ruler.h"

#include <QPainter>

#include <cmath>

namespace kestrova {

Ruler::Ruler(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), m_orientation(orientation) {
    setObjectName(orientation == Qt::Horizontal ? "rulerHorizontal" : "rulerVertical");
    if (orientation == Qt::Horizontal)
        setFixedHeight(kThickness);
    else
        setFixedWidth(kThickness);
}

QSize Ruler::sizeHint() const {
    return m_orientation == Qt::Horizontal ? QSize(100, kThickness) : QSize(kThickness, 100);
}

void Ruler::setMapping(double origin, double zoom, double dpi) {
    m_origin = origin;
    m_zoom = zoom;
    // A non-positive resolution falls back to 96 so the units-per-pixel factor stays positive for
    // the divisions in paintEvent.
    m_dpi = dpi > 0 ? dpi : 96;
    update();
}

void Ruler::setUnits(RulerUnits units) {
    m_units = units;
    update();
}

double Ruler::pixelsPerUnit(RulerUnits units, double dpi) {
    switch (units) {
    case RulerUnits::Inches: return dpi;
    case RulerUnits::Centimeters: return dpi / 2.54;
    case RulerUnits::Millimeters: return dpi / 25.4;
    case RulerUnits::Pixels: break;
    }
    return 1.0;
}

// Example: at 12 view pixels per unit, minUnits is 5 and base is 10^floor(log10 5) = 1. Since 1
// and 2 are below 5, the step is 5 units, which is 60 view pixels.
double Ruler::majorStep(double viewPixelsPerUnit) {
    // Labels at least 60 view pixels apart, on a 1-2-5 ladder.
    const double minUnits = 60.0 / std::max(viewPixelsPerUnit, 1e-9);
    double base = std::pow(10.0, std::floor(std::log10(minUnits)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (base * m >= minUnits)
            return base * m;
    return base * 10;
}

void Ruler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x2b, 0x2b, 0x2b));
    p.setPen(QColor(0xb0, 0xb0, 0xb0));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const double perUnit = pixelsPerUnit(m_units, m_dpi) * m_zoom; // view pixels per unit
    const double major = majorStep(perUnit);
    const double minor = major / 10.0;
    const int length = m_orientation == Qt::Horizontal ? width() : height();
    // Starts at the multiple of `major` at or before view position 0, so the minor ticks stay
    // aligned to the majors. Example: origin −250, 10 view pixels per unit, major 10 gives
    // floor(2.5)·10 = 20 units at view −50. That tick is skipped, and the loop walks on.
    const double firstUnit = std::floor(-m_origin / perUnit / major) * major;
    for (double u = firstUnit;; u += minor) {
        const double pos = m_origin + u * perUnit;
        if (pos > length)
            break;
        if (pos < 0)
            continue;
        // `u` gathers rounding error as minor steps add up, so a remainder within half a minor
        // step counts as major instead of an exact test.
        const bool isMajor = std::fabs(std::remainder(u, major)) < minor / 2;
        // Major ticks span nearly the whole strip, minor ones a quarter of it.
        const int tick = isMajor ? kThickness - 2 : (kThickness / 4);
        if (m_orientation == Qt::Horizontal) {
            p.drawLine(QPointF(pos, kThickness - tick), QPointF(pos, kThickness));
            if (isMajor)
                p.drawText(QPointF(pos + 2, 10), QString::number(u, 'g', 6));
        } else {
            p.drawLine(QPointF(kThickness - tick, pos), QPointF(kThickness, pos));
            if (isMajor) {
                p.save();
                // Vertical labels are drawn rotated a quarter turn, just past their tick.
                p.translate(10, pos + 2);
                p.rotate(90);
                p.drawText(QPointF(0, 0), QString::number(u, 'g', 6));
                p.restore();
            }
        }
    }
}

} // namespace kestrova
