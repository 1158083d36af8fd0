#pragma once
// The documents folder (documents + "Kestrova") holds the user's brushes, patterns, palettes,
// presets and samples. Missing parts are seeded from the program folder; nothing existing is
// ever overwritten.
#include <QString>
#include <QStringList>

namespace kestrova {

struct DocumentsSeedResult {
    bool created = false;       // the documents folder exists (it was there or was made)
    QStringList seededFolders;  // subfolders copied from the program folder this time
    QStringList seededFiles;    // files copied from the program folder this time
};

// Subfolders and preset files seeded into the documents folder, in order.
const QStringList& seededSubfolders();
const QStringList& seededPresetFiles();

DocumentsSeedResult seedDocumentsFolderFrom(const QString& programFolder, const QString& documentsFolder);

} // namespace kestrova
