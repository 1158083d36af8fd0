/*
 * Forwards construction to a Stroke built in its clone mode, which does all the dabbing and
 * copying.
 */
#include "engine/paint/clone_stroke.h"

namespace kestrova {

CloneStroke::CloneStroke(Bitmap& layer, const TipGeometry& tip, QPoint sourceOffset,
                         const Selection* selection, QPoint layerOffset)
    : m_stroke(Stroke::CloneTag{}, layer, tip, sourceOffset, selection, layerOffset) {}

} // namespace kestrova
