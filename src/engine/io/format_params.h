#pragma once
// Format parameters of image output (quality, compression, bit depth, page size, ...), declared
// once as a table. The export dialog, the command-line tool and the codecs read the same table;
// the text form is what "formatparams.dt" holds.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <span>

namespace kestrova {

inline constexpr const char* kFormatParamsFileName = "formatparams.dt";

enum class FormatParamType { Int, Real, Bool, Choice };

struct FormatParamSpec {
    const char* key;     // "<format>.<name>", e.g. "jpeg.quality"
    const char* label;   // for the parameters dialog
    FormatParamType type;
    double minimum;
    double maximum;
    double defaultValue; // Choice: index into choices
    const char* choices; // Choice only: entries separated by '|'
};

std::span<const FormatParamSpec> formatParamSpecs();
const FormatParamSpec* findFormatParam(const QString& key);
QStringList formatParamChoices(const FormatParamSpec& spec);

class FormatParams {
public:
    // Values fall back to the table's default when unset.
    int intValue(const QString& key) const;
    double realValue(const QString& key) const;
    bool boolValue(const QString& key) const;
    QString choiceValue(const QString& key) const;

    // Validated against the table: unknown keys, wrong types and values outside the valid range
    // are refused (false) and leave the parameters unchanged. Choices take the entry's text.
    bool set(const QString& key, const QVariant& value);
    void reset(const QString& key) { m_values.remove(key); }
    bool isSet(const QString& key) const { return m_values.contains(key); }

    // Resolution written into files (0 = keep the image's own).
    double dpiX = 0;
    double dpiY = 0;

    // Text form: a version line, then "key=value" lines sorted by key. Reading skips unknown keys
    // and invalid values, so a file from a newer or older version still loads what it can.
    QString toText() const;
    static FormatParams fromText(const QString& text);
    // Replaces the file atomically; false with the reason in error when it cannot.
    bool saveToFile(const QString& path, QString* error = nullptr) const;
    static FormatParams loadFromFile(const QString& path); // defaults when missing or unreadable

    bool operator==(const FormatParams&) const = default;

private:
    QMap<QString, QVariant> m_values;
};

} // namespace kestrova
