#pragma once
// Icons of the window: named icons of the freedesktop icon theme (QIcon::fromTheme), with the
// program's own SVGs (compiled in under ":/icons/fallback") for what the theme lacks, and the
// application's mark (":/icons/kestrova.svg", the same file installed into hicolor).
#include <QIcon>
#include <QString>
#include <QStringList>

#include <vector>

namespace kestrova {

// The theme the window asks for. The window is dark whatever the desktop uses, so the icons
// must be light: the dark variant of a complete theme installed with the program.
inline constexpr const char* kIconThemeName = "Papirus-Dark";

// Makes kIconThemeName the icon theme when it is installed in one of the XDG data folders (or
// under the installed program's share/icons), adding those folders to the search paths: the
// offscreen platform and a bare X server without a desktop offer neither a theme nor its paths.
// Returns whether the theme was found. Idempotent; applyWindowStyle calls it.
bool useIconTheme();

// One control's icon: theme names tried in order, then the fallback SVG (a file name under
// ":/icons/fallback", or null when the theme is relied on alone).
struct ControlIcon {
    const char* objectName;
    QStringList themeNames;
    const char* fallback;
};

// Every control of the main window that shows an icon, by object name.
const std::vector<ControlIcon>& controlIcons();

// The icon for the control of that object name (an empty icon for a name not in the table).
QIcon controlIcon(const QString& objectName);

// A theme icon by its names in order, else the named fallback SVG.
QIcon themedIcon(const QStringList& themeNames, const char* fallback);

QIcon appIcon();

} // namespace kestrova
