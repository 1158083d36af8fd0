#pragma once
// The row of confirming buttons at the bottom right of our dialogs: a stretch, then OK-like
// "Button1" and cancelling "Button2" (object names the dialogs and their tests look them up by).
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace kestrova {

struct DialogButtons {
    QHBoxLayout* row = nullptr;
    QPushButton* accept = nullptr; // "Button1"
    QPushButton* cancel = nullptr; // "Button2"
};

// autoDefault false keeps Enter from pressing a button that merely has the focus (dialogs that
// handle Enter themselves).
DialogButtons makeDialogButtons(QWidget* parent, bool autoDefault = true);

} // namespace kestrova
