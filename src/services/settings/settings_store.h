#pragma once
// The per-user settings store: one INI file under the XDG config folder
// ($XDG_CONFIG_HOME/Kestrova/Kestrova.conf) holding the values of the settings table, plus the
// values other dialogs keep beside them (for example the open dialog's placement).
//
// Reading never creates the file; a missing file, a missing value or a value of another type
// leaves the caller's default. Writing swallows every error: settings are a convenience, never a
// reason to interrupt the user.
#include "services/settings/tool_state.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

namespace kestrova {

QString settingsFilePath();

// The store for reading; nullptr when it does not exist or cannot be read.
std::unique_ptr<QSettings> openSettingsForReading();
// The store for writing, creating its folder when missing.
std::unique_ptr<QSettings> openSettingsForWriting();

// Typed reads: nothing when the value is missing or not of the asked type.
std::optional<int> readSettingInteger(const QSettings& settings, const QString& name);
std::optional<bool> readSettingBoolean(const QSettings& settings, const QString& name);
std::optional<QString> readSettingString(const QSettings& settings, const QString& name);

// The stored CurrentLanguage, if the store exists and holds it (read by LoadTranslations before
// any window exists).
std::optional<QString> readStoredLanguageCode();

// Overwrites the fields of `state` whose values are stored; every other field keeps its value.
// The API key comes from the secret store.
void LoadSettingsFromRegistry(ToolState& state);
// Writes every value of the table from `state`, the current language code from the translation
// module, and the API key to the secret store (never into the settings file).
void SaveSettingsInRegistry(const ToolState& state);

} // namespace kestrova
