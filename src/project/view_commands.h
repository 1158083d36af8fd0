#pragma once
// The View menu's zoom commands and the status bar's zoom field: presets (10 % ... 500 %), Zoom
// to Fit, and a zoom typed into EdZoom.
#include <QString>

#include <optional>

namespace kestrova {

class EditorWindow;

// The zoom in per cent typed into EdZoom: the trimmed text without one trailing "%", as a
// positive integer; none for anything else ("%" alone, "0", "-5", "abc", "12.5").
std::optional<int> parseZoomField(const QString& text);

// Connects the zoom presets, Zoom to Fit and EdZoom of the window.
void installViewCommands(EditorWindow& window);

} // namespace kestrova
