#pragma once
// A ruler along the top or left side of the variant view, in pixels, inches, centimetres or
// millimetres of the image (using its resolution).
#include <QWidget>

namespace kestrova {

enum class RulerUnits { Pixels = 0, Inches = 1, Centimeters = 2, Millimeters = 3 };

class Ruler : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThickness = 27;

    Ruler(Qt::Orientation orientation, QWidget* parent);

    // origin: view coordinate of canvas 0; zoom: view pixels per canvas pixel.
    void setMapping(double origin, double zoom, double dpi);
    void setUnits(RulerUnits units);
    RulerUnits units() const { return m_units; }

    // Canvas pixels per unit and a pleasant major tick spacing (in units) for the zoom.
    static double pixelsPerUnit(RulerUnits units, double dpi);
    static double majorStep(double viewPixelsPerUnit);

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    Qt::Orientation m_orientation;
    double m_origin = 0;
    double m_zoom = 1;
    double m_dpi = 96;
    RulerUnits m_units = RulerUnits::Pixels;
};

} // namespace kestrova
