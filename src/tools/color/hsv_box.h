#pragma once
// HSVBox: the hue / saturation-value picker of the colour selector. A square on the left picks
// saturation (left to right) and value (bottom to top) for the current hue; a strip on the right
// picks the hue (0 at the top to 360 at the bottom). The box keeps the exact colour it was given:
// setting 255,128,0 reads back 255,128,0 even though the hue is not a whole degree.
#include "tools/color/color_math.h"

#include <QImage>
#include <QWidget>

namespace kestrova {

class HSVBox : public QWidget {
    Q_OBJECT
public:
    explicit HSVBox(QWidget* parent = nullptr);

    QRgb color() const { return m_color; }
    const Hsv& hsv() const { return m_hsv; }

    // Each setter repaints and emits changed(), also when the value is the same.
    void setColor(QRgb color);
    void setHue(double hue);
    void setSaturationValue(double saturation, double value);

    QSize sizeHint() const override { return {220, 180}; }

    // Geometry of the two parts, in widget coordinates.
    QRect squareRect() const;
    QRect hueStripRect() const;

signals:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Square, Strip };
    void dragTo(QPoint pos);
    void setFromHsv(const Hsv& hsv);
    const QImage& squareImage();

    QRgb m_color = qRgb(0, 0, 0);
    Hsv m_hsv;
    Drag m_drag = Drag::None;
    QImage m_square;      // saturation × value plane of m_squareHue at the square's size
    int m_squareHue = -1; // whole degree the cached plane was drawn for
};

} // namespace kestrova
