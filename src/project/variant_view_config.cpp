#include "project/variant_view_config.h"

#include "app/window/main_window.h"
#include "widgets/variant_view.h"

#include <algorithm>

namespace kestrova {

void configureVariantView(VariantView& view, const MainWindow& window) {
    const ToolState& state = window.toolState();
    view.setOuterBackground(state.fBackgroundColor_Normal);
    view.setRulerUnits(static_cast<RulerUnits>(std::clamp(state.fCurrentShowRulersUnits, 0, 3)));
    view.setRulersVisible(state.fCurrentShowRulers);
    view.setZoomFilter(0); // display filter none until chosen again
    view.setMouseInteraction(VariantView::MouseInteraction::Scroll);
    view.setLayerBoxesVisible(true);
}

} // namespace kestrova
