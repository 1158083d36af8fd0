#pragma once
// How the AI dialogs run: modally for the user, or answered by a test.
#include <QDialog>

#include <functional>

namespace kestrova {

// Tests answer the dialogs instead of a user: the driver runs with the dialog shown (its widgets
// live) and presses its buttons. Null: the dialogs run modally as usual.
using AiDialogDriver = std::function<void(QDialog& dialog)>;
void setAiDialogDriver(AiDialogDriver driver);
// The driver set, or none.
AiDialogDriver& aiDialogDriver();

} // namespace kestrova
