#pragma once
// Bringing photos in: Open goes through the Mark and Open dialog, RAW files through the RAW
// import dialog.
namespace kestrova {
class EditorWindow;
// Connects ActionOpen to the Mark and Open dialog and installs the RAW import dialog as the
// window's RAW import function.
void installImportCommands(EditorWindow& window);
// Starts a new batch of opened files: clears "Apply these settings automatically to all next RAW
// files", so the first RAW file of the batch shows the RAW import dialog again. Call it before
// opening files handed over from outside, dropped, or picked from the recent list.
void beginRawImportBatch(EditorWindow& window);
} // namespace kestrova
