#pragma once
// The parameters dialog of one export format, generated from the format parameter table: one
// row per parameter whose key starts with the format's prefix ("jpeg." ...), a spin box for
// numbers, a check box for switches and a list for choices. OK stores the values.
#include "engine/io/format_params.h"

#include <QDialog>
#include <QHash>

namespace kestrova {

class FormatParamsDialog : public QDialog {
    Q_OBJECT
public:
    // `prefix` selects the rows ("jpeg"); the editors start at the values of `params`.
    FormatParamsDialog(const QString& prefix, const FormatParams& params, QWidget* parent = nullptr);

    // The values of the editors written over `params` (other formats' values kept).
    FormatParams result(FormatParams params) const;
    int rowCount() const { return int(m_editors.size()); }
    // The editor of a key (its object name is the key), for tests.
    QWidget* editor(const QString& key) const { return m_editors.value(key); }

private:
    QHash<QString, QWidget*> m_editors;
};

// Shows the dialog for the format of `extension` (".jpg", ...) and stores the values in params
// on OK. Returns whether the user confirmed; formats without parameters show nothing (false).
bool editFormatParams(const QString& extension, FormatParams& params, QWidget* parent);

} // namespace kestrova
