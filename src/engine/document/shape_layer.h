#pragma once
// A layer showing one shape of the shape library, filled and outlined.
#include "engine/document/layer.h"
#include "engine/document/vector_style.h"

namespace kestrova {

struct ShapeStyle {
    int shape = 4; // position in shapeLibrary() (4 = rectangle)
    BorderStyle border;
    FillStyle fill;
    bool operator==(const ShapeStyle&) const = default;
};

class ShapeLayer : public Layer {
public:
    ShapeLayer();

    ShapeStyle& style() { return m_style; }
    const ShapeStyle& style() const { return m_style; }

    std::unique_ptr<Layer> clone() const override;
    // The border is drawn inside the box, so the shape never grows past its layer.
    void paint(QPainter& painter, const QRectF& box) const override;
    bool sameContent(const Layer& other) const override;

private:
    ShapeStyle m_style;
};

} // namespace kestrova
