#pragma once
// Every value of the settings store: its name, its type and its default, as one table.
#include "services/settings/tool_state.h"

#include <span>
#include <variant>

namespace kestrova {

enum class SettingType {
    Integer,     // a 32-bit number
    Boolean,     // stored 1/0, read as true when not 0
    OnOff,       // stored 1/0, read as true only when 1 (window_m, StayOnTop)
    String,      // text, taken whole
    Colour,      // the integer 0x00BBGGRR
    StyleFlags,  // three characters "0"/"1": bold, italic, underline
    Language,    // the current language code, kept by the translation module
    Secret,      // the API key, kept in the secret store and never written to the settings file
};

using SettingField = std::variant<std::monostate, int ToolState::*, bool ToolState::*,
                                  QString ToolState::*, QColor ToolState::*,
                                  FontStyleFlags ToolState::*>;

struct SettingSpec {
    const char* name;
    SettingType type;
    SettingField field;
    // The default in the table's own notation ("0x242220", "true", ".jpg", "000"); nullptr when
    // the default comes from elsewhere (window placement: the design size, centred; language: the
    // system's; API key: empty).
    const char* defaultValue;
};

std::span<const SettingSpec> settingsTable();
const SettingSpec* findSetting(QStringView name);

// Sets every table field of the state to the table's default.
void applySettingDefaults(ToolState& state);

} // namespace kestrova
