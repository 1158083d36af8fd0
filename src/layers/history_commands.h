#pragma once
// Edit > Undo and Redo on the active variant's undo store.
namespace kestrova {

class EditorWindow;

// Undoes (or redoes) one step of the active variant, repaints it and refreshes the window.
void ActionUndoExecute(EditorWindow& window);
void ActionRedoExecute(EditorWindow& window);

void installHistoryCommands(EditorWindow& window);

} // namespace kestrova
