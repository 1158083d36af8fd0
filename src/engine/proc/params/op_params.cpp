#include "engine/proc/params/op_params.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace kestrova::detail {

QString encodeParamString(const QString& s) {
    // ';' and '=' separate the fields: they, '%' and control characters are percent-encoded.
    return QString::fromLatin1(s.toUtf8().toPercentEncoding(" ,.-_()[]#:/+*!?'\"<>|"));
}

QString decodeParamString(const QString& s) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(s.toLatin1()));
}

double clampParam(double v, double lo, double hi) {
    if (std::isnan(v))
        return lo;
    return lo <= hi ? std::clamp(v, lo, hi) : v;
}

} // namespace kestrova::detail
