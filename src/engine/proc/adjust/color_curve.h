#pragma once
// Colour curves: a master curve and a curve per channel, each given as a list of points in 8-bit
// levels, "x,y x,y ..." (for example "0,0 96,70 255,255"). A smooth monotone cubic (piecewise
// cubic Hermite with Fritsch–Carlson slopes: it never overshoots between points, so a rising
// list of points gives a rising curve) passes through the points; before the first point and after
// the last the curve stays level. Each channel runs through its own curve, then through the
// master curve, by lookup tables (65536 entries for Rgb48, on the curve scaled by 257).
// Formats: Gray8, Rgb24, Rgb32 and Rgb48 directly; Palette8, Cmyk32 and Bw1 through Rgb24 and
// back. Alpha is kept.
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"
#include "engine/proc/params/op_params.h"

#include <QString>

#include <array>
#include <vector>

namespace kestrova {

class MonotoneCurve {
public:
    // From a point list; points are clamped to 0..255, sorted by x, and of points sharing an x
    // the last one counts. Fewer than two points, or a text that is not a point list, give the
    // identity.
    static MonotoneCurve fromText(const QString& text);
    explicit MonotoneCurve(std::vector<std::array<double, 2>> points = {{0, 0}, {255, 255}});

    // y at x (both in 0..255 levels), clamped to 0..255.
    double operator()(double x) const;
    const std::vector<std::array<double, 2>>& points() const { return m_points; }

private:
    std::vector<std::array<double, 2>> m_points;
    std::vector<double> m_slopes;
};

struct ColorCurveParams {
    QString master = QStringLiteral("0,0 255,255");
    QString red = QStringLiteral("0,0 255,255");
    QString green = QStringLiteral("0,0 255,255");
    QString blue = QStringLiteral("0,0 255,255");
};
extern const std::array<ParamField<ColorCurveParams>, 4> kColorCurveFields;
Bitmap colorCurve(const Bitmap& source, const ColorCurveParams& p, const OperationHooks& hooks = {});

} // namespace kestrova
