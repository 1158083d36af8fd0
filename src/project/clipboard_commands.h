#pragma once
// Copy, Cut and Paste of the active variant on the system clipboard: the current layer goes out
// as an image other programs can paste; images from other programs come in as new layers.
namespace kestrova {

class EditorWindow;

void ActionCopyExecute(EditorWindow& window);
void ActionCutExecute(EditorWindow& window);
void ActionPasteExecute(EditorWindow& window);
void installClipboardCommands(EditorWindow& window);

} // namespace kestrova
