#pragma once
// The three pop-up value adjusters of the tool cards, made once per window and kept for its life.
// Each is a borderless pop-up that closes as soon as the user clicks outside it.
#include "tools/popups/brush_preview.h"

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace kestrova {

class EditorWindow;
class TFormTrackBar;
class TFormToolSizeAdjustment;
class TFormToolAngleAdjustment;

void createToolPopups(EditorWindow& window);

// The pop-ups of `window` (none before createToolPopups).
TFormTrackBar* FormTrackBar(EditorWindow& window);
TFormToolSizeAdjustment* FormToolSizeAdjustment(EditorWindow& window);
TFormToolAngleAdjustment* FormToolAngleAdjustment(EditorWindow& window);

// Wires a card's drop-down button: pressing it opens the pop-up for its parameter (the
// SpeedButton...MouseDown handlers). The range is the slider's, which may be narrower than the
// edit's valid range.
void attachTrackBar(EditorWindow& window, QAbstractButton* dropdown, QWidget* mostLeftControl,
                    QLineEdit* edit, int minValue, int maxValue);
void attachSizeAdjustment(EditorWindow& window, QAbstractButton* dropdown, QLineEdit* editWidth,
                          QLineEdit* editHeight);
void attachAngleAdjustment(EditorWindow& window, QAbstractButton* dropdown, QLineEdit* edit);

// The tip whose preview the size pop-up shows: the retouch tool's when the retouch or heal tool
// is down, else the brush tool's when the brush or eraser tool is down (the eraser with its own
// shape and feathering), else the clone tool's when it is down, else the brush's; sized
// width × height.
BrushTip previewTipForTools(EditorWindow& window, int width, int height);
// The brush tool's tip at `angle` (the angle pop-up).
BrushTip brushTipAtAngle(EditorWindow& window, int angle);

} // namespace kestrova
