#pragma once
namespace kestrova {
class EditorWindow;
// Makes the RAW import dialog and installs it as the window's RAW import function.
void installRawImport(EditorWindow& window);
} // namespace kestrova
