/*
 * Loads and saves ToolState through the per-user INI file by walking the settings table. Each
 * SettingSpec names a ToolState member through a member pointer, and a visitor with one lambda per
 * member type converts between that member and the stored value. Loading works without the file
 * and leaves a member alone when its value is missing or does not parse; saving rewrites every
 * table entry. The API key is read from and written to the secret store, with the file's old copy
 * read only as a fallback.
 */
#include "services/settings/settings_store.h"

#include "services/settings/settings_table.h"
#include "services/translation/translator.h"
#include "platform/secret_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <limits>

namespace kestrova {

namespace {

const QString kApiKeySecret = QStringLiteral("APIKey");

// Merges lambdas into one callable with an overloaded operator(), so std::visit runs the lambda
// whose parameter matches the field pointer's type. The guide below deduces the lambda types.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A 32-bit value as written by this program (decimal) or by hand (0x hex). Unsigned values above
// the signed range wrap, as registry numbers do.
std::optional<int> parseInteger(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    qint64 value = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    // Accepts the union of the signed and unsigned 32-bit ranges, then keeps the low 32 bits as an
    // int. For example, "0xFFFFFFFF" gives -1 and "-5" stays -5, while "4294967296" and a bare
    // "0x" give none.
    if (!ok || value < std::numeric_limits<qint32>::min() ||
        value > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return static_cast<int>(static_cast<quint32>(static_cast<qint64>(value) & 0xFFFFFFFF));
}

} // namespace

QString settingsFilePath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Kestrova/Kestrova.conf"));
}

std::unique_ptr<QSettings> openSettingsForReading() {
    const QString path = settingsFilePath();
    // QSettings reports no error for a path that does not exist, so this check is what turns a
    // missing file into nullptr.
    if (!QFileInfo(path).isFile())
        return nullptr;
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (settings->status() != QSettings::NoError)
        return nullptr;
    return settings;
}

std::unique_ptr<QSettings> openSettingsForWriting() {
    const QString path = settingsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

std::optional<int> readSettingInteger(const QSettings& settings, const QString& name) {
    const QVariant value = settings.value(name);
    // Whatever type QSettings hands back, the value is parsed as text by parseInteger, so the same
    // range, hex and wrap rules apply. A bool or any unlisted type gives none.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        return parseInteger(value.toString());
    default:
        return std::nullopt;  // missing, or a list or binary value
    }
}

std::optional<bool> readSettingBoolean(const QSettings& settings, const QString& name) {
    const std::optional<int> value = readSettingInteger(settings, name);
    if (!value)
        return std::nullopt;
    return *value != 0;
}

std::optional<QString> readSettingString(const QSettings& settings, const QString& name) {
    const QVariant value = settings.value(name);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QString> readStoredLanguageCode() {
    const std::unique_ptr<QSettings> settings = openSettingsForReading();
    if (!settings)
        return std::nullopt;
    return readSettingString(*settings, QStringLiteral("CurrentLanguage"));
}

void LoadSettingsFromRegistry(ToolState& state) {
    const std::unique_ptr<QSettings> settings = openSettingsForReading();
    if (settings) {
        // Each entry overwrites its member only when its stored value parses. A missing or bad
        // value keeps what the member already held, which after construction is the table default.
        for (const SettingSpec& spec : settingsTable()) {
            const QString name = QString::fromLatin1(spec.name);
            std::visit(
                Overloaded{
                    [](std::monostate) {},
                    [&](int ToolState::*field) {
                        if (const auto v = readSettingInteger(*settings, name))
                            state.*field = *v;
                    },
                    [&](bool ToolState::*field) {
                        // For OnOff entries only exactly 1 is true, so a stored 2 reads as off
                        // there but as on for a Boolean entry.
                        if (const auto v = readSettingInteger(*settings, name))
                            state.*field = spec.type == SettingType::OnOff ? *v == 1 : *v != 0;
                    },
                    [&](QString ToolState::*field) {
                        if (const auto v = readSettingString(*settings, name))
                            state.*field = *v;
                    },
                    [&](QColor ToolState::*field) {
                        // Stored colours are the BGR word; casting back to unsigned restores the
                        // bits of a value that parseInteger returned as negative.
                        if (const auto v = readSettingInteger(*settings, name))
                            state.*field = colorFromTColor(static_cast<std::uint32_t>(*v));
                    },
                    [&](FontStyleFlags ToolState::*field) {
                        if (const auto v = readSettingString(*settings, name))
                            state.*field = FontStyleFlags::fromString(*v);
                    },
                },
                spec.field);
        }
        // Both coordinates must parse; one alone leaves the flag false.
        state.fWindowPositionStored = readSettingInteger(*settings, QStringLiteral("window_x")) &&
                                      readSettingInteger(*settings, QStringLiteral("window_y"));
    }

    state.fAPIKey = readSecret(kApiKeySecret);
    // An older store kept the key in the settings file: take it over until it is saved again.
    if (state.fAPIKey.isEmpty() && settings) {
        if (const auto legacy = readSettingString(*settings, QStringLiteral("APIKey")))
            state.fAPIKey = *legacy;
    }
}

void SaveSettingsInRegistry(const ToolState& state) {
    const std::unique_ptr<QSettings> settings = openSettingsForWriting();
    for (const SettingSpec& spec : settingsTable()) {
        const QString name = QString::fromLatin1(spec.name);
        switch (spec.type) {
        case SettingType::Language:
            // The Language entry has no member, so its value comes from the translation module;
            // readStoredLanguageCode later finds it under this name.
            settings->setValue(name, currentLanguageCode());
            continue;
        case SettingType::Secret:
            // Removing the entry on every save also clears a key that the older store left in the
            // file.
            settings->remove(name);  // never in the clear
            continue;
        default:
            break;
        }
        std::visit(Overloaded{
                       [](std::monostate) {},
                       [&](int ToolState::*field) { settings->setValue(name, state.*field); },
                       [&](bool ToolState::*field) { settings->setValue(name, state.*field ? 1 : 0); },
                       [&](QString ToolState::*field) { settings->setValue(name, state.*field); },
                       [&](QColor ToolState::*field) {
                           settings->setValue(name, static_cast<int>(tColorFromColor(state.*field)));
                       },
                       [&](FontStyleFlags ToolState::*field) {
                           settings->setValue(name, (state.*field).toString());
                       },
                   },
                   spec.field);
    }
    settings->sync();  // errors (read-only folder, full disk) are deliberately ignored
    // Written after sync, whatever the outcome of sync.
    writeSecret(kApiKeySecret, state.fAPIKey);
}

} // namespace kestrova
