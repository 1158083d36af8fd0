#include "layers/history_commands.h"

#include "services/editor_window.h"
#include "engine/document/document.h"
#include "widgets/variant_view.h"

namespace kestrova {

namespace {

void step(EditorWindow& window, bool undo) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    UndoStore& store = view->document().undoStore();
    if (!(undo ? store.undo() : store.redo()))
        return;
    view->documentChanged();
    window.UpdatePageCaptionAndHint(-1);
    window.UpdateStatusCaption(false);
    window.UpdateButtonStatus();
    emit window.variantsChanged();
}

} // namespace

void ActionUndoExecute(EditorWindow& window) {
    step(window, true);
}

void ActionRedoExecute(EditorWindow& window) {
    step(window, false);
}

void installHistoryCommands(EditorWindow& window) {
    window.connectAction("ActionUndo", [&window] { ActionUndoExecute(window); });
    window.connectAction("ActionRedo", [&window] { ActionRedoExecute(window); });
}

} // namespace kestrova
