/*
 * Shows each card caption and combo item in the interface language while the English text stays in
 * the connected lambda, so the control can be re-captioned any number of times. Both functions
 * translate once at once and then connect to the window's interfaceTranslated signal with the
 * control as context object, so the connection ends when the control is destroyed.
 */
#include "tools/card_texts.h"

#include "services/editor_window.h"
#include "services/translation/translator.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

namespace kestrova {

namespace {

void showText(QWidget* control, const QString& english) {
    const QString text = TranslateString(english);
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (control)
        control->setAccessibleName(text); // a control without a caption of its own (combo box)
}

void showItems(QComboBox* combo, const QStringList& english) {
    const int index = combo->currentIndex();
    // A current index of -1 becomes 0 on restore, so a combo that had no selection shows its first
    // item afterwards.
    const QSignalBlocker quiet(combo); // re-captioning is no change of the value
    combo->clear();
    for (const QString& item : english)
        combo->addItem(TranslateString(item));
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

} // namespace

void setCardText(EditorWindow& window, QWidget* control, const char* english) {
    const QString text = QString::fromUtf8(english);
    showText(control, text);
    QObject::connect(&window, &EditorWindow::interfaceTranslated, control,
                     [control, text] { showText(control, text); });
}

void setCardItems(EditorWindow& window, QComboBox* combo, const QStringList& english) {
    {
        // Blocked so filling the list and choosing item 0 does not reach the combo's change
        // handlers as a user change.
        const QSignalBlocker quiet(combo);
        for (const QString& item : english)
            combo->addItem(TranslateString(item));
        combo->setCurrentIndex(0);
    }
    QObject::connect(&window, &EditorWindow::interfaceTranslated, combo,
                     [combo, english] { showItems(combo, english); });
}

} // namespace kestrova
