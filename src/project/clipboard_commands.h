#pragma once
// Copy, Cut and Paste of the active variant on the system clipboard: the current layer goes out
// as an image other programs can paste; images from other programs come in as new layers.
namespace kestrova {

class MainWindow;

void ActionCopyExecute(MainWindow& window);
void ActionCutExecute(MainWindow& window);
void ActionPasteExecute(MainWindow& window);
void installClipboardCommands(MainWindow& window);

} // namespace kestrova
