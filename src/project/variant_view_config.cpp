/*
 * Gives a new variant view the window's normal background and view settings, scrolling as its
 * general mouse interaction, and visible layer boxes.
 */
#include "project/variant_view_config.h"

#include "services/editor_window.h"
#include "widgets/variant_view.h"

#include <algorithm>

namespace kestrova {

void configureVariantView(VariantView& view, const EditorWindow& window) {
    const ToolState& state = window.toolState();
    view.setOuterBackground(state.fBackgroundColor_Normal);
    window.applyViewSettings(view);
    view.setMouseInteractGeneral(MouseInteractItem::Scroll);
    view.setLayerBoxesVisible(true);
}

} // namespace kestrova
