#include "platform/known_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestrova {

QString applicationDataFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("Kestrova");
}

QString documentsFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("Kestrova");
}

QString picturesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QString programFolder() {
    const QByteArray overridden = qgetenv("KESTROVA_PROGRAM_DIR");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return programFolderFor(QCoreApplication::applicationDirPath());
}

QString programFolderFor(const QString& executableFolder) {
    const QDir bin(executableFolder);
    const QString installed = QDir::cleanPath(bin.filePath("../share/kestrova"));
    // The staged build folder holds the files beside the binaries; an installed program has
    // none there and finds them under share/.
    if (!QFileInfo::exists(bin.filePath("transl.dt")) && QFileInfo::exists(installed + "/transl.dt"))
        return installed;
    return executableFolder;
}

} // namespace kestrova
