#pragma once
// The shape library of shape layers: one ordered table. A shape layer stores the position of its
// shape in this table, as do the settings and the shape list of the tool card, so entries are
// only ever appended, never reordered.
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <span>

namespace kestrova {

struct ShapeInfo {
    const char* name;                      // list text, e.g. "Ellipse", "Heart"
    QPainterPath (*outline)();             // the outline in the unit square (0,0)-(1,1)
};

std::span<const ShapeInfo> shapeLibrary();
int shapeCount();
// Index of the shape of that name, or −1.
int shapeIndexByName(const QString& name);
// The outline of shape `index` stretched over `box`; an unknown index gives a rectangle.
QPainterPath shapePath(int index, const QRectF& box);

// Positions of shapes other code refers to by name.
namespace shapes {
inline constexpr int kEllipse = 0;
inline constexpr int kRectangle = 4;
inline constexpr int kRoundRectangle = 5;
} // namespace shapes

} // namespace kestrova
