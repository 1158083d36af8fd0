#pragma once
// Edit > Undo and Redo on the active variant's undo store.
namespace kestrova {

class MainWindow;

// Undoes (or redoes) one step of the active variant, repaints it and refreshes the window.
void ActionUndoExecute(MainWindow& window);
void ActionRedoExecute(MainWindow& window);

void installHistoryCommands(MainWindow& window);

} // namespace kestrova
