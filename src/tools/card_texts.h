#pragma once
// Texts of card controls: kept in English on the control and shown in the interface language,
// again whenever the interface is re-captioned.
#include <QStringList>

class QComboBox;
class QWidget;

namespace kestrova {

class EditorWindow;

// A label, button or check box showing `english` translated; any other control is named by it
// for assistive technology.
void setCardText(EditorWindow& window, QWidget* control, const char* english);
// A combo box whose items are `english` translated (the current index is kept).
void setCardItems(EditorWindow& window, QComboBox* combo, const QStringList& english);

} // namespace kestrova
