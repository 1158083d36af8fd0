#pragma once
// The enabled-state rules of the main window's commands and controls as a pure function of what
// the active variant shows, so the rules are tested without a window.
#include <QString>

#include <vector>

namespace kestrova {

struct ButtonStatusInputs {
    bool hasView = false;          // V: there is an active variant view
    bool hasSelection = false;     // S: ... and it has a pixel selection
    bool viewHasFocus = false;     // F: ... and the view or the layer list has the keyboard focus
    bool clipboardCanPaste = false;
    bool currentLayerIsPath = false;  // Pth
    bool currentLayerIsMask = false;  // Msk
    bool currentLayerIsShapeOrPolyline = false;
    int currentLayer = 0;          // L
    int selectedLayers = 0;        // N
    bool selectedLayerGrouped = false; // a selected layer belongs to a group
    bool canUndo = false;
    bool canRedo = false;
    QString newestUndoCaption;
    QString newestRedoCaption;
    int pageCount = 0;
    int versionsIndex = -1;        // lbVersions item index
    int versionsCount = 0;
    int selectToolIndex = 0;       // cmbSelectTool item index
    int layersAlignIndex = 0;      // cmbLayersAlign item index
    bool snapToGrid = false;       // chSnapToGrid checked
};

struct ControlState {
    QString name;
    bool enabled = true;
};

struct ButtonStatus {
    std::vector<ControlState> controls; // actions and widgets by object name
    // Categories whose actions follow V, and the actions exempt from it.
    bool categoryEnabled = false;
    QString undoCaption;
    QString redoCaption;
    bool tabsListVisible = false;
};

// Categories whose every action is enabled exactly when a variant view is active.
bool categoryFollowsView(const QString& category);
// Actions of those categories that stay enabled without a view.
bool exemptFromViewRule(const QString& actionName);

ButtonStatus computeButtonStatus(const ButtonStatusInputs& in);

} // namespace kestrova
