/*
 * Converts between RGB, the hex field text and HSV, maps HSV onto the selector's integer fields
 * and back, and computes a palette's display order from HSL keys. The functions are pure and keep
 * no state, so the dialog can call them in any order.
 */
#include "tools/color/color_math.h"

#include "tools/color/pal_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>

namespace kestrova {

std::optional<QRgb> parseHexColor(const QString& text) {
    const QString t = text.trimmed();
    // Seven characters: "#" and three two-digit pairs; "#FFF" or "FF0800" give nothing.
    if (t.size() != 7 || t[0] != u'#')
        return std::nullopt;
    int channel[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const QStringView pair = QStringView(t).mid(1 + 2 * i, 2);
        // toInt would accept a sign or a space; every character must be a hex digit.
        for (QChar c : pair)
            if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
                return std::nullopt;
        // Each pair is read as one byte, so "#FF0800" gives red 255, green 8 and blue 0.
        channel[i] = pair.toInt(&ok, 16);
        if (!ok)
            return std::nullopt;
    }
    return qRgb(channel[0], channel[1], channel[2]);
}

QString hexColorText(QRgb color) {
    // Each byte is padded to two digits, so qRgb(255, 8, 0) gives "#FF0800"; toUpper also turns
    // the digits a to f into capitals.
    return QStringLiteral("#%1%2%3")
        .arg(qRed(color), 2, 16, QChar(u'0'))
        .arg(qGreen(color), 2, 16, QChar(u'0'))
        .arg(qBlue(color), 2, 16, QChar(u'0'))
        .toUpper();
}

Hsv rgbToHsv(QRgb color, double keepHue) {
    const double r = qRed(color) / 255.0, g = qGreen(color) / 255.0, b = qBlue(color) / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    const double delta = max - min;
    Hsv out;
    out.v = max;
    // Black has max 0 and gets saturation 0 rather than a division by zero.
    out.s = max > 0 ? delta / max : 0;
    if (delta <= 0) {
        out.h = keepHue;
        return out;
    }
    double h;
    // Example (255, 128, 0): max is red, delta 1, h = (0.502 - 0) / 1 = 0.502, times 60 gives
    // about 30 degrees.
    if (max == r)
        h = (g - b) / delta;
    else if (max == g)
        h = 2 + (b - r) / delta;
    else
        h = 4 + (r - g) / delta;
    h *= 60;
    // Red-dominant colours with more blue than green come out negative: (255, 0, 128) gives -30.1,
    // stored as 329.9.
    if (h < 0)
        h += 360;
    out.h = h;
    return out;
}

QRgb hsvToRgb(const Hsv& hsv) {
    // The double fmod brings any hue into [0, 360) before dividing into six sectors: -30 becomes
    // 330, giving 5.5; 360 becomes 0.
    const double h = std::fmod(std::fmod(hsv.h, 360) + 360, 360) / 60;
    const double s = std::clamp(hsv.s, 0.0, 1.0), v = std::clamp(hsv.v, 0.0, 1.0);
    // The modulo keeps the sector within 0..5.
    const int sector = int(h) % 6;
    const double f = h - std::floor(h);
    // Example h 30, s 1, v 1: h is 0.5, sector 0, f 0.5, p 0, t 0.5, giving (255, 128, 0) after
    // rounding 127.5 up.
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    switch (sector) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    const auto byte = [](double x) { return int(std::lround(x * 255)); };
    return qRgb(byte(r), byte(g), byte(b));
}

HsvFields hsvFields(const Hsv& hsv) {
    HsvFields f;
    // A hue of 359.6 rounds to 360 and the modulo makes it 0.
    f.h = int(std::lround(hsv.h)) % 360;
    // The fields scale by 99, so s 0.5 gives lround(49.5) = 50.
    f.s = int(std::lround(std::clamp(hsv.s, 0.0, 1.0) * 99));
    f.v = int(std::lround(std::clamp(hsv.v, 0.0, 1.0) * 99));
    return f;
}

double saturationFromField(int s) {
    return std::clamp(s, 0, 99) / 99.0;
}
double valueFromField(int v) {
    return std::clamp(v, 0, 99) / 99.0;
}

QList<int> paletteOrder(const QList<QRgb>& colors, PaletteSort sort) {
    QList<int> order(colors.size());
    // Starts as the stored order 0, 1, 2, ... so None and equal keys both keep it.
    std::iota(order.begin(), order.end(), 0);
    if (sort == PaletteSort::None)
        return order;
    // HSL keys, as the colour's own HSL model gives them (hue of a grey counts as -1, first).
    QList<double> key(colors.size());
    for (qsizetype i = 0; i < colors.size(); ++i) {
        const QColor c = QColor::fromRgb(colors[i]);
        switch (sort) {
        case PaletteSort::Hue:
            key[i] = c.hslHueF();
            break;
        case PaletteSort::Luminance:
            key[i] = c.lightnessF();
            break;
        // Saturation is the only sort left here, since None returned above.
        default:
            key[i] = c.hslSaturationF();
            break;
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key[a] < key[b]; });
    return order;
}

} // namespace kestrova
