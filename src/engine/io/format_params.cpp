/*
 * Holds one constant table of parameter specs that drives validation, defaults, the dialog's
 * choices and the text form. FormatParams stores only values that were set, each converted by set
 * into the canonical form of its declared type; the getters fall back to the table's default.
 * toText and fromText write and read a version line, an optional dpi line and sorted key=value
 * lines; saveToFile writes through writeFileAtomically and loadFromFile refuses files over 1 MiB.
 */
#include "engine/io/format_params.h"

#include "engine/util/atomic_file.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrova {

namespace {
using T = FormatParamType;
// clang-format off
constexpr std::array kSpecs{
    FormatParamSpec{"bmp.bitsPerPixel", "Bits per pixel", T::Choice, 0, 4, 3, "1|4|8|24|32"},
    FormatParamSpec{"bmp.compression", "RLE compression", T::Bool, 0, 1, 0, nullptr},
    FormatParamSpec{"gif.colors", "Colours", T::Int, 2, 256, 256, nullptr},
    FormatParamSpec{"gif.dither", "Dither", T::Bool, 0, 1, 1, nullptr},
    FormatParamSpec{"gif.interlaced", "Interlaced", T::Bool, 0, 1, 0, nullptr},
    FormatParamSpec{"hdp.quality", "Quality (100 = lossless)", T::Int, 1, 100, 90, nullptr},
    FormatParamSpec{"jpeg.optimize", "Optimise Huffman tables", T::Bool, 0, 1, 0, nullptr},
    FormatParamSpec{"jpeg.progressive", "Progressive", T::Bool, 0, 1, 0, nullptr},
    FormatParamSpec{"jpeg.quality", "Quality", T::Int, 1, 100, 80, nullptr},
    FormatParamSpec{"jpeg.subsampling", "Chroma subsampling", T::Choice, 0, 3, 2, "4:4:4|4:2:2|4:2:0|4:4:0"},
    FormatParamSpec{"jpeg2000.rate", "Rate (1 = lossless)", T::Real, 0.001, 1.0, 1.0, nullptr},
    FormatParamSpec{"pcx.bitsPerPixel", "Bits per pixel", T::Choice, 0, 1, 1, "8|24"},
    FormatParamSpec{"pdf.margin", "Margin (mm)", T::Real, 0, 100, 10, nullptr},
    FormatParamSpec{"pdf.orientation", "Orientation", T::Choice, 0, 2, 0, "Auto|Portrait|Landscape"},
    FormatParamSpec{"pdf.pageSize", "Page size", T::Choice, 0, 6, 0, "A4|Letter|Legal|A3|A5|B5|Image"},
    FormatParamSpec{"png.compression", "Compression level", T::Int, 0, 9, 6, nullptr},
    FormatParamSpec{"png.interlaced", "Interlaced", T::Bool, 0, 1, 0, nullptr},
    FormatParamSpec{"tga.rle", "RLE compression", T::Bool, 0, 1, 1, nullptr},
    FormatParamSpec{"tiff.bitsPerSample", "Bits per sample", T::Choice, 0, 1, 0, "8|16"},
    FormatParamSpec{"tiff.compression", "Compression", T::Choice, 0, 5, 1, "None|LZW|Deflate|PackBits|JPEG|CCITT G4"},
    FormatParamSpec{"tiff.jpegQuality", "JPEG quality", T::Int, 1, 100, 80, nullptr},
    FormatParamSpec{"tiff.predictor", "Horizontal predictor", T::Bool, 0, 1, 1, nullptr},
    FormatParamSpec{"webp.lossless", "Lossless", T::Bool, 0, 1, 0, nullptr},
    FormatParamSpec{"webp.quality", "Quality", T::Int, 1, 100, 80, nullptr},
};
// clang-format on
constexpr const char* kVersionLine = "kestrova-formatparams 1";
} // namespace

// The table is a namespace-scope constant, so the span stays valid for the whole run.
std::span<const FormatParamSpec> formatParamSpecs() { return kSpecs; }

// Linear, case-sensitive search of the table; unknown keys give null.
const FormatParamSpec* findFormatParam(const QString& key) {
    for (const auto& s : kSpecs)
        if (key == QLatin1String(s.key))
            return &s;
    return nullptr;
}

// "8|16" gives ["8", "16"]; a spec without choices gives an empty list.
QStringList formatParamChoices(const FormatParamSpec& spec) {
    return spec.choices ? QString::fromLatin1(spec.choices).split(u'|') : QStringList{};
}

