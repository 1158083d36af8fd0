#include "import/folder_places.h"

#include "app/translation/translator.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace kestrova {

namespace {

// Volumes mounted for the user by the desktop (USB drives, memory cards, cameras over MTP
// through gvfs) live under these folders; system mounts elsewhere are left out.
bool isUserVolume(const QString& root) {
    static const QStringList prefixes = {"/media/", "/run/media/", "/mnt/", "/run/user/"};
    for (const QString& p : prefixes)
        if (root.startsWith(p))
            return true;
    return false;
}

} // namespace

std::vector<FolderPlace> folderPlaces() {
    std::vector<FolderPlace> places;
    auto add = [&places](const QString& caption, const QString& path) {
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return;
        const QString clean = QDir::cleanPath(path);
        for (const FolderPlace& p : places)
            if (p.path == clean)
                return;
        places.push_back({caption, clean});
    };
    add(TranslateString("Home"), QDir::homePath());
    add(TranslateString("Pictures"), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || !isUserVolume(volume.rootPath()))
            continue;
        // A volume without a label shows the last part of where it is mounted.
        QString name = volume.name();
        if (name.isEmpty())
            name = QFileInfo(volume.rootPath()).fileName();
        add(name, volume.rootPath());
    }
    return places;
}

} // namespace kestrova
