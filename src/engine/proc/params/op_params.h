#pragma once
// Parameters of an image operation: each operation keeps its parameters in a plain struct and
// describes its fields once, in a table of ParamField. The table gives the dialogs their controls
// (label, range, default, decimals) and every struct a text form that presets store and replay:
//
//   "v=1;brightness=12;contrast=-5;exposure=0.25"
//
// "v" is the version of the operation's parameters; fields missing from a text keep their
// defaults, unknown ones are skipped, and every value is clamped to its field's range, so old
// and damaged texts still give usable parameters.
#include <QColor>
#include <QString>
#include <QStringList>

#include <span>
#include <variant>

namespace kestrova {

template <class P> struct ParamField {
    using Member = std::variant<int P::*, double P::*, bool P::*, QColor P::*, QString P::*>;
    const char* key;   // name in the text form ("brightness")
    const char* label; // English caption of its control ("Brightness:")
    Member member;
    double min = 0; // range of int and double fields
    double max = 0;
    int decimals = 0; // digits after the point a double field keeps (its slider's step)
    // An int field that picks one of several choices: their English names, separated by '|'
    // (value 0 is the first; min and max span them). The dialog shows a list instead of a slider.
    const char* items = nullptr;
    // A size on the picture (a radius, an offset, a window): the preview, made from a reduced
    // copy, scales it by the copy's scale so the preview looks as the full-size result will.
    bool spatial = false;
};

// Values of a params struct by key, as text (colours "#rrggbb", strings percent-encoded).
template <class P> QString paramsToText(const P& p, std::span<const ParamField<P>> fields, int version);
// Reads `text` into `p` (starting from what `p` holds). Returns false when the text is not a
// parameter text at all (no "v=" first); `p` then keeps what it had.
template <class P> bool paramsFromText(P& p, const QString& text, std::span<const ParamField<P>> fields);
// Every field of `p` clamped to its range.
template <class P> void clampParams(P& p, std::span<const ParamField<P>> fields);

// ---- implementation ---------------------------------------------------------------------------

namespace detail {
QString encodeParamString(const QString& s);
QString decodeParamString(const QString& s);
double clampParam(double v, double lo, double hi);
} // namespace detail

template <class P> QString paramsToText(const P& p, std::span<const ParamField<P>> fields, int version) {
    QStringList parts{QStringLiteral("v=%1").arg(version)};
    for (const ParamField<P>& f : fields) {
        QString value;
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(p.*member)>;
                if constexpr (std::is_same_v<T, int>)
                    value = QString::number(p.*member);
                else if constexpr (std::is_same_v<T, double>)
                    value = QString::number(p.*member, 'g', 12);
                else if constexpr (std::is_same_v<T, bool>)
                    value = (p.*member) ? QStringLiteral("1") : QStringLiteral("0");
                else if constexpr (std::is_same_v<T, QColor>)
                    value = (p.*member).name(QColor::HexRgb);
                else
                    value = detail::encodeParamString(p.*member);
            },
            f.member);
        parts << QString::fromLatin1(f.key) + QLatin1Char('=') + value;
    }
    return parts.join(QLatin1Char(';'));
}

template <class P> void clampParams(P& p, std::span<const ParamField<P>> fields) {
    for (const ParamField<P>& f : fields)
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(p.*member)>;
                if constexpr (std::is_same_v<T, int>)
                    p.*member = int(detail::clampParam(p.*member, f.min, f.max));
                else if constexpr (std::is_same_v<T, double>)
                    p.*member = detail::clampParam(p.*member, f.min, f.max);
            },
            f.member);
}

template <class P> bool paramsFromText(P& p, const QString& text, std::span<const ParamField<P>> fields) {
    const QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || !parts.front().trimmed().startsWith(QLatin1String("v=")))
        return false;
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = part.left(eq).trimmed();
        const QString value = part.mid(eq + 1).trimmed();
        for (const ParamField<P>& f : fields) {
            if (key != QLatin1String(f.key))
                continue;
            std::visit(
                [&](auto member) {
                    using T = std::remove_cvref_t<decltype(p.*member)>;
                    bool ok = false;
                    if constexpr (std::is_same_v<T, int>) {
                        const double v = value.toDouble(&ok);
                        if (ok)
                            p.*member = int(detail::clampParam(v, f.min, f.max));
                    } else if constexpr (std::is_same_v<T, double>) {
                        const double v = value.toDouble(&ok);
                        if (ok)
                            p.*member = detail::clampParam(v, f.min, f.max);
                    } else if constexpr (std::is_same_v<T, bool>) {
                        p.*member = value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                    } else if constexpr (std::is_same_v<T, QColor>) {
                        const QColor c = QColor::fromString(value);
                        if (c.isValid())
                            p.*member = c;
                    } else {
                        p.*member = detail::decodeParamString(value);
                    }
                },
                f.member);
        }
    }
    return true;
}

} // namespace kestrova
