#pragma once
// The mouse interactions of a variant view. A tool configures the active view with two sets,
// what the mouse does with the picture (MouseInteractGeneral) and with its layers
// (MouseInteractLayers), plus the cursor and the hint; the view then hands its mouse and key
// events to one ViewInteraction object made for the configured item. New tools add an
// interaction by registering a factory for their item (registerViewInteraction), without
// touching the view.
#include <QCursor>
#include <QFlags>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>

class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace kestrova {

class VariantView;

// What the mouse does with the picture.
enum class MouseInteractItem : unsigned {
    None = 0,
    Zoom = 1u << 0,        // click zooms in, right click or Shift+click zooms out
    SelectZoom = 1u << 1,  // drag a rectangle to zoom into
    Scroll = 1u << 2,      // drag scrolls (hand)
    BrushTool = 1u << 3,
    RetouchTool = 1u << 4,
    CloneTool = 1u << 5,
    AreaFill = 1u << 6,
    AlphaFill = 1u << 7,
    ColorPicker = 1u << 8,
    MeasureLength = 1u << 9,
    MeasureRect = 1u << 10,
    MeasureEllipse = 1u << 11,
    MeasureAngleAndRotate = 1u << 12,
    CropTool = 1u << 13,
    TransformTool = 1u << 14,
    Select = 1u << 15,          // drag a rectangle
    SelectPolygon = 1u << 16,   // click the corners of a polygon
    SelectEllipse = 1u << 17,   // drag the bounds of an ellipse
    SelectLasso = 1u << 18,     // drag a freehand outline
    SelectMagicWand = 1u << 19, // click a colour block
};
Q_DECLARE_FLAGS(MouseInteractGeneral, MouseInteractItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(MouseInteractGeneral)

// What the mouse does with layers.
enum class MouseInteractLayerItem : unsigned {
    None = 0,
    MoveLayers = 1u << 0,
    ResizeLayers = 1u << 1,
    RotateLayers = 1u << 2,
    CreateTextLayers = 1u << 3,
    CreateShapeLayers = 1u << 4,
    ClickCreateLineLayers = 1u << 5,
    CreatePolylineLayers = 1u << 6,
    ClickCreatePolylineLayers = 1u << 7,
    EditLayerPoints = 1u << 8,
};
Q_DECLARE_FLAGS(MouseInteractLayers, MouseInteractLayerItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(MouseInteractLayers)

// The view modes for which the view shows its own context menu.
enum class ViewMode : unsigned {
    Viewing = 1u << 0,
    Editing = 1u << 1,
    Selection = 1u << 2,
    LayerEditing = 1u << 3,
    LayerSelection = 1u << 4,
};
Q_DECLARE_FLAGS(PopupMenus, ViewMode)
Q_DECLARE_OPERATORS_FOR_FLAGS(PopupMenus)

// Layer events the interactions report (the view's layerNotify signal).
enum class LayerEvent { Selected, Moved, Resized, Rotated, DblClicked, Edited, Created, MovedPoint, Arranged, Removed, EditedProps };

// Tool cursors of the program (drawn in code).
enum class ToolCursor { Default, Zoom, Hand, Cross };
QCursor toolCursor(ToolCursor cursor);

// One interaction of a view: gets the view's mouse and key events (positions in viewport
// pixels; view.viewToCanvas maps them), may paint over the picture, and returns whether it used
// an event. Made when the view is configured, dropped when it is configured otherwise.
class ViewInteraction {
public:
    explicit ViewInteraction(VariantView& view) : m_view(view) {}
    virtual ~ViewInteraction() = default;
    ViewInteraction(const ViewInteraction&) = delete;
    ViewInteraction& operator=(const ViewInteraction&) = delete;

    virtual bool mousePress(QMouseEvent& event) { (void)event; return false; }
    virtual bool mouseMove(QMouseEvent& event) { (void)event; return false; }
    virtual bool mouseRelease(QMouseEvent& event) { (void)event; return false; }
    virtual bool mouseDoubleClick(QMouseEvent& event) { (void)event; return false; }
    virtual bool keyPress(QKeyEvent& event) { (void)event; return false; }
    // Whether the interaction takes `event`'s key itself even when a window shortcut uses it.
    virtual bool wantsKey(const QKeyEvent& event) const { (void)event; return false; }
    // The pointer left the view.
    virtual void mouseLeave() {}
    // Drawn over the picture in viewport coordinates (rubber bands, grips, brush outlines).
    virtual void paintOverlay(QPainter& painter) { (void)painter; }
    // The cursor over the picture at `viewportPos` when the view chooses cursors automatically.
    virtual QCursor cursorAt(const QPointF& viewportPos) const { (void)viewportPos; return Qt::ArrowCursor; }

protected:
    VariantView& view() { return m_view; }
    const VariantView& view() const { return m_view; }

private:
    VariantView& m_view;
};

using ViewInteractionFactory = std::function<std::unique_ptr<ViewInteraction>(VariantView&)>;

// Registers the interaction made for a picture item or a layer item (later registrations win).
void registerViewInteraction(MouseInteractItem item, ViewInteractionFactory factory);
void registerViewInteraction(MouseInteractLayerItem item, ViewInteractionFactory factory);
// The interaction for a configuration: the first registered picture item of `general`, else the
// layer interaction for `layers`; none when neither has one.
std::unique_ptr<ViewInteraction> makeViewInteraction(VariantView& view, MouseInteractGeneral general,
                                                     MouseInteractLayers layers);

} // namespace kestrova
