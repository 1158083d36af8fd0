#pragma once
// `kestrova-cli project export`: writes the variants of a project as image files through the
// same export routine as the window (engine/io/export/export_variant.h).
#include <QStringList>

namespace kestrova::cli {

// Runs the export verb with its arguments (after "project export"); returns the exit code.
int projectExportCommand(const QStringList& args);

} // namespace kestrova::cli
