#pragma once
// The per-user folders of the program: application data (XDG data home + "Kestrova"), documents
// (XDG documents + "Kestrova") and pictures, plus the program folder holding the shipped files.
#include <QString>

namespace kestrova {

QString applicationDataFolder();
QString documentsFolder();
QString picturesFolder();
// Folder of the shipped data (transl.dt, presets, examples, ...): beside the executable.
QString programFolder();

} // namespace kestrova
