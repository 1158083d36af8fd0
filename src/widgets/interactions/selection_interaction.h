#pragma once
// The select interactions of the variant view: rectangle, polygon, ellipse, lasso and magic
// wand. Each changes the view's Selection: a plain gesture replaces it, Shift adds to it, Alt or
// Ctrl subtracts from it. Shapes of no area (a click, a line, fewer than three corners) change
// nothing.
#include "engine/document/selection.h"

#include <Qt>

namespace kestrova {

// How a gesture started with `modifiers` combines with the selection.
SelectionMode selectionModeFor(Qt::KeyboardModifiers modifiers);

// Registers the five interactions (MouseInteractItem::Select ... SelectMagicWand).
void registerSelectionInteractions();

} // namespace kestrova
