#pragma once
// The per-user folders of the program: application data (XDG data home + "Kestrova"), documents
// (XDG documents + "Kestrova") and pictures, plus the program folder holding the shipped files.
#include <QString>

namespace kestrova {

QString applicationDataFolder();
QString documentsFolder();
QString picturesFolder();
// Folder of the shipped data (transl.dt, presets, examples, ...): KESTROVA_PROGRAM_DIR when set,
// else programFolderFor(the executable's folder).
QString programFolder();
// Beside the executable in the build folder (bin/transl.dt); installed, bin/../share/kestrova.
QString programFolderFor(const QString& executableFolder);

} // namespace kestrova
