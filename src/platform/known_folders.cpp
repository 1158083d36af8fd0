#include "platform/known_folders.h"

#include <QCoreApplication>
#include <QDir>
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
    return QCoreApplication::applicationDirPath();
}

} // namespace kestrova
