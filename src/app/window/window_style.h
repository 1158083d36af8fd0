#pragma once
// The program's window style "ZavorOrudarOrove": a dark look on top of Qt's Fusion style, with
// the light icons of the icon theme (useIconTheme).
#include <QString>

namespace kestrova {

inline constexpr const char* kWindowStyleName = "ZavorOrudarOrove";
// Applies the named style to the application; returns false (and leaves the default look) for a
// name the program does not know.
bool applyWindowStyle(const QString& name);

} // namespace kestrova
