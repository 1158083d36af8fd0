#include "project/variant_view_config.h"

#include "app/window/main_window.h"
#include "widgets/variant_view.h"

#include <algorithm>

namespace kestrova {

void configureVariantView(VariantView& view, const MainWindow& window) {
    const ToolState& state = window.toolState();
    view.setOuterBackground(state.fBackgroundColor_Normal);
    window.applyViewSettings(view);
    view.setMouseInteraction(VariantView::MouseInteraction::Scroll);
    view.setLayerBoxesVisible(true);
}

} // namespace kestrova
