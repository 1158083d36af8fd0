#pragma once
// Edit > Undo, Redo and Clear History on the active variant's undo store, and the one entry that
// a run of layer property edits through a tool card forms.
#include "engine/document/layer.h"

#include <QString>

#include <memory>
#include <vector>

namespace kestrova {

class Document;
class EditorWindow;
class UndoCommand;

// Undoes (or redoes) one step of the active variant, repaints it and refreshes the window.
void ActionUndoExecute(EditorWindow& window);
void ActionRedoExecute(EditorWindow& window);
// Asks "Clear all history of changes?"; on Yes empties the active variant's redo and undo lists.
void ActionClearHistoryExecute(EditorWindow& window);

// A layer property edit through a card control, taken before the change: the step that restores
// the layers' present properties and the key under which successive edits form one entry.
struct PropsEditedRecord {
    std::unique_ptr<UndoCommand> before;
    QString mergeKey;
};
// Call before a card control changes the properties of `layers` (identities) of `document`.
PropsEditedRecord propsEditedRecord(const Document& document, const std::vector<LayerId>& layers);
// Call after the change: records the step "Edit Layer Properties" in the active view, unless the
// most recent step is already such an entry for the same layers with nothing undone since (its
// state from before the whole run is the one to go back to); then marks the view modified and
// refreshes the history and captions. Returns whether a new entry was recorded.
bool AddPropsEditedRecordToHistory(EditorWindow& window, PropsEditedRecord record);

void installHistoryCommands(EditorWindow& window);

} // namespace kestrova
