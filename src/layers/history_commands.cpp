/*
 * Undo, Redo and Clear History act on the undo store of the window's active variant view and do
 * nothing without one. Undo and redo share step, which refreshes the view and window only when the
 * store reports that it moved. A layer property edit is recorded in two calls: propsEditedRecord
 * captures a restoring command and a merge key before the change, and
 * AddPropsEditedRecordToHistory pushes them afterwards with pushMerged. installHistoryCommands
 * binds the three actions by name.
 */
#include "layers/history_commands.h"

#include "engine/document/commands/layer_properties_command.h"
#include "engine/document/document.h"
#include "layers/history_panel.h"
#include "services/editor_window.h"
#include "services/translation/translator.h"
#include "widgets/variant_view.h"

#include <algorithm>

namespace kestrova {

namespace {

void step(EditorWindow& window, bool undo) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    UndoStore& store = view->document().undoStore();
    // A false result, such as nothing to undo or redo, leaves the view and window untouched.
    if (!(undo ? store.undo() : store.redo()))
        return;
    view->documentChanged(); // the history panel rebuilds on the image change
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

void ActionClearHistoryExecute(EditorWindow& window) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    if (TranslatedMessageDlg(TranslateString("Clear all history of changes?"), MsgDlgType::Confirmation,
                             mbYes | mbCancel, 0, window.widget()) != mrYes)
        return;
    UndoStore& store = view->document().undoStore();
    // The store is changed here without any image change, so the history list is rebuilt
    // explicitly afterwards.
    store.clearRedo();
    store.clearUndo();
    UpdateHistoryList(window);
    window.UpdateButtonStatus();
}

PropsEditedRecord propsEditedRecord(const Document& document, const std::vector<LayerId>& layers) {
    // The step holds only these layers, so an edit of other layers must not merge into it.
    std::vector<LayerId> ids = layers;
    // Sorting makes the key depend only on the set of layers, not on the order they were passed
    // in: layers {7, 3} and {3, 7} both give "props-edited 3 7".
    std::sort(ids.begin(), ids.end());
    QString key = QStringLiteral("props-edited");
    for (LayerId id : ids)
        key += ' ' + QString::number(id);
    const QString caption = TranslateString("Edit Layer Properties");
    return {std::make_unique<LayerPropertiesCommand>(caption, document, ids), key};
}

bool AddPropsEditedRecordToHistory(EditorWindow& window, PropsEditedRecord record) {
    VariantView* view = window.ActiveImageEnView();
    if (!view || !record.before)
        return false;
    Document& doc = view->document();
    // The document is marked modified and the list refreshed even when the step merged into the
    // previous entry, because the properties still changed.
    const bool added = doc.undoStore().pushMerged(std::move(record.before), record.mergeKey);
    doc.setModified(true);
    UpdateHistoryList(window);
    window.UpdatePageCaptionAndHint(-1);
    window.UpdateButtonStatus();
    return added;
}

void installHistoryCommands(EditorWindow& window) {
    window.connectAction("ActionUndo", [&window] { ActionUndoExecute(window); });
    window.connectAction("ActionRedo", [&window] { ActionRedoExecute(window); });
    window.connectAction("ActionClearHistory", [&window] { ActionClearHistoryExecute(window); });
}

} // namespace kestrova
