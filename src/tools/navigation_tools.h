#pragma once
// The navigation tools (zoom with its card TabCardZoomTool, hand with TabCardHandTool) and the
// cursor tool, whose card tabCardPosition the layer subsystem fills.
class QComboBox;

namespace kestrova {

class ToolFramework;

// Registers btnZoomTool and btnHandTool with their cards.
void registerNavigationTools(ToolFramework& framework);
// Registers btnCursorTool: the view moves, resizes and rotates layers with automatic cursors;
// the Position card loads its controls through ToolFramework::setCursorToolLoader.
void registerCursorTool(ToolFramework& framework);

// The selection handlers (each may be called by code, with no sender).
void btnZoomToolClick(ToolFramework& framework);
void btnHandToolClick(ToolFramework& framework);
void btnCursorToolClick(ToolFramework& framework);

} // namespace kestrova