namespace {
// For a Choice the default is an index into its entries: jpeg.subsampling with 2 gives "4:2:0".
// For a Bool any nonzero default is true.
QVariant defaultOf(const FormatParamSpec& s) {
    switch (s.type) {
    case T::Int: return int(s.defaultValue);
    case T::Real: return s.defaultValue;
    case T::Bool: return s.defaultValue != 0;
    case T::Choice: return formatParamChoices(s).value(int(s.defaultValue));
    }
    return {};
}

// Parses text or a variant into the canonical value of the parameter's declared type; invalid gives null.
QVariant canonical(const FormatParamSpec& s, const QVariant& v) {
    const QString text = v.toString().trimmed();
    bool ok = false;
    switch (s.type) {
    case T::Int: {
        // An int variant is taken as it is; anything else is parsed from the trimmed text, so " 85
        // " gives 85 and "85.5" fails. The range is inclusive: jpeg.quality accepts 1 and 100 and
        // refuses 0 and 101.
        const int i = v.typeId() == QMetaType::Int ? v.toInt(&ok) : text.toInt(&ok);
        if (!ok || i < s.minimum || i > s.maximum)
            return {};
        return i;
    }
    case T::Real: {
        const double d = text.toDouble(&ok);
        // isfinite is needed because NaN fails both range comparisons and would otherwise slip
        // through; for jpeg2000.rate 0.0005 is refused and 0.001 accepted.
        if (!ok || !std::isfinite(d) || d < s.minimum || d > s.maximum)
            return {};
        return d;
    }
    case T::Bool:
        if (v.typeId() == QMetaType::Bool)
            return v.toBool();
        // Only 1, 0, true and false are accepted as text, the last two in any case; "yes" gives
        // null.
        if (text == u"1" || text.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (text == u"0" || text.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
        return {};
    case T::Choice:
        // Matching ignores case, but the table's own spelling is stored: "lzw" is kept as "LZW".
        for (const QString& c : formatParamChoices(s))
            if (c.compare(text, Qt::CaseInsensitive) == 0)
                return c;
        return {};
    }
    return {};
}
} // namespace

int FormatParams::intValue(const QString& key) const {
    const auto* s = findFormatParam(key);
    // A known key that is unset gives the table default (png.compression gives 6); an unknown key
    // gives 0.
    return m_values.value(key, s ? defaultOf(*s) : QVariant(0)).toInt();
}

double FormatParams::realValue(const QString& key) const {
    const auto* s = findFormatParam(key);
    return m_values.value(key, s ? defaultOf(*s) : QVariant(0.0)).toDouble();
}

bool FormatParams::boolValue(const QString& key) const {
    const auto* s = findFormatParam(key);
    return m_values.value(key, s ? defaultOf(*s) : QVariant(false)).toBool();
}

QString FormatParams::choiceValue(const QString& key) const {
    const auto* s = findFormatParam(key);
    // An unknown key with no stored value gives an empty string.
    return m_values.value(key, s ? defaultOf(*s) : QVariant()).toString();
}

bool FormatParams::set(const QString& key, const QVariant& value) {
    const auto* s = findFormatParam(key);
    if (!s)
        return false;
    // Because values are stored only in canonical form, toText writes and operator== compares the
    // same spelling whatever form set was given.
    QVariant v = canonical(*s, value);
    if (!v.isValid())
        return false;
    // A new value replaces any earlier one for the key.
    m_values.insert(key, v);
    return true;
}

QString FormatParams::toText() const {
    QString out = QLatin1String(kVersionLine) + u'\n';
    // The line is written when either value is positive: dpiX 300 with dpiY 0 gives "dpi=300 0".
    if (dpiX > 0 || dpiY > 0)
        out += QStringLiteral("dpi=%1 %2\n").arg(dpiX).arg(dpiY);
    // QMap iterates in key order, which gives the sorted lines.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        const QVariant& v = it.value();
        // Bools are written as "true" or "false", forms that canonical reads back.
        const QString text = v.typeId() == QMetaType::Bool ? (v.toBool() ? QStringLiteral("true")
                                                                           : QStringLiteral("false"))
                                                           : v.toString();
        out += it.key() + u'=' + text + u'\n';
    }
    return out;
}

FormatParams FormatParams::fromText(const QString& text) {
    FormatParams p;
    const QStringList lines = text.split(u'\n');
    // Only the prefix is checked, not the number after it; text without this line gives default
    // parameters.
    if (lines.isEmpty() || !lines.first().trimmed().startsWith(QLatin1String("kestrova-formatparams")))
        return p;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // eq <= 0 skips lines with no '=' and lines whose key before '=' would be empty.
        if (line.isEmpty() || line.startsWith(u'#') || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"dpi") {
            // Both numbers are needed: "dpi=300 300" sets both, while "dpi=300" leaves both at 0;
            // negative values and values of 1e6 or more are ignored.
            const QStringList parts = value.split(u' ', Qt::SkipEmptyParts);
            bool okX = false, okY = false;
            const double x = parts.value(0).toDouble(&okX), y = parts.value(1).toDouble(&okY);
            if (okX && okY && x >= 0 && y >= 0 && x < 1e6 && y < 1e6) {
                p.dpiX = x;
                p.dpiY = y;
            }
            continue;
        }
        // The result of set is ignored, so unknown keys and invalid values are dropped silently; a
        // later line for the same key replaces an earlier one.
        p.set(key, value);
    }
    return p;
}

bool FormatParams::saveToFile(const QString& path, QString* error) const {
    const QString reason = writeFileAtomically(path, toText().toUtf8());
    if (error)
        *error = reason;
    // An empty reason from writeFileAtomically means success.
    return reason.isEmpty();
}

FormatParams FormatParams::loadFromFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives default parameters, just as a missing one does.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A settings file, never large; refuse anything absurd instead of reading it whole.
    if (f.size() > 1 << 20)
        return {};
    return fromText(QString::fromUtf8(f.readAll()));
}

} // namespace kestrova
