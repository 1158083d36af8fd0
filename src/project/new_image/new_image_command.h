#pragma once
namespace kestrova {
class EditorWindow;
// Connects ActionNew to the new image dialog.
void installNewImageCommand(EditorWindow& window);
} // namespace kestrova
