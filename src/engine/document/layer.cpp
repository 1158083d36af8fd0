/*
 * Issues process-wide layer identities; duplicate gets a new one, clone keeps the old.
 */
#include "engine/document/layer.h"

#include <atomic>

namespace kestrova {

LayerId newLayerId() {
    // Starting at 1 means 0 is never issued.
    static std::atomic<LayerId> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

Layer::Layer(LayerKind kind) : m_kind(kind), m_id(newLayerId()) {}

std::unique_ptr<Layer> Layer::duplicate() const {
    std::unique_ptr<Layer> copy = clone();
    copy->m_id = newLayerId();
    return copy;
}

} // namespace kestrova
