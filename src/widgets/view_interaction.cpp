/*
 * Keeps two registries of interaction factories, one for picture items and one for layer items,
 * keyed by the item's bit, and builds one interaction for a view's configuration. The built-in
 * interactions are registered lazily on the first makeViewInteraction, and registrations made
 * before then are put back afterwards so they override the built-ins. Tool cursors are drawn here
 * as well.
 */
#include "widgets/view_interaction.h"

#include "widgets/interactions/layer_transform_interaction.h"
#include "widgets/interactions/paint_interaction.h"
#include "widgets/interactions/navigation_interactions.h"

#include <QBitmap>
#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <mutex>

namespace kestrova {

namespace {

// Keys are the unsigned values of single-bit items, so makeViewInteraction can look them up bit by
// bit.
struct Registry {
    QHash<unsigned, ViewInteractionFactory> general;
    QHash<unsigned, ViewInteractionFactory> layers;
};

Registry& registry() {
    static Registry r;
    return r;
}

// The interactions of the widgets folder itself; a tool that registered the same item first
// keeps its own.
void ensureBuiltIns() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A copy of what was registered earlier; after the built-ins register, it is inserted
        // again, and QHash::insert replaces those entries.
        Registry saved = registry();
        registerNavigationInteractions();
        registerLayerTransformInteraction();
        registerPaintInteractions();
        for (auto it = saved.general.begin(); it != saved.general.end(); ++it)
            registry().general.insert(it.key(), it.value());
        for (auto it = saved.layers.begin(); it != saved.layers.end(); ++it)
            registry().layers.insert(it.key(), it.value());
    });
}

// Cursors drawn in code: a magnifier, a hand and a thin cross, black with a white outline so they
// show on any picture.
QCursor drawnCursor(ToolCursor kind) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Each shape is drawn twice: a white 4 px pen, then a black 2 px pen on top, which leaves a
    // white outline around the black line.
    const auto stroke = [&p](const std::function<void()>& draw) {
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        draw();
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
        draw();
    };
    // The hot spot is the cross's centre by default; the magnifier moves it to the centre of its
    // lens.
    QPoint hot(15, 15);
    switch (kind) {
    case ToolCursor::Zoom:
        p.setBrush(Qt::NoBrush);
        stroke([&p] {
            p.drawEllipse(QPointF(12, 12), 8, 8);
            p.drawLine(QPointF(18, 18), QPointF(27, 27));
        });
        hot = QPoint(12, 12);
        break;
    case ToolCursor::Hand:
        // Hand and Default return system cursors, and the pixmap drawn so far is discarded.
        return QCursor(Qt::OpenHandCursor);
    case ToolCursor::Cross:
        stroke([&p] {
            p.drawLine(QPointF(15.5, 3), QPointF(15.5, 12));
            p.drawLine(QPointF(15.5, 19), QPointF(15.5, 28));
            p.drawLine(QPointF(3, 15.5), QPointF(12, 15.5));
            p.drawLine(QPointF(19, 15.5), QPointF(28, 15.5));
        });
        break;
    case ToolCursor::Default:
        return QCursor(Qt::ArrowCursor);
    }
    return QCursor(pm, hot.x(), hot.y());
}

} // namespace

QCursor toolCursor(ToolCursor cursor) {
    return drawnCursor(cursor);
}

void registerViewInteraction(MouseInteractItem item, ViewInteractionFactory factory) {
    registry().general.insert(unsigned(item), std::move(factory));
}

void registerViewInteraction(MouseInteractLayerItem item, ViewInteractionFactory factory) {
    registry().layers.insert(unsigned(item), std::move(factory));
}

std::unique_ptr<ViewInteraction> makeViewInteraction(VariantView& view, MouseInteractGeneral general,
                                                     MouseInteractLayers layers) {
    ensureBuiltIns();
    Registry& r = registry();
    // The bit doubles until the shift carries it out to 0, so every bit is tried from the lowest
    // up. The lowest set item with a factory wins: Zoom | Scroll gives Zoom's interaction. Any
    // picture item with a factory takes precedence over all layer items.
    for (unsigned bit = 1; bit != 0; bit <<= 1) {
        if ((general.toInt() & bit) && r.general.contains(bit))
            return r.general.value(bit)(view);
    }
    // The layer interactions are one object that reads the view's layer items itself.
    for (unsigned bit = 1; bit != 0; bit <<= 1) {
        if ((layers.toInt() & bit) && r.layers.contains(bit))
            return r.layers.value(bit)(view);
    }
    // Neither set has a registered item, and the view then has no interaction.
    return nullptr;
}

} // namespace kestrova
