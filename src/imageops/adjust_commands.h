#pragma once
// The Colors menu's adjustments and the Filters menu's filters: each opens the preview dialog on
// its pages and applies the confirmed result to the active variant view. Adjustments work on
// every selected layer (the dialog previews them flattened as they show; each layer then gets
// the same operations on its own, one undo step for all); filters work on a single layer.
#include "imageops/preview_pages.h"

namespace kestrova {

class EditorWindow;

void installAdjustCommands(EditorWindow& window);

// Procedure of the adjustments (several layers) and of the filters (one layer). `undoCaption`
// names the step when several layers are adjusted (English). Return whether anything changed.
bool runAdjustment(EditorWindow& window, const PreviewPages& pages, const char* undoCaption);
bool runFilter(EditorWindow& window, const PreviewPages& pages, int category = 0);

// The dialog the commands open; tests answer it (set the values, accept or reject) instead of a
// user. Null: the dialog runs modally as usual.
class PreviewDialog;
using PreviewDialogDriver = void (*)(PreviewDialog& dialog);
void setPreviewDialogDriver(PreviewDialogDriver driver);

} // namespace kestrova
