/*
 * Keeps the layers as owned pointers in bottom-to-top order, and records the current and selected
 * layers as LayerId values rather than indexes. Because of that, insert and move never touch the
 * current or selected state. Only take, replace and clear must keep them consistent. Every lookup
 * by identity is a linear scan through the vector. Index-based accessors translate to identities
 * on each call.
 */
#include "engine/document/layer_stack.h"

#include <algorithm>

namespace kestrova {

LayerStack LayerStack::clone() const {
    LayerStack copy;
    copy.m_layers.reserve(m_layers.size());
    for (const auto& layer : m_layers)
        copy.m_layers.push_back(layer->clone());
    copy.m_current = m_current;
    copy.m_selected = m_selected;
    return copy;
}

int LayerStack::indexOf(LayerId id) const {
    // newLayerId never issues 0, and m_current uses 0 for "none", so no scan is needed.
    if (id == 0)
        return -1;
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i]->id() == id)
            return int(i);
    return -1;
}

Layer* LayerStack::byId(LayerId id) {
    const int i = indexOf(id);
    return i < 0 ? nullptr : m_layers[size_t(i)].get();
}

const Layer* LayerStack::byId(LayerId id) const {
    const int i = indexOf(id);
    return i < 0 ? nullptr : m_layers[size_t(i)].get();
}

Layer& LayerStack::insert(int index, std::unique_ptr<Layer> layer) {
    // Out-of-range positions are clamped instead of rejected: −5 inserts at the bottom, count() +
    // 3 appends.
    index = std::clamp(index, 0, count());
    auto it = m_layers.insert(m_layers.begin() + index, std::move(layer));
    return **it;
}

std::unique_ptr<Layer> LayerStack::take(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    std::unique_ptr<Layer> layer = std::move(m_layers[size_t(index)]);
    m_layers.erase(m_layers.begin() + index);
    // The removed layer loses its selection and current status, so nothing refers to a layer no
    // longer in the stack; if it is inserted again it comes back unselected.
    m_selected.erase(layer->id());
    if (m_current == layer->id())
        m_current = 0;
    return layer;
}

std::unique_ptr<Layer> LayerStack::replace(int index, std::unique_ptr<Layer> layer) {
    if (index < 0 || index >= count() || !layer)
        return nullptr;
    const LayerId oldId = m_layers[size_t(index)]->id();
    // A clone (same identity) leaves selection untouched; a layer with a new identity inherits the
    // old one's selection and current status.
    if (oldId != layer->id()) {
        if (m_selected.erase(oldId))
            m_selected.insert(layer->id());
        if (m_current == oldId)
            m_current = layer->id();
    }
    // After the swap `layer` holds the old layer, which the caller now owns.
    std::swap(m_layers[size_t(index)], layer);
    return layer;
}

void LayerStack::move(int from, int to) {
    if (from < 0 || from >= count())
        return;
    // After the erase the vector has count() − 1 elements, so count() − 1 is the end position:
    // with 4 layers, move(0, 9) puts the bottom layer on top.
    to = std::clamp(to, 0, count() - 1);
    std::unique_ptr<Layer> layer = std::move(m_layers[size_t(from)]);
    m_layers.erase(m_layers.begin() + from);
    m_layers.insert(m_layers.begin() + to, std::move(layer));
}

void LayerStack::clear() {
    m_layers.clear();
    m_selected.clear();
    m_current = 0;
}

void LayerStack::setCurrentIndex(int index) {
    // An out-of-range index clears the current layer rather than keeping the old one.
    m_current = index >= 0 && index < count() ? m_layers[size_t(index)]->id() : 0;
}

Layer* LayerStack::current() {
    const int i = currentIndex();
    return i < 0 ? nullptr : m_layers[size_t(i)].get();
}

bool LayerStack::isSelected(int index) const {
    return index >= 0 && index < count() && m_selected.count(m_layers[size_t(index)]->id()) > 0;
}

void LayerStack::setSelected(int index, bool selected) {
    if (index < 0 || index >= count())
        return;
    if (selected)
        m_selected.insert(m_layers[size_t(index)]->id());
    else
        m_selected.erase(m_layers[size_t(index)]->id());
}

std::vector<int> LayerStack::selectedIndexes() const {
    std::vector<int> out;
    for (int i = 0; i < count(); ++i)
        if (m_selected.count(m_layers[size_t(i)]->id()))
            out.push_back(i);
    return out;
}

void LayerStack::selectAll() {
    for (const auto& layer : m_layers)
        m_selected.insert(layer->id());
}

void LayerStack::deselectAll() { m_selected.clear(); }

int LayerStack::nextGroupIndex() const {
    int highest = 0;
    for (const auto& layer : m_layers)
        highest = std::max(highest, layer->properties().groupIndex);
    // Group numbers handed out start at 1000: with groups up to 3 in use the next is 1000, with
    // 1200 in use it is 1201.
    return std::max(1000, highest + 1);
}

} // namespace kestrova
