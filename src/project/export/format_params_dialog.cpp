/*
 * Builds the parameters dialog of one format from the format parameter table and reads it back.
 * The constructor keeps only the specs whose key starts with the prefix plus a dot, adds one
 * labelled editor per spec and records it in m_editors under that key. result() walks m_editors
 * and writes each editor's value back under the same key. editFormatParams ties the two together
 * and returns false without showing anything when the extension has no prefix or no row matches.
 */
#include "project/export/format_params_dialog.h"

#include "services/translation/translator.h"
#include "engine/io/export/export_naming.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

FormatParamsDialog::FormatParamsDialog(const QString& prefix, const FormatParams& params, QWidget* parent)
    : QDialog(parent) {
    setObjectName("FormatParamsDialog");
    setWindowTitle(TranslateString("Parameters"));
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // The dot makes "jpeg" match "jpeg.quality" but not a key that merely begins with "jpeg", such
    // as one under a longer prefix.
    const QString start = prefix + u'.';
    for (const FormatParamSpec& spec : formatParamSpecs()) {
        const QString key = QString::fromLatin1(spec.key);
        if (!key.startsWith(start))
            continue;
        QWidget* editor = nullptr;
        switch (spec.type) {
        case FormatParamType::Int: {
            auto* box = new QSpinBox(this);
            box->setRange(int(spec.minimum), int(spec.maximum));
            box->setValue(params.intValue(key));
            editor = box;
            break;
        }
        case FormatParamType::Real: {
            auto* box = new QDoubleSpinBox(this);
            // A span of at most 1, e.g. 0..1, gets 3 decimals; anything wider, e.g. 0..100, gets
            // 1.
            box->setDecimals(spec.maximum - spec.minimum <= 1 ? 3 : 1);
            box->setRange(spec.minimum, spec.maximum);
            // Spans over 10 step by whole units (0..100 → 1.0); narrower ones step by 0.05.
            box->setSingleStep(spec.maximum - spec.minimum > 10 ? 1.0 : 0.05);
            box->setValue(params.realValue(key));
            editor = box;
            break;
        }
        case FormatParamType::Bool: {
            auto* box = new QCheckBox(this);
            box->setChecked(params.boolValue(key));
            editor = box;
            break;
        }
        case FormatParamType::Choice: {
            auto* box = new QComboBox(this);
            // The shown text is translated, but the item data keeps the untranslated choice, and
            // that data is what result() stores.
            for (const QString& choice : formatParamChoices(spec))
                box->addItem(TranslateString(choice), choice);
            // findData gives -1 when the stored choice is not in the list, so the box falls back
            // to the first item instead of showing an empty selection.
            box->setCurrentIndex(std::max(0, box->findData(params.choiceValue(key))));
            editor = box;
            break;
        }
        }
        // The object name and the m_editors key are both the parameter key, which is how editor()
        // and tests find a row's widget.
        editor->setObjectName(key);
        form->addRow(TranslateString(QString::fromUtf8(spec.label)) + u':', editor);
        m_editors.insert(key, editor);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(TranslateString("OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
    buttons->button(QDialogButtonBox::Cancel)->setText(TranslateString("Cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// params arrives as a copy, so keys without an editor here keep their incoming values and the
// caller's object is untouched until it assigns the return value.
FormatParams FormatParamsDialog::result(FormatParams params) const {
    for (auto it = m_editors.begin(); it != m_editors.end(); ++it) {
        QWidget* w = it.value();
        if (auto* i = qobject_cast<QSpinBox*>(w))
            params.set(it.key(), i->value());
        else if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
            params.set(it.key(), d->value());
        else if (auto* c = qobject_cast<QCheckBox*>(w))
            params.set(it.key(), c->isChecked());
        else if (auto* b = qobject_cast<QComboBox*>(w))
            params.set(it.key(), b->currentData().toString());
    }
    return params;
}

bool editFormatParams(const QString& extension, FormatParams& params, QWidget* parent) {
    const QString prefix = formatParamsPrefix(extension);
    if (prefix.isEmpty())
        return false;
    FormatParamsDialog dialog(prefix, params, parent);
    // With no rows the dialog is never shown, because the check short-circuits before exec();
    // Cancel also returns false and leaves params unchanged.
    if (dialog.rowCount() == 0 || dialog.exec() != QDialog::Accepted)
        return false;
    // The current params are passed in so that values of other formats survive the overwrite.
    params = dialog.result(params);
    return true;
}

} // namespace kestrova
