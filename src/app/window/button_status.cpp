/*
 * Turns a snapshot of the active view's state into an enabled flag for each named action and
 * widget, plus the undo and redo captions and whether the tabs list shows. computeButtonStatus
 * appends one ControlState per name through put, in the order of its rules; the caller applies
 * that list. Every rule includes V, directly or through S or F, so with no view every listed
 * control comes out disabled. categoryFollowsView and exemptFromViewRule let the caller enable
 * whole menu categories from categoryEnabled, minus the exempt actions.
 */
#include "app/window/button_status.h"

#include "services/translation/translator.h"

#include <initializer_list>

namespace kestrova {

namespace {

// Appends each name with the same flag, keeping the order given. Nothing is deduplicated, so a
// name passed twice yields two entries.
void put(ButtonStatus& s, std::initializer_list<const char*> names, bool enabled) {
    for (const char* n : names)
        s.controls.push_back({QString::fromLatin1(n), enabled});
}

} // namespace

// Exact, case-sensitive match against a fixed list; any other category is not governed by the view
// rule.
bool categoryFollowsView(const QString& category) {
    static const QStringList categories = {"Image", "View", "Layers", "Colors", "Filters", "AI"};
    return categories.contains(category);
}

// Exact name comparison; these four stay enabled in a view-following category even when
// categoryEnabled is false.
bool exemptFromViewRule(const QString& actionName) {
    return actionName == QLatin1String("ActionAlwaysOnTop") || actionName == QLatin1String("ActionLanguage0") ||
           actionName == QLatin1String("ActionAI_APIKey") || actionName == QLatin1String("ActionAddLanguage");
}

ButtonStatus computeButtonStatus(const ButtonStatusInputs& in) {
    ButtonStatus s;
    // Each derived flag below already includes V, so S, F, Pth and Msk are false without a view,
    // whatever the other inputs say.
    const bool V = in.hasView;
    const bool S = V && in.hasSelection;
    const bool F = V && in.viewHasFocus;
    const bool Pth = V && in.currentLayerIsPath;
    const bool Msk = V && in.currentLayerIsMask;
    const int L = in.currentLayer;
    const int N = in.selectedLayers;
    s.categoryEnabled = V;

    put(s, {"ActionUndo"}, V && in.canUndo);
    put(s, {"ActionRedo"}, V && in.canRedo);
    // With an undoable step the caption is the translated "Undo", a space and the newest step's
    // caption, e.g. newestUndoCaption "Crop" gives "Undo Crop". Otherwise a generic text is used.
    // Redo instead keeps the bare translated word when nothing can be redone.
    s.undoCaption = (V && in.canUndo) ? TranslateString("Undo") + " " + in.newestUndoCaption
                                      : TranslateString("Undo last change");
    s.redoCaption = TranslateString("Redo");
    if (V && in.canRedo)
        s.redoCaption += " " + in.newestRedoCaption;

    put(s, {"btnHistoryFirst", "btnHistoryPrevious", "btnHistoryClear"}, V && in.canUndo);
    put(s, {"btnHistoryLast", "btnHistoryNext"}, V && in.canRedo);
    put(s,
        {"btnHandTool", "btnSelectTool", "btnMeasureTool", "btnHorizonTool", "btnRetouchTool", "btnHealingTool",
         "btnCloneTool", "btnShapeTool", "btnFillTool", "btnBrushTool", "btnEraserTool", "btnColorPickerTool",
         "btnTextTool", "btnLineTool", "btnPencilTool", "btnCursorTool", "btnZoomTool", "btnCropAreaTool",
         "btnWarpAreaTool", "btnPolylineTool", "btnPathTool", "btnLayerAdd"},
        V);
    // These need currentLayer above 0: L = 0 disables removing and duplicating, L = 2 enables
    // them.
    put(s, {"btnLayerRemove", "ImageEnViewLayersRemoveCurrent1", "btnLayerDuplicate"}, V && L > 0);
    // Grouping needs at least two selected layers.
    put(s, {"btnLayerGroup", "ImageEnViewLayersGroup1"}, V && N > 1);
    // Ungrouping only does something to a layer in a group.
    put(s, {"btnLayerUngroup", "ImageEnViewLayersUngroup1"}, V && N > 0 && in.selectedLayerGrouped);
    put(s,
        {"ActionClose", "ActionCloseAll", "ActionSave", "ActionSaveAs", "ActionOpenAndPlace", "ActionSetAsWallpaper",
         "ActionPrinterSetup", "ActionPrinterPreview", "ActionExportVersions", "ActionGraphicLibrary",
         "ActionSaveAllToFolder", "ActionExportAllToFolder", "ActionExportAs", "ActionClearHistory",
         "ActionSelectAll", "ActionBlend", "ActionFill", "ActionBorder", "ActionLayerNew0"},
        V);
    put(s, {"ActionCut", "ActionCopy", "ActionClear"}, F);
    put(s, {"ActionPaste"}, F && in.clipboardCanPaste);
    put(s,
        {"ActionLayerViaCut", "ActionLayerViaCopy", "ActionDetectObject", "ActionCropToSelection",
         "ActionBlurOutsideSelection0", "ActionDeselect", "ActionInvertSelection"},
        S);
    // The tolerance label, field and button are enabled only while cmbSelectTool is on item 4.
    put(s, {"Label75", "edtSelect_Tolerance", "SpeedButton35"}, V && in.selectToolIndex == 4);
    put(s, {"ActionEffects"}, V && !Msk && !Pth);
    put(s, {"ActionLayerDuplicate", "ActionLayerArrange0", "ActionLayerChangePosition"}, V && L > 0);
    put(s, {"ActionLayerDuplicateInto"}, V && in.pageCount > 1);
    // Needs a current layer at index 1 or above that is neither a mask nor a path.
    put(s, {"ActionLayerMaskSetThisLayerAsMask"}, V && !Msk && L >= 1 && !Pth);
    put(s, {"ActionLayerUnsetThisMask"}, V && Msk);
    put(s, {"ActionLayerConvertToPolyline"}, V && in.currentLayerIsShapeOrPolyline);
    put(s,
        {"ActionLayerTransform0", "ActionLayerMaskAdd0", "btnRotateLeft", "btnRotateRight", "btnRotateEdit",
         "btnFlipHor", "btnFlipVert", "btnResize", "btnCrop", "btnWarp", "btnPerspective", "btnRoundCorners"},
        V && !Pth);
    // Needs a selected version other than the first; the default -1 also leaves it disabled.
    put(s, {"btnSetAsMainVersion"}, V && in.versionsIndex > 0);
    put(s, {"btAddVersion", "btnCreateVersionsUsingPresets"}, V);
    // Needs at least two versions, so the last remaining version cannot be removed through this
    // button.
    put(s, {"btnRemoveVersion"}, V && in.versionsCount > 1);
    put(s,
        {"lblStatusSize", "lblStatusColorDepth", "Label2", "EdZoom", "Label92", "cmbLayersAlign",
         "chTransformGrips", "chLockAspectRatio", "chSnapToGrid"},
        V);
    put(s, {"SpeedButton50", "SpeedButton49"}, V && N > 1);
    // Enabled with several selected layers, or with exactly one when cmbLayersAlign is on item 1.
    // For example, N = 1 with index 0 disables them, and N = 1 with index 1 enables them.
    put(s, {"SpeedButton48", "SpeedButton44", "SpeedButton43", "SpeedButton47", "SpeedButton46", "SpeedButton45"},
        V && (N > 1 || (N == 1 && in.layersAlignIndex == 1)));
    put(s, {"Label99", "EdCellSize", "sbCellSize"}, V && in.snapToGrid);
    // Does not depend on V: the tabs list shows whenever at least one page exists.
    s.tabsListVisible = in.pageCount >= 1;
    return s;
}

} // namespace kestrova
