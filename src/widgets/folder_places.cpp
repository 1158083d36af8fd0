/*
 * Collects the folders a folder-picking dialog offers and shows them as a list. folderPlaces
 * probes home, Pictures and Documents, then the mounted volumes whose roots lie under the
 * desktop's mount folders. placeHolding maps any path to the deepest place that contains it.
 * FolderPlacesList is built once from folderPlaces and keeps each place's path in its item's
 * UserRole data; showFolder moves the current row to follow a folder chosen elsewhere without
 * emitting anything.
 */
#include "widgets/folder_places.h"

#include "services/translation/translator.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>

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
    // Skips paths that are empty or not existing folders, and any path that after cleanPath equals
    // one already added, so the first caption for a folder wins; for example, Documents equal to
    // home is dropped.
    auto add = [&places](const QString& caption, const QString& path, const char* icon) {
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return;
        const QString clean = QDir::cleanPath(path);
        for (const FolderPlace& p : places)
            if (p.path == clean)
                return;
        places.push_back({caption, clean, QString::fromLatin1(icon)});
    };
    add(TranslateString("Home"), QDir::homePath(), "user-home");
    add(TranslateString("Pictures"), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
        "folder-pictures");
    add(TranslateString("Documents"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        "folder-documents");
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || !isUserVolume(volume.rootPath()))
            continue;
        // A volume without a label shows the last part of where it is mounted.
        QString name = volume.name();
        if (name.isEmpty())
            name = QFileInfo(volume.rootPath()).fileName();
        add(name, volume.rootPath(), "drive-removable-media");
    }
    return places;
}

int placeHolding(const std::vector<FolderPlace>& places, const QString& path) {
    const QString clean = QDir::cleanPath(path);
    int best = -1;
    for (int i = 0; i < int(places.size()); ++i) {
        const QString& p = places[i].path;
        // A place holds the path when it is equal to it or one of its parent folders. The added
        // slash keeps /home/user from holding /home/username, and "/" is used as it is because it
        // already ends in a slash. Among the holders the longest path wins: for /media/usb/x both
        // "/" and /media/usb hold it, and /media/usb is chosen.
        const bool holds = clean == p || clean.startsWith(p == QLatin1String("/") ? p : p + u'/');
        if (holds && (best < 0 || p.size() > places[best].path.size()))
            best = i;
    }
    return best;
}

FolderPlacesList::FolderPlacesList(QWidget* parent) : QListWidget(parent), m_places(folderPlaces()) {
    setObjectName("lbPlaces");
    setAccessibleName(TranslateString("Places"));
    for (const FolderPlace& place : m_places) {
        auto* item = new QListWidgetItem(
            QIcon::fromTheme(place.iconName, style()->standardIcon(QStyle::SP_DirIcon)), place.caption, this);
        item->setData(Qt::UserRole, place.path);
        item->setToolTip(place.path);
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideMiddle);
    setIconSize(QSize(16, 16));
    // Up to five rows show without scrolling; the folder tree below takes the rest.
    const int rowHeight = std::max(fontMetrics().height(), 16) + 6;
    // Room for count() rows, clamped to 1..5, plus the frame on both sides; with no places one
    // row's height remains, and a sixth place needs scrolling.
    setFixedHeight(rowHeight * std::clamp(count(), 1, 5) + 2 * frameWidth() + 2);
    // The same lambda handles a click and activation (Enter or double-click), so either gives one
    // placeChosen carrying the stored path.
    auto choose = [this](QListWidgetItem* item) { emit placeChosen(item->data(Qt::UserRole).toString()); };
    connect(this, &QListWidget::itemClicked, this, choose);
    connect(this, &QListWidget::itemActivated, this, choose);
}

void FolderPlacesList::showFolder(const QString& path) {
    // Blocks all of this widget's signals while the row changes, so listeners of the list's own
    // selection signals hear nothing of a change the caller made.
    const QSignalBlocker block(this);
    const int index = placeHolding(m_places, path);
    if (index < 0) {
        setCurrentRow(-1);
        clearSelection();
    } else {
        setCurrentRow(index);
    }
}

} // namespace kestrova
