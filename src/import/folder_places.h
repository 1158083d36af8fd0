#pragma once
// The places offered above the folder tree of Mark and Open: the user's home, Pictures, and the
// volumes the desktop mounted (removable drives and cameras appear as folders here).
#include <QString>

#include <vector>

namespace kestrova {

struct FolderPlace {
    QString caption; // translated for Home and Pictures, the volume's name otherwise
    QString path;
};

// Existing folders only, without duplicates, home first.
std::vector<FolderPlace> folderPlaces();

} // namespace kestrova
