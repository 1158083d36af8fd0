#pragma once
// The Select tool and the selection commands of the Edit menu: the Select card (kind of
// selection, magic-wand tolerance), Select All, Deselect, Invert Selection and Crop To
// Selection. The view's select interactions do the mouse work; the selection itself lives in
// the view (VariantView::selection) and changing it is not an undo step.
#include <QRect>
#include <QString>

namespace kestrova {

class Document;
class EditorWindow;

// Builds the Select card, registers the tool and its interactions, and connects the commands
// (after installToolFramework).
void installSelectionTools(EditorWindow& window);

// The canvas becomes `rect` (canvas pixels, clipped to the canvas): the background is cut to it
// and every other layer keeps its place in the picture. One undo step captioned `caption`;
// nothing happens (and false is returned) for an empty rectangle or the whole canvas.
bool cropCanvasToRect(Document& document, const QRect& rect, const QString& caption);

} // namespace kestrova
