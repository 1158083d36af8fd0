#pragma once
// The Layer menu's transforms, masks, conversions, arrangement and position, and the Image
// menu's Merge All, Reveal All and Crop To Selected Layers, on the active variant. The work is
// done by the operations in engine/document/ops/layer_ops.h; these handlers ask the questions,
// show the messages and refresh the window.
#include <QString>

namespace kestrova {

class EditorWindow;
class VariantView;

// The shared question before pixel operations. DialogType 0 asks "... Rasterize and continue?"
// (Yes / Cancel), 1 asks "... process them as well?" (Yes / No), 2 asks nothing. Returns false,
// changing nothing, when the answer is not Yes; true otherwise (after rasterizing the concerned
// non-image layers under the undo step "Rasterize layers", when there were any).
bool CheckNonImageLayersAndAskToRasterize(EditorWindow& window, bool OnlySelected, int DialogType);

// Layer index of the active view becomes a mask of the layer below (see layerops::setLayerAsMask).
void SetLayerAsMask(EditorWindow& window, int index, bool AlignSize);
void UnsetThisMask(EditorWindow& window);

void ActionLayerTransform_FlipHorizontallyExecute(EditorWindow& window);
void ActionLayerTransform_FlipVerticallyExecute(EditorWindow& window);
void ActionLayerTransform_Rotate90Execute(EditorWindow& window);
void ActionLayerTransform_Rotate90BackExecute(EditorWindow& window);
void ActionLayerTransform_RotateSetAngleExecute(EditorWindow& window);
void ActionLayerTransform_ResizeExecute(EditorWindow& window);
void ActionLayerTransform_CropTransparentBorderExecute(EditorWindow& window);
void ActionLayerTransform_RoundCornersExecute(EditorWindow& window);
// The rounding step once the value was asked: text that is not an integer 0..100 changes nothing.
void RoundCornersWithValue(EditorWindow& window, const QString& value);

void ActionLayerMaskAddEmptyExecute(EditorWindow& window);
void ActionLayerMaskAddGradientExecute(EditorWindow& window);
void ActionLayerMaskAddShapeExecute(EditorWindow& window);
void ActionLayerMaskAddTextExecute(EditorWindow& window);
void ActionLayerMaskAddFromFileExecute(EditorWindow& window);
// The file step of "Mask from Image File": an unreadable file shows the reader's message.
void AddImageMaskFromFile(EditorWindow& window, const QString& path);
void ActionLayerMaskSetThisLayerAsMaskExecute(EditorWindow& window);

void ActionMergeAllExecute(EditorWindow& window);
void ActionRevealAllExecute(EditorWindow& window);
void ActionCropToSelectedExecute(EditorWindow& window);
void IELayerConvertToImageLayer1Execute(EditorWindow& window);
// Shapes become polylines; paths become plain polylines with the polyline tool's settings.
void ActionLayerConvertToPolylineExecute(EditorWindow& window);
// The selected layers merged into one image layer ("Merge Layers").
void ImageEnViewLayersMerge1Execute(EditorWindow& window);
void ActionLayerChangePositionExecute(EditorWindow& window);
// Copies the active view's current layer into the visible variant of page `pageIndex`.
void ActionLayerDuplicateIntoExecute(EditorWindow& window, int pageIndex);
// Rebuilds the Duplicate Into submenu: one item per project page other than the active one.
void UpdateLayerCopyToList(EditorWindow& window);

// The font of the text mask: "Arial Black" when installed, else the system font in bold.
QString textMaskFont(bool* bold);

void installLayerCommands(EditorWindow& window);

} // namespace kestrova
