/*
 * Resolves icons for the main window's controls from the installed icon theme, falling back to
 * images bundled in the resources. useIconTheme() adds every existing theme folder to Qt's theme
 * search path and selects the configured theme when one of those folders holds its index.theme.
 * controlIcons() maps control object names to theme icon names tried in order and an optional
 * bundled image. controlIcon() looks an object name up in that table. themedIcon() repeats the
 * theme setup and then returns the first name the theme provides, else the bundled image, else a
 * null icon.
 */
#include "app/window/app_icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestrova {

namespace {

// Folders an icon theme may be installed in, in the order the icon theme specification gives:
// ~/.icons, then icons/ under each XDG data folder; then the installed program's own
// share/icons and the system folder, should XDG_DATA_DIRS leave them out.
QStringList iconThemeFolders() {
    QStringList folders{QDir::homePath() + "/.icons"};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + "/icons";
    folders << QCoreApplication::applicationDirPath() + "/../share/icons"
            << "/usr/share/icons";
    // Paths are cleaned before the checks, so the relative "../share/icons" becomes a plain path.
    // Only folders that exist are kept, each once, in the order first seen.
    QStringList existing;
    for (const QString& f : folders) {
        const QString clean = QDir::cleanPath(f);
        if (QFileInfo(clean).isDir() && !existing.contains(clean))
            existing << clean;
    }
    return existing;
}

QIcon fallbackIcon(const char* file) {
    // Fallback images are looked up by file name in the icons/fallback folder of the embedded
    // resources.
    return QIcon(QStringLiteral(":/icons/fallback/%1").arg(QLatin1String(file)));
}

} // namespace

// Returns whether a theme named kIconThemeName is installed under any search path. Folders already
// on the path are not added again, and the search path and theme name are set only when they
// differ. Repeated calls from themedIcon() therefore change nothing after the first.
bool useIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    bool changed = false;
    for (const QString& folder : iconThemeFolders()) {
        if (!paths.contains(folder)) {
            paths << folder;
            changed = true;
        }
    }
    // The search path is replaced only when a folder was added, keeping Qt's own entries first.
    if (changed)
        QIcon::setThemeSearchPaths(paths);
    const QString theme = QLatin1String(kIconThemeName);
    // Folders are checked in search path order, so earlier entries win. A theme counts as
    // installed only when its folder has an index.theme file. When none has one, the theme name is
    // left as it was and false is returned.
    for (const QString& folder : paths) {
        if (QFileInfo::exists(folder + '/' + theme + "/index.theme")) {
            if (QIcon::themeName() != theme)
                QIcon::setThemeName(theme);
            return true;
        }
    }
    return false;
}

