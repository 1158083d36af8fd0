#pragma once
// Export of variants: Export As, Export All to Folder and Save All to Folder, plus the Save As
// layout of the folder-and-format dialog for the project's own Save As command.
#include <QString>

namespace kestrova {

class MainWindow;

// Connects ActionExportAs, ActionExportAllToFolder and ActionSaveAllToFolder.
void installExportCommands(MainWindow& window);

// Shows the folder-and-format dialog in its Save As layout for the active project page.
// On OK, chosenPath is the full path of the .kstv file to write and the function returns true;
// it returns false when the user cancelled (chosenPath is left unchanged).
bool showSaveAsDialog(MainWindow& window, QString& chosenPath);

} // namespace kestrova
