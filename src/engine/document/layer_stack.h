#pragma once
// The layers of one variant, bottom (index 0, the background) to top, with the current layer and
// the selected layers. Current and selected layers are remembered by identity, so they follow
// their layers when the stack is reordered.
#include "engine/document/layer.h"

#include <set>
#include <vector>

namespace kestrova {

class LayerStack {
public:
    LayerStack() = default;
    LayerStack(LayerStack&&) noexcept = default;
    LayerStack& operator=(LayerStack&&) noexcept = default;

    // A copy holding clones of every layer (same identities, pixels shared).
    LayerStack clone() const;

    int count() const { return int(m_layers.size()); }
    bool isEmpty() const { return m_layers.empty(); }
    Layer& at(int index) { return *m_layers[size_t(index)]; }
    const Layer& at(int index) const { return *m_layers[size_t(index)]; }
    int indexOf(LayerId id) const; // −1 when absent
    Layer* byId(LayerId id);
    const Layer* byId(LayerId id) const;

    // index is clamped to 0..count(); returns the inserted layer.
    Layer& insert(int index, std::unique_ptr<Layer> layer);
    Layer& append(std::unique_ptr<Layer> layer) { return insert(count(), std::move(layer)); }
    std::unique_ptr<Layer> take(int index);
    // Puts `layer` in place of the one at index and returns the old one (selection kept when the
    // identities match).
    std::unique_ptr<Layer> replace(int index, std::unique_ptr<Layer> layer);
    void move(int from, int to);
    void clear();

    // Current layer: −1 / nullptr when none.
    int currentIndex() const { return indexOf(m_current); }
    void setCurrentIndex(int index);
    Layer* current();

    bool isSelected(int index) const;
    void setSelected(int index, bool selected);
    std::vector<int> selectedIndexes() const; // ascending
    void selectAll();
    void deselectAll();

    // The number the next group gets: the greater of 1000 and one above the highest in use.
    int nextGroupIndex() const;

private:
    std::vector<std::unique_ptr<Layer>> m_layers;
    LayerId m_current = 0;
    std::set<LayerId> m_selected;
};

} // namespace kestrova
