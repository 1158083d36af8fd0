#pragma once
// Effects every layer carries: a soft shadow (which, with both offsets 0 and intensity 100, is
// what the effects dialog shows as an outer glow), an inner glow and the feathering of the
// layer's alpha edges. The values are stored here; the compositor draws them.
#include <QColor>

namespace kestrova {

struct SoftShadow {
    bool enabled = false;
    double radius = 10;     // blur radius in pixels, 0..100000
    double intensity = 90;  // percent, 0..100000
    double offsetX = 10;    // pixels, −1000000..1000000
    double offsetY = 10;
    QColor colour = Qt::black;

    bool isOuterGlow() const { return enabled && offsetX == 0 && offsetY == 0; }
    bool operator==(const SoftShadow&) const = default;
};

struct InnerGlow {
    bool enabled = false;
    double radius = 10; // 0..50
    QColor colour = Qt::white;
    bool operator==(const InnerGlow&) const = default;
};

struct LayerEffects {
    SoftShadow softShadow;
    InnerGlow innerGlow;
    int featherAmount = 0; // alpha edge feathering, 0..255

    bool operator==(const LayerEffects&) const = default;
};

} // namespace kestrova
