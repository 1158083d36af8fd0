#pragma once
// The Position card of the cursor tool (the page `tabCardPosition` of `pcControls`): alignment
// and equal gaps of the selected layers, snap to grid with its cell size, transform grips, the
// aspect-ratio lock, and buttons that run the Layer menu's transforms. The tool framework loads it
// when the cursor tool is selected (load()); every control applies to the active variant view.
#include "engine/document/ops/layer_panel_ops.h"

#include <QObject>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QSpinBox;
class QLineEdit;

namespace kestrova {

class EditorWindow;
class VariantView;

class PositionCard : public QObject {
    Q_OBJECT
public:
    // Fills `tabCardPosition` of the window with the card's controls.
    explicit PositionCard(EditorWindow& window);

    // The card installed in the window, or none.
    static PositionCard* of(EditorWindow& window);

    // Loads the controls from the active view (aspect lock, grips, snap, cell size; a view
    // without a snap distance gets 10), then applies them to the view as their handlers do.
    void load();
    // Shows the card in `pcControls`.
    void show();

    // Handlers of the controls.
    void chLockAspectRatioClick();
    void chSnapToGridClick();
    void EdCellSizeChange();
    // The valid cell size of the field, else the view's present one.
    int cellSize(const VariantView& view) const;
    void chTransformGripsClick();
    void align(LayerAlign align, const QString& caption);
    void equalGapsClick(bool vertical);

    // Whether new layers get their transform grips shown.
    bool transformGrips() const;
    // "Canvas" is chosen in the alignment list.
    bool alignToCanvas() const;

private:
    void bindTransformButton(QAbstractButton* button, const char* actionName);
    void afterLayerChange();

    EditorWindow& m_window;
    QComboBox* m_cmbLayersAlign;
    QCheckBox* m_chSnapToGrid;
    QLineEdit* m_edCellSize;
    QCheckBox* m_chTransformGrips;
    QCheckBox* m_chLockAspectRatio;
    bool m_skipChange = false;
};

// The cursor tool's hook: loads the Position card of the window and shows it.
void loadPositionCard(EditorWindow& window);

} // namespace kestrova
