#pragma once
// The navigation interactions of the variant view: zoom in and out by clicking, zoom into a
// dragged rectangle, and scroll by dragging (the hand).
namespace kestrova {

void registerNavigationInteractions();

} // namespace kestrova
