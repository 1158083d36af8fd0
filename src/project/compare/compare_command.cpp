/*
 * Opens the Compare Images dialog from the editor, with the active variant flattened as its first
 * picture.
 */
#include "project/compare/compare_command.h"

#include "services/editor_window.h"
#include "engine/document/document.h"
#include "import/preview_view.h"
#include "project/compare/form_compare.h"
#include "widgets/variant_view.h"

namespace kestrova {

namespace {

// One dialog per window: an existing TFormCompare child is reused; otherwise one is created with
// the window as its parent, which then owns it.
TFormCompare* compareDialog(EditorWindow& window) {
    if (auto* form = window.findChild<TFormCompare*>())
        return form;
    return new TFormCompare(&window);
}

void ActionCompareImagesExecute(EditorWindow& window) {
    TFormCompare* form = compareDialog(window);
    form->reset();
    // Views 1 to 3 get the tool's normal background colour, or dark grey when that colour is not
    // valid.
    for (int i = 0; i < 3; ++i)
        form->view(i + 1)->setBackground(window.toolState().fBackgroundColor_Normal.isValid()
                                             ? window.toolState().fBackgroundColor_Normal
                                             : QColor(32, 34, 36));
    if (VariantView* view = window.ActiveImageEnView()) {
        // Flattened without path layers, transparency kept.
        form->setFirstFromEditor(view->document().mergeAll(true).toQImage(), view->TheFileName());
    }
    form->exec();
}

} // namespace

void installCompareCommand(EditorWindow& window) {
    compareDialog(window);
    window.connectAction("ActionCompareImages", [&window] { ActionCompareImagesExecute(window); });
}

} // namespace kestrova
