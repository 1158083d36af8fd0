#pragma once
// The rules behind the colour selector's fields, as plain functions: the hex field, hue /
// saturation / value with the fields' integer scales, and the palette's sort keys.
#include <QColor>
#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

namespace kestrova {

enum class PaletteSort;

// The hex field: the trimmed text must be exactly "#" and six hexadecimal digits (any case);
// anything else gives nothing.
std::optional<QRgb> parseHexColor(const QString& text);
// "#" and the upper-case hexadecimal red, green and blue bytes.
QString hexColorText(QRgb color);

// Hue in degrees [0, 360), saturation and value in [0, 1]. A grey has no hue of its own: the
// conversion reports `keepHue` for it so a picker does not jump back to red.
struct Hsv {
    double h = 0;
    double s = 0;
    double v = 0;
};
Hsv rgbToHsv(QRgb color, double keepHue = 0);
QRgb hsvToRgb(const Hsv& hsv);

// The integer fields: H 0..359, S and V 0..99, each rounded to the nearest step (a hue that
// rounds to 360 is 0). Reading them back divides by the same scale.
struct HsvFields {
    int h = 0;
    int s = 0;
    int v = 0;
    bool operator==(const HsvFields&) const = default;
};
HsvFields hsvFields(const Hsv& hsv);
double saturationFromField(int s);
double valueFromField(int v);

// The displayed order of a palette's colours: indexes into `colors`. Sorting is stable, so equal
// keys keep their stored order; None is the stored order.
QList<int> paletteOrder(const QList<QRgb>& colors, PaletteSort sort);

} // namespace kestrova
