/*
 * Parses text control points into a piecewise cubic curve over 0..255 and applies such curves to
 * each channel. fromText turns "x,y" pairs into sorted points with no repeated x. The constructor
 * computes one tangent slope per point, and operator() finds the segment that holds x and
 * evaluates the Hermite cubic there. colorCurve builds all four curves once and folds them into
 * per-channel lookup tables.
 */
#include "engine/proc/adjust/color_curve.h"

#include "engine/proc/adjust/adjust_core.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

const std::array<ParamField<ColorCurveParams>, 4> kColorCurveFields = {{
    {"master", KTR("Master"), &ColorCurveParams::master},
    {"red", KTR("Red"), &ColorCurveParams::red},
    {"green", KTR("Green"), &ColorCurveParams::green},
    {"blue", KTR("Blue"), &ColorCurveParams::blue},
}};

MonotoneCurve MonotoneCurve::fromText(const QString& text) {
    std::vector<std::array<double, 2>> points;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Pairs are separated by any whitespace and x from y by a single comma, as in "0,0 128,160
    // 255,255".
    for (const QString& pair : text.split(space, Qt::SkipEmptyParts)) {
        const QStringList xy = pair.split(QLatin1Char(','));
        bool okX = false, okY = false;
        const double x = xy.size() == 2 ? xy[0].toDouble(&okX) : 0;
        const double y = xy.size() == 2 ? xy[1].toDouble(&okY) : 0;
        // One malformed or non-finite pair discards the whole text and yields the empty curve,
        // which maps each value to itself.
        if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y))
            return MonotoneCurve();
        points.push_back({std::clamp(x, 0.0, 255.0), std::clamp(y, 0.0, 255.0)});
    }
    // Sorted by x; of equal x the last given wins.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
    std::vector<std::array<double, 2>> unique;
    for (const auto& pt : points) {
        if (!unique.empty() && unique.back()[0] == pt[0])
            unique.back() = pt;
        else
            unique.push_back(pt);
    }
    // A single point, or none, also gives the identity curve.
    if (unique.size() < 2)
        return MonotoneCurve();
    return MonotoneCurve(std::move(unique));
}

MonotoneCurve::MonotoneCurve(std::vector<std::array<double, 2>> points) : m_points(std::move(points)) {
    const std::size_t n = m_points.size();
    m_slopes.assign(n, 0.0);
    if (n < 2)
        return;
    std::vector<double> h(n - 1), delta(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        h[k] = m_points[k + 1][0] - m_points[k][0];
        delta[k] = (m_points[k + 1][1] - m_points[k][1]) / h[k];
    }
    if (n == 2) {
        // Two points make a straight line, with both ends taking the secant slope.
        m_slopes[0] = m_slopes[1] = delta[0];
        return;
    }
    // Interior slopes: weighted harmonic mean of the neighbouring secants, zero at a local
    // extremum of the points (Fritsch–Carlson / Fritsch–Butland).
    for (std::size_t k = 1; k + 1 < n; ++k) {
        // Where the neighbouring secants differ in sign or one is flat, the slope stays 0, so the
        // curve does not swing past a point.
        if (delta[k - 1] * delta[k] <= 0)
            continue;
        const double w1 = 2 * h[k] + h[k - 1], w2 = h[k] + 2 * h[k - 1];
        // Equal spacing with secants 1 and 3 gives w1 = w2 = 3 and 6 / (3 + 1) = 1.5.
        m_slopes[k] = (w1 + w2) / (w1 / delta[k - 1] + w2 / delta[k]);
    }
    // End slopes: the three-point one-sided estimate, kept from overshooting.
    const auto endSlope = [](double h0, double h1, double d0, double d1) {
        double d = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
        // Equal spacing with secants 2 then 1 gives (3·2 − 1) / 2 = 2.5; secants 1 then 3 give 0,
        // so the end is flat.
        if (d * d0 <= 0)
            d = 0;
        else if (d0 * d1 <= 0 && std::abs(d) > 3 * std::abs(d0))
            d = 3 * d0;
        return d;
    };
    m_slopes[0] = endSlope(h[0], h[1], delta[0], delta[1]);
    // The right end uses the same estimate mirrored, taking the last two intervals from the end
    // inward.
    m_slopes[n - 1] = endSlope(h[n - 2], h[n - 3], delta[n - 2], delta[n - 3]);
}

double MonotoneCurve::operator()(double x) const {
    const std::size_t n = m_points.size();
    if (n == 0)
        return std::clamp(x, 0.0, 255.0);
    if (x <= m_points.front()[0])
        return m_points.front()[1];
    if (x >= m_points.back()[0])
        return m_points.back()[1];
    const auto it = std::upper_bound(m_points.begin(), m_points.end(), x,
                                     [](double v, const auto& p) { return v < p[0]; });
    // x lies strictly between the outer points, so upper_bound lands after the first point and
    // before the end; k is the left point of the segment.
    const std::size_t k = std::size_t(it - m_points.begin()) - 1;
    const double h = m_points[k + 1][0] - m_points[k][0];
    const double t = (x - m_points[k][0]) / h;
    const double t2 = t * t, t3 = t2 * t;
    // At t = 0.5 this is the mean of the two y values plus h/8 times the difference of the two
    // slopes.
    const double y = (2 * t3 - 3 * t2 + 1) * m_points[k][1] + (t3 - 2 * t2 + t) * h * m_slopes[k] +
                     (-2 * t3 + 3 * t2) * m_points[k + 1][1] + (t3 - t2) * h * m_slopes[k + 1];
    return std::clamp(y, 0.0, 255.0);
}

Bitmap colorCurve(const Bitmap& source, const ColorCurveParams& p, const OperationHooks& hooks) {
    const MonotoneCurve master = MonotoneCurve::fromText(p.master);
    const MonotoneCurve channels[3] = {MonotoneCurve::fromText(p.red), MonotoneCurve::fromText(p.green),
                                       MonotoneCurve::fromText(p.blue)};
    return adjust::onNativeFormat(source, [&](const Bitmap& native) {
        const adjust::ChannelLuts luts =
            adjust::makeLuts(native.format() == PixelFormat::Rgb48,
                             [&](int c, double v) { return master(channels[c](v * 255.0)) / 255.0; });
        return adjust::applyLuts(native, luts, hooks);
    });
}

} // namespace kestrova
