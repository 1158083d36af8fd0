#pragma once
namespace kestrova {
class EditorWindow;
// Connects ActionCompareImages to the compare dialog.
void installCompareCommand(EditorWindow& window);
} // namespace kestrova
