/*
 * Builds the Change Position dialog: two line edits for X and Y above an OK/Cancel button box.
 * Every text change in either field re-runs updateOk, so OK is enabled only while
 * layerops::isPositionText accepts both texts. setPosition fills the fields and re-checks.
 * position() parses both texts with layerops::positionValue and gives a point only when both
 * parse.
 */
#include "layers/form_change_position.h"

#include "engine/document/ops/layer_ops.h"
#include "services/translation/translator.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

TfrmChangePosition::TfrmChangePosition(QWidget* parent) : QDialog(parent) {
    setObjectName("TfrmChangePosition");
    setWindowTitle(TranslateString("Change Position"));
    m_x = new QLineEdit(this);
    m_x->setObjectName("edX");
    m_y = new QLineEdit(this);
    m_y->setObjectName("edY");
    auto* form = new QFormLayout;
    form->addRow("X:", m_x);
    form->addRow("Y:", m_y);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(TranslateString("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName("btnOK");
    m_ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(TranslateString("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_x, &QLineEdit::textChanged, this, &TfrmChangePosition::updateOk);
    connect(m_y, &QLineEdit::textChanged, this, &TfrmChangePosition::updateOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Sets OK's state for the starting empty fields, since the textChanged connections only fire
    // on later edits.
    updateOk();
}

void TfrmChangePosition::setPosition(const std::optional<QPoint>& position) {
    m_x->setText(position ? QString::number(position->x()) : QString());
    m_y->setText(position ? QString::number(position->y()) : QString());
    // Re-checks OK after filling, whether or not the texts actually changed.
    updateOk();
}

std::optional<QPoint> TfrmChangePosition::position() const {
    const std::optional<int> x = layerops::positionValue(m_x->text());
    const std::optional<int> y = layerops::positionValue(m_y->text());
    // A field that positionValue rejects gives no position at all, even when the other field
    // parses.
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

void TfrmChangePosition::updateOk() {
    m_ok->setEnabled(layerops::isPositionText(m_x->text()) && layerops::isPositionText(m_y->text()));
}

} // namespace kestrova
