#pragma once
// Undo step of a change to the layer stack itself: layers added, removed, reordered, merged,
// converted to another kind, or the canvas changed. It keeps a snapshot of the whole stack;
// layers are clones, so unchanged pixels stay shared with the document.
#include "engine/document/layer_stack.h"
#include "engine/history/undo_command.h"

namespace kestrova {

class LayerStackCommand : public UndoCommand {
public:
    // Taken before the change.
    LayerStackCommand(QString caption, const Document& document);
    // From a snapshot taken earlier (LayerStack::clone()), for changes previewed live and kept
    // on OK: undo returns to the state of the snapshot.
    LayerStackCommand(QString caption, LayerStack snapshot);

    void swap(Document& document) override;
    std::size_t bytesHeld(const Document& document) const override;

private:
    LayerStack m_snapshot;
};

} // namespace kestrova
