/*
 * Builds and parses the "key=value;" description string of a record. Saving formats the variant
 * settings into a fixed template and replaces values the reader would reject, such as a negative
 * grid size or a non-finite resolution, with values it accepts. Reading looks up each key with
 * valueOf and applies only the keys present, in a fixed order. It returns false at the first value
 * that does not parse or is out of range, with the keys before it already applied. valueOf returns
 * a null string for a missing key and an empty one for an empty value, which is how an absent key
 * is told apart from a bad one.
 */
#include "engine/io/kstv/project_description.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// The value of `key` in text, or a null string when the key is absent.
QString valueOf(const QString& text, const QString& key) {
    const QString marker = key + QLatin1Char('=');
    // The first occurrence of "key=" wins, and any later duplicate is ignored.
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype from = at + marker.size();
    const qsizetype end = text.indexOf(QLatin1Char(';'), from);
    // When no ';' follows, the value runs to the end of the text (mid with length -1).
    const QString value = text.mid(from, end < 0 ? -1 : end - from);
    // An empty value such as "DPI=;" is returned as an empty, non-null string. Numeric keys then
    // fail on it instead of treating it as missing.
    return value.isNull() ? QString(QLatin1String("")) : value;
}

QString formatNumber(double v) {
    // Whole numbers print without a fraction: 300.0 gives "300" and 72.5 gives "72.5". The 1e15
    // bound keeps the qint64 conversion in range.
    if (v == std::floor(v) && std::abs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

} // namespace

QString SaveProjectParametersIntoFileDescription(const Document& document) {
    // SnapToGrid is written as -1 for on. The grid size is raised to 0 at least, and DPI is
    // limited to [0, 1e6], exactly the ranges the reader accepts.
    const VariantSettings& s = document.settings();
    // 0 is an unknown resolution and stays 0. A resolution in centimetres adds one key after
    // the five, which readers that do not know it pass over.
    QString text = QStringLiteral("VersionName=%1;LockAspectRatio=%2;SnapToGrid=%3;GridCellSize=%4;DPI=%5;")
                       .arg(s.versionName, QString::number(int(s.aspectRatioMode)),
                            s.snapToGrid ? QStringLiteral("-1") : QStringLiteral("0"),
                            QString::number(std::max(0, s.snapDistance)),
                            formatNumber(std::isfinite(s.dpiX) && s.dpiX > 0 ? std::min(s.dpiX, 1e6) : 0.0));
    if (s.resolutionUnit == ResolutionUnit::Centimetre)
        text += QStringLiteral("ResolutionUnit=cm;");
    return text;
}

bool ReadProjectParametersFromFileDescription(Document& document, const QString& description, QString* error) {
    VariantSettings& s = document.settings();
    // The lambda returns false so each check can end with return fail(...). The message quotes the
    // raw, untrimmed value.
    auto fail = [&](const QString& key, const QString& value) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a valid value for %2").arg(value, key);
        return false;
    };

    const QString name = valueOf(description, QStringLiteral("VersionName"));
    if (!name.isNull())
        s.versionName = name;

    const QString aspect = valueOf(description, QStringLiteral("LockAspectRatio"));
    if (!aspect.isNull()) {
        bool ok = false;
        // Surrounding spaces are allowed: " 2 " parses as 2, which is valid only when it is below
        // kAspectRatioModeCount.
        const int v = aspect.trimmed().toInt(&ok);
        if (!ok || v < 0 || v >= kAspectRatioModeCount)
            return fail(QStringLiteral("LockAspectRatio"), aspect);
        s.aspectRatioMode = AspectRatioMode(v);
    }

    const QString snap = valueOf(description, QStringLiteral("SnapToGrid"));
    if (!snap.isNull()) {
        const QString v = snap.trimmed();
        // Both -1 (as written) and 1 mean on, and True/False match in any case. Anything else,
        // including an empty value, fails.
        if (v == QLatin1String("-1") || v == QLatin1String("1") || v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            s.snapToGrid = true;
        else if (v == QLatin1String("0") || v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            s.snapToGrid = false;
        else
            return fail(QStringLiteral("SnapToGrid"), snap);
    }

    const QString cell = valueOf(description, QStringLiteral("GridCellSize"));
    if (!cell.isNull()) {
        bool ok = false;
        const int v = cell.trimmed().toInt(&ok);
        if (!ok || v < 0)
            return fail(QStringLiteral("GridCellSize"), cell);
        s.snapDistance = v;
    }

    const QString dpi = valueOf(description, QStringLiteral("DPI"));
    if (!dpi.isNull()) {
        bool ok = false;
        const double v = dpi.trimmed().toDouble(&ok);
        // The range matches the limits the writer applies, so every description written here reads
        // back.
        if (!ok || !std::isfinite(v) || v < 0 || v > 1e6)
            return fail(QStringLiteral("DPI"), dpi);
        // The key holds the horizontal resolution only: a vertical one already read with the
        // same horizontal value (the record's own fields) is kept.
        if (v != s.dpiX || v == 0)
            s.dpiY = v;
        // For example, if the record fields gave dpiX 300 and dpiY 150, DPI=300 keeps dpiY at 150,
        // DPI=200 sets both to 200, and DPI=0 sets both to 0. dpiX is assigned last because the
        // test compares against its old value.
        s.dpiX = v;
    }

    const QString unit = valueOf(description, QStringLiteral("ResolutionUnit"));
    // Any value other than "cm" (in any case) selects inches, so an unknown unit never fails the
    // read.
    if (!unit.isNull())
        s.resolutionUnit = unit.trimmed().compare(QLatin1String("cm"), Qt::CaseInsensitive) == 0
                               ? ResolutionUnit::Centimetre
                               : ResolutionUnit::Inch;
    return true;
}

} // namespace kestrova