// Built once on the first call as a function-local static and returned by reference. Each entry
// pairs an object name with theme names tried in order and a bundled SVG for when none is found;
// an empty name list goes straight to that SVG.
const std::vector<ControlIcon>& controlIcons() {
    // Names from the freedesktop naming specification where it has one, else the names the
    // complete themes share, the clearest picture first; our own drawing where no theme has
    // the tool.
    static const std::vector<ControlIcon> icons = {
        // Tool buttons of PanelTop.
        {"btnCursorTool", {"transform-move"}, nullptr},
        {"btnHandTool", {"transform-browse"}, nullptr},
        {"btnZoomTool", {"zoom", "zoom-in"}, nullptr},
        {"btnSelectTool", {"edit-select-all", "select-rectangular"}, nullptr},
        {"btnCropAreaTool", {"image-crop", "transform-crop"}, nullptr},
        {"btnWarpAreaTool", {}, "kestrova-warp.svg"},
        {"btnMeasureTool", {"measure", "tool-measure"}, nullptr},
        {"btnHorizonTool", {"image-straighten", "object-straighten"}, nullptr},
        {"btnBrushTool", {"draw-brush"}, nullptr},
        {"btnPencilTool", {"draw-freehand"}, nullptr},
        {"btnEraserTool", {"draw-eraser"}, nullptr},
        {"btnFillTool", {"color-fill", "fill-color"}, nullptr},
        {"btnRetouchTool", {}, "kestrova-retouch.svg"},
        {"btnHealingTool", {}, "kestrova-heal.svg"},
        {"btnCloneTool", {}, "kestrova-clone-stamp.svg"},
        {"btnColorPickerTool", {"gtk-color-picker", "color-picker"}, nullptr},
        {"btnTextTool", {"draw-text", "insert-text"}, nullptr},
        {"btnShapeTool", {"draw-circle", "draw-ellipse"}, nullptr},
        {"btnLineTool", {"draw-line"}, nullptr},
        {"btnPolylineTool", {"draw-polyline"}, nullptr},
        {"btnPathTool", {"draw-bezier-curves", "draw-path"}, nullptr},
        {"btnTabsList", {"view-list-text", "application-menu"}, nullptr},
        // Variant panel.
        {"btAddVersion", {"edit-duplicate", "edit-copy"}, nullptr},
        {"btnCreateVersionsUsingPresets", {}, "kestrova-variants-presets.svg"},
        {"btnSetAsMainVersion", {"starred", "favorite"}, nullptr},
        {"btnRemoveVersion", {"edit-delete"}, nullptr},
        // Layer panel.
        {"btnLayerAdd", {"layer-new", "list-add"}, nullptr},
        {"btnLayerRemove", {"layer-delete", "list-remove"}, nullptr},
        // Layer panel (the lock button switches to "object-unlocked" for a locked layer).
        {"btnLayerDuplicate", {"edit-duplicate", "edit-copy"}, nullptr},
        {"btnLayerGroup", {"object-group"}, nullptr},
        {"btnLayerUngroup", {"object-ungroup"}, nullptr},
        {"btnLock", {"object-locked"}, nullptr},
        {"btnConvertBackgroundToLayer", {"object-unlocked"}, nullptr},
        {"SpeedButton56", {"go-down"}, nullptr},
        // Position card.
        {"SpeedButton44", {"align-horizontal-left"}, nullptr},
        {"SpeedButton43", {"align-horizontal-center"}, nullptr},
        {"SpeedButton45", {"align-horizontal-right"}, nullptr},
        {"SpeedButton46", {"align-vertical-top"}, nullptr},
        {"SpeedButton47", {"align-vertical-center"}, nullptr},
        {"SpeedButton48", {"align-vertical-bottom"}, nullptr},
        {"SpeedButton49", {"distribute-vertical-gaps", "distribute-vertical-equal"}, nullptr},
        {"SpeedButton50", {"distribute-horizontal-gaps", "distribute-horizontal-equal"}, nullptr},
        {"sbCellSize", {"go-down"}, nullptr},
        {"btnRotateLeft", {"object-rotate-left"}, nullptr},
        {"btnRotateRight", {"object-rotate-right"}, nullptr},
        {"btnRotateEdit", {"transform-rotate"}, nullptr},
        {"btnFlipHor", {"object-flip-horizontal"}, nullptr},
        {"btnFlipVert", {"object-flip-vertical"}, nullptr},
        {"btnRoundCorners", {"tool_rounded_rectangle", "draw-rectangle"}, nullptr},
        {"btnPerspective", {"transform-perspective", "lensdistortion"}, nullptr},
        {"btnWarp", {"transform-distort", "transform-shear-right"}, nullptr},
        {"btnCrop", {"transform-crop", "image-crop"}, nullptr},
        {"btnResize", {"transform-scale"}, nullptr},
        // History panel.
        {"btnHistoryFirst", {"go-first"}, nullptr},
        {"btnHistoryPrevious", {"go-previous"}, nullptr},
        {"btnHistoryNext", {"go-next"}, nullptr},
        {"btnHistoryLast", {"go-last"}, nullptr},
        {"btnHistoryClear", {"edit-clear-history"}, nullptr},
        // Caption buttons of the title bar; "btnTitleRestore" is the maximise button's look
        // while the window is maximised.
        {"btnTitleMinimize", {"window-minimize"}, "kestrova-window-minimize.svg"},
        {"btnTitleMaximize", {"window-maximize"}, "kestrova-window-maximize.svg"},
        {"btnTitleRestore", {"window-restore"}, "kestrova-window-restore.svg"},
        {"btnTitleClose", {"window-close"}, "kestrova-window-close.svg"},
    };
    return icons;
}

QIcon themedIcon(const QStringList& themeNames, const char* fallback) {
    // The setup is repeated on every lookup, so an icon asked for before any other still finds the
    // theme. Its result is ignored: the names are tried against whichever theme is current.
    useIconTheme();
    // Example: btnZoomTool uses "zoom" when the theme has it, otherwise "zoom-in", and gets a null
    // icon when neither exists, since it has no fallback. btnTitleClose falls back to its bundled
    // SVG instead.
    for (const QString& name : themeNames)
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    return fallback ? fallbackIcon(fallback) : QIcon();
}

// Linear search over the table; the first entry whose object name matches is used.
QIcon controlIcon(const QString& objectName) {
    for (const ControlIcon& c : controlIcons())
        if (objectName == QLatin1String(c.objectName))
            return themedIcon(c.themeNames, c.fallback);
    // An object name missing from the table gets a null icon.
    return {};
}

// Read from the embedded resources, whatever the icon theme.
QIcon appIcon() {
    return QIcon(QStringLiteral(":/icons/kestrova.svg"));
}

} // namespace kestrova
