#pragma once
// The layer operations of the layer panel and the Position card, as plain functions of a
// document. Each one that changes the stack or layer placement records its own undo step under
// the caption it is given (the callers pass the translated text; the defaults are the English
// ones) and marks the document modified. Opacity, blend and lock record no step, as the panel
// sets them live. Functions return whether they changed anything.
#include "engine/compose/blend_op.h"

#include <QRect>
#include <QString>

#include <vector>

namespace kestrova {

class Document;

// The settings every new layer receives: visible and selectable, transform grips as the
// Position card shows them, locked only as the background (index 0). An image layer above the
// background takes the background's pixel format; with presetEffects, the soft shadow and inner
// glow get their preset values (set, not switched on).
void applyNewLayerDefaults(Document& document, int index, bool transformGrips, bool presetEffects = true);

// Makes the top layer the only selected one and the current one.
void selectNewLayer(Document& document);

// A fully transparent image layer of the canvas size at (0, 0) on top, selected alone.
// Returns its index, or −1 without a canvas.
int addLayer(Document& document, bool transformGrips, const QString& caption = QStringLiteral("Add Layer"));

// Removes the selected layers (the current one when none is selected); the background stays,
// since it is the canvas. The layer below the lowest removed one becomes current and selected.
bool removeSelectedLayers(Document& document, const QString& caption = QStringLiteral("Remove Layer"));

// Puts a copy of every selected layer above the background directly above its original; the
// copies end up selected (the originals not) and the top copy current.
bool duplicateSelectedLayers(Document& document, const QString& caption = QStringLiteral("Duplicate Layer"));

// Gives the selected layers (at least two) one new group number (LayerStack::nextGroupIndex).
// Returns the number, or 0 when nothing was grouped.
int groupSelectedLayers(Document& document, const QString& caption = QStringLiteral("Group Layers"));
// Dissolves every group that a selected layer belongs to.
bool ungroupSelectedLayers(Document& document, const QString& caption = QStringLiteral("Ungroup Layers"));

// Locks or unlocks every selected layer above the background.
bool setSelectedLayersLocked(Document& document, bool locked);
// Opacity (clamped to 0..1) or blend operation of every selected layer, background included.
// Returns the canvas area to render again (empty when nothing changed).
QRect setSelectedLayersOpacity(Document& document, double opacity);
QRect setSelectedLayersOperation(Document& document, BlendOp operation);

// The background becomes an ordinary unlocked layer (index 1, grips shown, current) above a new
// transparent background of its size and pixel format.
bool convertBackgroundToLayer(Document& document,
                              const QString& caption = QStringLiteral("Convert Background to Layer"));

// Alignment of the selected layers above the background: against the bounding box of the
// selection (toCanvas false) or against the canvas.
enum class LayerAlign { LeftEdges, RightEdges, TopEdges, BottomEdges, VerticalCenters, HorizontalCenters };
bool alignSelectedLayers(Document& document, LayerAlign align, bool toCanvas, const QString& caption);

// Spreads the selected layers above the background so that the gaps between them are equal,
// vertically (by their tops) or horizontally (by their left edges). With toCanvas the span is
// the whole canvas and the first layer moves to 0. The gap is rounded to the nearest integer,
// halves to even. Fewer than two layers: nothing changes.
bool equalGaps(Document& document, bool vertical, bool toCanvas,
               const QString& caption = QStringLiteral("Equal Gaps"));
// The new tops (or left edges) of equalGaps for boxes given as (start, extent), in their order.
std::vector<double> equalGapPositions(const std::vector<std::pair<double, double>>& boxes, bool toCanvas,
                                      double canvasExtent);

// Moves every selected unlocked layer above the background by (dx, dy). A run of moves forms one
// undo step. Returns the canvas area to render again (empty when nothing moved).
QRect moveSelectedLayers(Document& document, double dx, double dy,
                         const QString& caption = QStringLiteral("Move Layer"));

} // namespace kestrova
