/*
 * Builds the row of confirming buttons: a stretch pushes the two buttons, created as children of
 * parent, to the right, and the caller places the returned layout in its dialog.
 */
#include "widgets/dialog_buttons.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kestrova {

DialogButtons makeDialogButtons(QWidget* parent, bool autoDefault) {
    DialogButtons b;
    b.row = new QHBoxLayout;
    b.row->addStretch(1);
    b.accept = new QPushButton(parent);
    b.accept->setObjectName("Button1");
    b.cancel = new QPushButton(parent);
    b.cancel->setObjectName("Button2");
    if (!autoDefault) {
        b.accept->setAutoDefault(false);
        b.cancel->setAutoDefault(false);
    }
    b.row->addWidget(b.accept);
    b.row->addWidget(b.cancel);
    return b;
}

} // namespace kestrova
