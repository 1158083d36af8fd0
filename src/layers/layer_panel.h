#pragma once
// The layer panel on the left (`PanLayers`): the layer list of the active variant view, the
// opacity and blend controls, lock, convert-background, add, remove, group, ungroup and
// duplicate; the Layer menu commands that mirror those buttons; the layer events of every view
// and the arrow keys that nudge the selected layers.
#include "engine/document/layer.h"
#include "widgets/view_interaction.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QSpinBox;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace kestrova {

class EditorWindow;
class LayerListView;
class PositionCard;
class VariantView;

class LayerPanel : public QObject {
    Q_OBJECT
public:
    explicit LayerPanel(EditorWindow& window);

    // The panel installed in the window, or none.
    static LayerPanel* of(EditorWindow& window);

    LayerListView* list() const { return m_list; }

    // Attaches the list to the window's active view when that changed, else refreshes it.
    void attachActiveView();

    // Handlers of the panel's controls and the Layer menu commands that mirror them.
    void btnLayerAddClick();
    void btnLayerRemoveClick();
    void ActionLayerDuplicateExecute();
    void btnLayerGroupClick();
    void btnLayerUngroupClick();
    void btnLockClick();
    void ActionConvertBackgroundToLayerExecute();
    void edOpacityChange();
    void cmbOperationChange();

    // Shows the current layer's blend and opacity and enables the panel's controls for it.
    void UpdateOperationAndOpacityControls();

    // The view's layer event.
    void ImageEnViewLayerNotifyEx(VariantView& view, int layerIndex, LayerEvent event);

    // How "press the cursor tool" is done: by default the tool button `btnCursorTool` is clicked
    // when it is up (so its handler runs) and the Position card is loaded. The tool framework may
    // put its own selection routine here.
    void setCursorToolPresser(std::function<void()> press) { m_pressCursorTool = std::move(press); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectView(VariantView* view);
    void connectViewsOfActivePage();
    void scheduleRefresh();
    void refreshNow();
    // After an operation that changed the stack: repaint, list, controls, buttons, caption.
    void afterStackChange();
    void pressCursorTool();
    void updateLockButton(bool currentLocked);
    void UpdateLabelNoLayers();

    EditorWindow& m_window;
    QPointer<VariantView> m_view;
    LayerListView* m_list = nullptr;
    QLabel* m_lblNoLayers = nullptr;
    QLabel* m_lblOpacity = nullptr;
    QLineEdit* m_edOpacity = nullptr;
    QToolButton* m_sbOpacity = nullptr;
    QStackedWidget* m_cards = nullptr;
    QWidget* m_cardOperationAndLock = nullptr;
    QWidget* m_cardConvert = nullptr;
    QComboBox* m_cmbOperation = nullptr;
    QToolButton* m_btnLock = nullptr;
    QToolButton* m_btnConvert = nullptr;
    QAbstractButton* m_btnRemove = nullptr;
    bool m_skipChange = false;
    bool m_lockShowsLock = true; // the lock button shows the "lock" image (it locks)
    bool m_refreshPending = false;
    std::function<void()> m_pressCursorTool;
};

// The settings every layer a view creates receives (by a tool, a paste or an operation): visible,
// selectable, grips as the Position card shows them, locked only as the background, the
// background's pixel format and the preset effect values; then the panel's controls refresh.
// presetEffects is false for a polyline made while the path tool is down.
void ImageEnViewNewLayer(EditorWindow& window, VariantView& view, int layerIndex, bool presetEffects = true);

void installLayerPanel(EditorWindow& window);

} // namespace kestrova
