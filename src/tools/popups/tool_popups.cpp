/*
 * Creates the window's three value pop-ups once and finds them again by object name among the
 * window's direct children. Card drop-down buttons are wired to open them. Each wiring lambda
 * looks its pop-up up at press time, so a press before createToolPopups does nothing. The tip
 * helpers build the BrushTip that the size and angle pop-ups draw, taken from the window's current
 * tool state.
 */
#include "tools/popups/tool_popups.h"

#include "services/editor_window.h"
#include "tools/popups/tool_angle_form.h"
#include "tools/popups/tool_size_form.h"
#include "tools/popups/track_bar_form.h"
#include "tools/tool_framework.h"

#include <QAbstractButton>
#include <QPointer>

namespace kestrova {

namespace {

BrushTipShape shapeFromIndex(int index) {
    // Only index 1 gives Rectangle; every other index, including -1, gives Circle.
    return index == 1 ? BrushTipShape::Rectangle : BrushTipShape::Circle; // "Circle", "Rectangle"
}

// Brush shapes by name; a picture shape shows as a circle until the brush draws it itself.
BrushTipShape shapeFromName(const QString& name) {
    if (name == QLatin1String("Rectangle"))
        return BrushTipShape::Rectangle;
    if (name == QLatin1String("Round Rect"))
        return BrushTipShape::RoundRect;
    return BrushTipShape::Circle;
}

} // namespace

// Each pop-up is parented to the window and sets the object name that the lookups below match, so
// repeat calls add nothing.
void createToolPopups(EditorWindow& window) {
    if (!FormTrackBar(window))
        new TFormTrackBar(&window);
    if (!FormToolSizeAdjustment(window))
        new TFormToolSizeAdjustment(window);
    if (!FormToolAngleAdjustment(window))
        new TFormToolAngleAdjustment(window);
}

TFormTrackBar* FormTrackBar(EditorWindow& window) {
    return window.findChild<TFormTrackBar*>("FormTrackBar", Qt::FindDirectChildrenOnly);
}

TFormToolSizeAdjustment* FormToolSizeAdjustment(EditorWindow& window) {
    return window.findChild<TFormToolSizeAdjustment*>("FormToolSizeAdjustment", Qt::FindDirectChildrenOnly);
}

TFormToolAngleAdjustment* FormToolAngleAdjustment(EditorWindow& window) {
    return window.findChild<TFormToolAngleAdjustment*>("FormToolAngleAdjustment", Qt::FindDirectChildrenOnly);
}

void attachTrackBar(EditorWindow& window, QAbstractButton* dropdown, QWidget* mostLeftControl,
                    QLineEdit* edit, int minValue, int maxValue) {
    if (!dropdown)
        return;
    window.setControlWorking(dropdown->objectName());
    // The label and the edit are held by QPointer, so a press after either is deleted opens
    // nothing. The connection's context is the dropdown, so it ends when the button is destroyed.
    // The window is captured by reference and must outlive the button.
    QPointer<QWidget> label = mostLeftControl;
    QPointer<QLineEdit> field = edit;
    QObject::connect(dropdown, &QAbstractButton::pressed, dropdown,
                     [&window, dropdown, label, field, minValue, maxValue] {
                         if (TFormTrackBar* form = FormTrackBar(window); form && label && field)
                             form->Display(label, dropdown, field, minValue, maxValue);
                     });
}

void attachSizeAdjustment(EditorWindow& window, QAbstractButton* dropdown, QLineEdit* editWidth,
                          QLineEdit* editHeight) {
    if (!dropdown)
        return;
    // Both edits must still exist when the button is pressed; otherwise the press is ignored.
    QPointer<QLineEdit> w = editWidth;
    QPointer<QLineEdit> h = editHeight;
    QObject::connect(dropdown, &QAbstractButton::pressed, dropdown, [&window, w, h] {
        if (TFormToolSizeAdjustment* form = FormToolSizeAdjustment(window); form && w && h)
            form->Display(w, h);
    });
}

void attachAngleAdjustment(EditorWindow& window, QAbstractButton* dropdown, QLineEdit* edit) {
    if (!dropdown)
        return;
    QPointer<QLineEdit> field = edit;
    QObject::connect(dropdown, &QAbstractButton::pressed, dropdown, [&window, field] {
        if (TFormToolAngleAdjustment* form = FormToolAngleAdjustment(window); form && field)
            form->Display(field);
    });
}

// The first tool found down picks shape and feathering, in this order: retouch or heal, then
// eraser, then clone, otherwise the brush. Only the brush case sets an angle; the others keep
// angle 0.
BrushTip previewTipForTools(EditorWindow& window, int width, int height) {
    const ToolState& s = window.toolState();
    const ToolFramework* tools = ToolFramework::of(window);
    // With no framework on the window, no tool counts as down and the brush branch is used.
    auto down = [tools](const char* name) { return tools && tools->isToolDown(QLatin1String(name)); };
    BrushTip tip;
    if (down("btnRetouchTool") || down("btnHealingTool")) {
        tip.shape = shapeFromIndex(s.fCurrentRetouchShape);
        tip.feather = s.fCurrentRetouchFeathering;
    } else if (down("btnEraserTool")) {
        tip.shape = shapeFromIndex(s.fCurrentEraserShape);
        tip.feather = s.fCurrentEraser_Standard_Feathering;
    } else if (down("btnCloneTool")) {
        tip.shape = shapeFromIndex(s.fCurrentCloneShape);
        tip.feather = s.fCurrentCloneFeathering;
    } else {
        tip.shape = shapeFromName(s.fCurrentBrushShape_Name);
        tip.feather = s.fCurrentBrushFeather;
        tip.angle = s.fCurrentBrushAngle;
    }
    tip.width = width;
    tip.height = height;
    return tip;
}

// Unlike previewTipForTools, the size comes from the brush state, not from the pop-up's bars.
BrushTip brushTipAtAngle(EditorWindow& window, int angle) {
    const ToolState& s = window.toolState();
    BrushTip tip;
    tip.shape = shapeFromName(s.fCurrentBrushShape_Name);
    tip.width = s.fCurrentBrushWidth;
    tip.height = s.fCurrentBrushHeight;
    tip.feather = s.fCurrentBrushFeather;
    tip.angle = angle;
    return tip;
}

} // namespace kestrova
