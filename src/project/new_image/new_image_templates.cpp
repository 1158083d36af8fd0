/*
 * Implements the dialog's rules as free functions that keep no widget state. They build the
 * template catalogue from the px, mm and in helpers, convert between units through inches, read
 * and write locale numbers, and make the caption and picture of each template button. They also
 * check whether OK may be pressed and work out the final pixel size. newImagePixelSize reports a
 * failure as an untranslated text with arguments, which NewImageSize::message translates and fills
 * only when it is shown.
 */
#include "project/new_image/new_image_templates.h"

#include "engine/util/rounding.h"

#include "services/translation/translator.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova {

namespace {
// Halves-to-even rounding kept as a floating-point value (measures in any unit).
double roundHalfToEvenF(double value) {
    return double(roundHalfToEven(value));
}
} // namespace

namespace {

// Pixel templates default to 72 DPI, while the mm and in helpers always give 300 DPI.
ImageTemplate px(const char* name, double w, double h, int dpi = 72) {
    return {QString::fromUtf8(name), w, h, dpi, MeasureUnit::Pixels};
}
ImageTemplate mm(const char* name, double w, double h) {
    return {QString::fromUtf8(name), w, h, 300, MeasureUnit::Millimetres};
}
ImageTemplate in(const char* name, double w, double h) {
    return {QString::fromUtf8(name), w, h, 300, MeasureUnit::Inches};
}

// Units per inch; pixels use the resolution.
double unitsPerInch(MeasureUnit unit, double dpi) {
    switch (unit) {
    case MeasureUnit::Pixels: return dpi;
    case MeasureUnit::Inches: return 1.0;
    case MeasureUnit::Centimetres: return 2.54;
    case MeasureUnit::Millimetres: return 25.4;
    }
    return 1.0;
}

// The largest side and area the dialog creates: a blank 8-bit RGBA canvas of this size still fits
// comfortably in memory, and anything larger is almost certainly a typing slip.
constexpr int kMaxSide = 65535;
// 2^29 is 536870912 pixels, which the size error shows as 536 megapixels through integer division.
constexpr qint64 kMaxPixels = qint64(1) << 29;

// Unlike readReal, "12.0" fails here, which is why pixel sizes and every DPI must be typed as
// whole numbers.
std::optional<int> readInteger(const QString& text, const QLocale& locale) {
    bool ok = false;
    const int value = locale.toInt(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Without group separators, 1640 is written "1640" rather than "1,640", so the text reads back
// with readReal or readInteger.
QLocale plain(const QLocale& locale) {
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

} // namespace

// Only the Mobile templates passed m take the given DPI; the rest keep their fixed values.
// Templates with an empty name get captions that start with a space.
std::vector<TemplateCategory> templateCatalogue(int mobileDefaultDpi) {
    const int m = mobileDefaultDpi;
    return {
        {KTR("Social"),
         {px(KTR("FB Page Cover"), 1640, 664), px(KTR("FB Event Image"), 1920, 1080),
          px(KTR("FB Group Header"), 1640, 856), px("Instagram", 1080, 1080), px("Insta Story", 1080, 1920),
          px(KTR("Insta Portrait"), 1080, 1350), px(KTR("YouTube Thumbnail"), 1280, 720),
          px(KTR("YouTube Profile"), 800, 800), px(KTR("YouTube Cover"), 2560, 1440),
          px(KTR("Twitter Profile"), 400, 400), px(KTR("Twitter Header"), 1500, 500)}},
        {KTR("Print"),
         {mm("A3", 297, 420), mm("A4", 210, 297), mm("A5", 148, 210), mm("B3", 353, 500), mm("B4", 250, 353),
          mm("B5", 176, 250), in(KTR("Letter"), 8.5, 11), in(KTR("Ledger"), 11, 17),
          in(KTR("Business Card"), 3.5, 2)}},
        {KTR("Photo"),
         {in(KTR("Wallet"), 2, 3), in(KTR("Enprint"), 3.5, 5), in("", 5, 7), in("", 8, 12), in("", 12, 18),
          in("", 16, 24), in("", 20, 30), in("", 24, 36)}},
        {KTR("Screen"),
         {px("VGA", 640, 480), px("XGA", 1024, 768), px("HD", 1280, 720), px("", 1366, 768),
          px("", 1600, 900), px("Full HD", 1920, 1080), px("2K", 2048, 1080), px("UHD", 3840, 2160),
          px("4K", 4096, 2160)}},
        {KTR("Mobile"),
         {px("iPhone 4", 640, 900, 326), px("iPhone 5", 640, 1136, 326), px("iPhone 6 7 8", 750, 1334, 326),
          px("iPhone 6+ 7+ 8+", 1080, 1920, 401), px("iPhone X", 1125, 2436, 458),
          px("Samsung A5", 720, 1280, m), px("Samsung S5", 1080, 1920, m), px("Samsung S6", 1440, 2560, m),
          px("Samsung S8+", 1440, 2560, m), px("Google Pixel", 1080, 1920, m),
          px("iPad Mini 4", 1536, 2048, m), px("iPad Air 2", 1536, 2048, m),
          px("iPad Pro 9.7''", 1536, 2048, m), px("iPad Pro 10.5''", 1668, 2224, m),
          px("iPad Pro 12.9''", 2048, 2732, m)}},
        {KTR("Ads"),
         {px(KTR("Small Square"), 200, 200), px(KTR("Square"), 250, 250), px(KTR("Medium Rect"), 300, 250),
          px(KTR("Large Rect"), 336, 280), px(KTR("Mobile Leaderboard"), 320, 50),
          px(KTR("Large Mobile"), 320, 100), px(KTR("Banner"), 468, 60), px(KTR("Leaderboard"), 728, 90),
          px(KTR("Large Leaderboard"), 970, 90), px(KTR("Billboard"), 970, 250),
          px(KTR("Vertical Rect"), 240, 400), px(KTR("Skyscraper"), 120, 600), px(KTR("Half Page"), 300, 600),
          px(KTR("Portrait"), 300, 1050)}},
        {"2n",
         {px("", 16, 16), px("", 32, 32), px("", 64, 64), px("", 128, 128), px("", 256, 256),
          px("", 512, 512), px("", 1024, 1024), px("", 2048, 2048), px("", 4096, 4096)}},
    };
}

// The order must match MeasureUnit, because the dialog uses a unit's combo index as its enum
// value.
QStringList measureUnitNames() {
    return {QString::fromLatin1(KTR("pixels")), QString::fromLatin1(KTR("inches")),
            QString::fromLatin1(KTR("cm")), QString::fromLatin1(KTR("mm"))};
}

std::optional<double> convertMeasure(double value, MeasureUnit from, MeasureUnit to, double dpi) {
    if (from == to)
        return value;
    // Going to or from pixels at DPI 0 would divide by zero or collapse every size to 0, so
    // nothing is returned.
    if ((from == MeasureUnit::Pixels || to == MeasureUnit::Pixels) && dpi == 0)
        return std::nullopt;
    return value / unitsPerInch(from, dpi) * unitsPerInch(to, dpi);
}

// Writes fixed notation with the fewest digits that read back to the same double: 8.5 gives "8.5"
// and 1640.0 gives "1640".
QString shortestDecimal(double value, const QLocale& locale) {
    return plain(locale).toString(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> readReal(const QString& text, const QLocale& locale) {
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // Surrounding spaces are ignored, but infinities and NaN are refused as well as text that is
    // not a number.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString templateCaption(const ImageTemplate& t, const QString& unitName, const QLocale& locale) {
    return t.name + " " + shortestDecimal(t.width, locale) + " x " + shortestDecimal(t.height, locale) + " " +
           unitName;
}

QRect templateOutlineRect(const ImageTemplate& t, int side) {
    const double s = side;
    const double margin = roundHalfToEvenF(s / 10);
    const double k = (s - 2 * margin) / std::max(t.width, t.height);
    const int left = int(roundHalfToEvenF(s / 2 - t.width * k / 2));
    const int top = int(roundHalfToEvenF(s / 2 - t.height * k / 2));
    const int right = int(roundHalfToEvenF(s / 2 + t.width * k / 2));
    const int bottom = int(roundHalfToEvenF(s / 2 + t.height * k / 2));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QImage templateIcon(const ImageTemplate& t, int side) {
    // The picture starts fully transparent, so only the outline shows on the button.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRect r = templateOutlineRect(t, side);
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    // The outline sits inside the rectangle's corners, as a 2-pixel pen would draw it there.
    p.drawRect(QRectF(r).adjusted(1, 1, -0.0, -0.0));
    return image;
}

// Any text that is not a number, or a conversion that needs a DPI of 0, returns nothing. Pixels
// are rounded to whole numbers and other units to hundredths: 1280 px at 72 DPI to cm is 45.1555…,
// shown as "45.16".
std::optional<SizeTexts> convertSizeTexts(const QString& width, const QString& height, const QString& dpi,
                                          MeasureUnit from, MeasureUnit to, const QLocale& locale) {
    const auto w = readReal(width, locale);
    const auto h = readReal(height, locale);
    const auto d = readReal(dpi, locale);
    if (!w || !h || !d)
        return std::nullopt;
    const auto cw = convertMeasure(*w, from, to, *d);
    const auto ch = convertMeasure(*h, from, to, *d);
    if (!cw || !ch)
        return std::nullopt;
    auto show = [&](double v) {
        if (to == MeasureUnit::Pixels)
            return shortestDecimal(roundHalfToEvenF(v), locale);
        return shortestDecimal(roundHalfToEvenF(v * 100) / 100, locale);
    };
    return SizeTexts{show(*cw), show(*ch)};
}

// This check is looser than newImagePixelSize: fractional pixel sizes, a fractional DPI and a DPI
// of 0 all pass here and are refused only after OK.
bool newImageInputValid(const QString& title, const QString& width, const QString& height, const QString& dpi,
                        const QLocale& locale) {
    if (title.trimmed().isEmpty())
        return false;
    const auto w = readReal(width, locale);
    const auto h = readReal(height, locale);
    const auto d = readReal(dpi, locale);
    return w && h && d && *w > 0.00001 && *h > 0.00001 && *d >= 0;
}

// Other units are read as reals and converted at the DPI; pixels must be integers. The DPI itself
// must always be an integer, so "300.5" converts the size but then fails with kNotIntegerError.
NewImageSize newImagePixelSize(const QString& width, const QString& height, const QString& dpi, MeasureUnit unit,
                               const QLocale& locale) {
    NewImageSize result;
    // Returns a copy of result with only the error filled, so width, height and dpi stay 0 on
    // failure.
    auto fail = [&result](const char* text, QStringList args) {
        result.error = QString::fromUtf8(text);
        result.errorArgs = std::move(args);
        return result;
    };
    double w = 0;
    double h = 0;
    if (unit != MeasureUnit::Pixels) {
        const auto rw = readReal(width, locale);
        const auto rh = readReal(height, locale);
        const auto rd = readReal(dpi, locale);
        if (!rw || !rh || !rd) {
            // The argument is the first unreadable text, checked in the order width, height, DPI.
            return fail(kNotRealError, {!rw ? width : !rh ? height : dpi});
        }
        const auto cw = convertMeasure(*rw, unit, MeasureUnit::Pixels, *rd);
        const auto ch = convertMeasure(*rh, unit, MeasureUnit::Pixels, *rd);
        if (!cw || !ch) {
            return fail(kDpiNotSetError, {});
        }
        // Rounded half to even after conversion: 8.5 in at 300 DPI gives 2550 pixels.
        w = roundHalfToEvenF(*cw);
        h = roundHalfToEvenF(*ch);
    } else {
        const auto iw = readInteger(width, locale);
        const auto ih = readInteger(height, locale);
        if (!iw || !ih) {
            return fail(kNotIntegerError, {!iw ? width : height});
        }
        w = *iw;
        h = *ih;
    }
    const auto d = readInteger(dpi, locale);
    if (!d) {
        return fail(kNotIntegerError, {dpi});
    }
    // The product is taken in 64 bits because 65535 * 65535 would overflow an int. Zero or
    // negative sides fail here. 30000 x 20000 is 600 million pixels, so it fails the area limit.
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || qint64(w) * qint64(h) > kMaxPixels) {
        return fail(kSizeLimitError, {QString::number(w, 'f', 0), QString::number(h, 'f', 0),
                                      QString::number(kMaxSide), QString::number(kMaxPixels / 1000000)});
    }
    result.width = int(w);
    result.height = int(h);
    result.dpi = *d;
    return result;
}

// Each arg call fills the lowest remaining %n, so errorArgs must be in %1, %2… order.
QString NewImageSize::message() const {
    QString text = TranslateString(error);
    for (const QString& arg : errorArgs)
        text = text.arg(arg);
    return text;
}

} // namespace kestrova
