#pragma once
// The main window's commands as data: one row per action (name, category, English caption,
// shortcut, flags) and one layout list per menu. Menus, captions after a language change and the
// enabled-state rules all read these tables.
#include <QString>

#include <span>

namespace kestrova {

enum ActionFlag : unsigned {
    ActionNoFlags = 0,
    ActionHidden = 1u << 0,    // exists, never shown
    ActionKept = 1u << 1,      // keeps its designed caption, never re-captioned
    ActionCheckable = 1u << 2, // has a check mark
    ActionSubmenu = 1u << 3,   // holds a submenu (built from the layout or at run time)
};

struct ActionSpec {
    const char* name;       // objectName of the QAction
    const char* category;   // "File", "Edit", "Image", "Layers", "Colors", "Filters", "AI", "View", "Help"
    const char* caption[3]; // English text; several parts are translated one by one, joined " / "
    const char* suffix;     // appended after translation ("..." for commands that open a dialog)
    const char* shortcut;   // portable key sequence text, or nullptr
    unsigned flags;
    int tag; // zoom filter ordinal, zoom per cent, channel order...
};

// Menu layout entries: an action name, "-" for a separator, "-h" for a hidden separator,
// ">Name" to open the submenu of action Name, "<" to close it.
struct MenuSpec {
    const char* name;    // objectName of the QMenu
    const char* caption; // English title
    std::span<const char* const> entries;
};

std::span<const ActionSpec> actionSpecs();
std::span<const MenuSpec> menuSpecs();
const ActionSpec* findActionSpec(const QString& name);

// The caption an action shows in the current language: each part translated, joined with " / ",
// then the suffix. Kept actions return their designed caption (without "&" markers, which the
// menu turns into accelerators).
QString translatedCaption(const ActionSpec& spec);

} // namespace kestrova
