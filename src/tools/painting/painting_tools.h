#pragma once
// The painting tools: brush, pencil, eraser, clone, heal and retouch. Each registers its card
// and selection with the tool framework; their settings go into the active view's painting
// tools (VariantView::paintTools), whose interactions paint the strokes.
class QString;

namespace kestrova {

class EditorWindow;
class ToolFramework;

// Builds the six cards and registers the tools (after installToolFramework).
void installPaintingTools(EditorWindow& window);

// Pushes the brush card's settings into the active view's brush tool (nothing while the card
// handlers are muted, or when a shape or texture picture is missing).
void ApplyBrushSettings(EditorWindow& window);
// Paints the brush along every selected path onto the image layer below them (the Path card's
// "Brush Along the Path"): selects the brush tool, then one stroke per path, each an undo step.
void btnBrushAlongThePathClick(EditorWindow& window);
// Builds the shape and texture lists from their folders (done once, when the tools are made).
void PopulateComboboxWithBrushShapes(EditorWindow& window);
void PopulateComboboxWithBrushTextures(EditorWindow& window);

} // namespace kestrova
