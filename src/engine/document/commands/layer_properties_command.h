#pragma once
// Undo step of a change to some layers' properties or vector content (opacity, blend, position,
// text, shape style, ...), never their pixels: it keeps clones of those layers without pixels,
// so it stays small however large the layers are.
#include "engine/document/layer.h"
#include "engine/history/undo_command.h"

#include <vector>

namespace kestrova {

class LayerPropertiesCommand : public UndoCommand {
public:
    // Taken before the change, for the layers with these identities.
    LayerPropertiesCommand(QString caption, const Document& document, const std::vector<LayerId>& layers);

    void swap(Document& document) override;
    std::size_t bytesHeld(const Document& document) const override;

private:
    std::vector<std::unique_ptr<Layer>> m_snapshots;
};

} // namespace kestrova
