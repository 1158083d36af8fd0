#pragma once
// Layer: one element of a variant's layer stack. Every kind shares the properties in
// LayerProperties (placement, blending, state flags, effects); the kinds add their content.
// A layer has an identity that never changes (LayerId), so undo steps find it again after the
// stack was reordered.
#include "engine/compose/blend_op.h"
#include "engine/document/layer_effects.h"

#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <memory>

class QPainter;

namespace kestrova {

enum class LayerKind : std::uint8_t { Image, Shape, Line, Polyline, Text };

enum class FlipDir : std::uint8_t { None, Horizontal, Vertical };

using LayerId = std::uint64_t;

struct LayerProperties {
    // Placement in canvas pixels; the layer's content is stretched over this box and then turned
    // by `rotation` degrees (counter-clockwise, around the box centre) and mirrored by `flip`.
    double posX = 0;
    double posY = 0;
    double width = 0;
    double height = 0;
    double rotation = 0;
    FlipDir flip = FlipDir::None;

    double opacity = 1; // 0..1
    BlendOp operation = BlendOp::Normal;
    bool visible = true;
    bool locked = false;
    bool selectable = true;
    bool isMask = false;       // masks the layer directly below it (same group)
    bool maskInverted = false;
    int groupIndex = 0; // 0 = not grouped
    QString name;
    bool visibleBox = true;         // transform grips shown
    bool aspectRatioLocked = false; // resizing keeps the aspect ratio
    int tag = 0;                    // free for commands (paste marks layers with it)
    LayerEffects effects;

    QRectF rect() const { return {posX, posY, width, height}; }
    // Maps the layer's own box (0..width × 0..height, before flip and rotation) to the canvas,
    // as the compositor places it: mirrored inside the box, then turned around its centre.
    QTransform layerToCanvas() const {
        QTransform t(flip == FlipDir::Horizontal ? -1 : 1, 0, 0, flip == FlipDir::Vertical ? -1 : 1,
                     flip == FlipDir::Horizontal ? posX + width : posX, flip == FlipDir::Vertical ? posY + height : posY);
        if (rotation != 0) {
            QTransform rot;
            rot.translate(posX + width / 2, posY + height / 2);
            rot.rotate(-rotation); // counter-clockwise on screen for positive angles
            rot.translate(-(posX + width / 2), -(posY + height / 2));
            t = t * rot;
        }
        return t;
    }
    void setRect(const QRectF& r) {
        posX = r.x();
        posY = r.y();
        width = r.width();
        height = r.height();
    }
    bool operator==(const LayerProperties&) const = default;
};

class Layer {
public:
    virtual ~Layer() = default;
    Layer& operator=(const Layer&) = delete;

    LayerKind kind() const { return m_kind; }
    LayerId id() const { return m_id; }

    LayerProperties& properties() { return m_properties; }
    const LayerProperties& properties() const { return m_properties; }

    // A copy with the same identity (pixels are shared, not copied): for undo snapshots.
    virtual std::unique_ptr<Layer> clone() const = 0;
    // A copy with a new identity: for duplicating a layer.
    std::unique_ptr<Layer> duplicate() const;

    // Vector and text layers: draws the content into `box` (device coordinates, before rotation
    // and flip) with antialiasing, at whatever scale `box` has. Image layers draw their pixels.
    virtual void paint(QPainter& painter, const QRectF& box) const = 0;

    // Same kind, properties and content (identity not compared).
    virtual bool sameContent(const Layer& other) const = 0;

    // A polyline marked as a path (a construction line).
    virtual bool isPath() const { return false; }

protected:
    explicit Layer(LayerKind kind);
    Layer(const Layer& other) = default;
    // For a layer that replaces `other` as the same layer in another form (rasterizing).
    void takeIdentityOf(const Layer& other) { m_id = other.m_id; }

private:
    LayerKind m_kind;
    LayerId m_id;
    LayerProperties m_properties;
};

// Identities are unique in the process: layers copied between variants never collide.
LayerId newLayerId();

} // namespace kestrova
