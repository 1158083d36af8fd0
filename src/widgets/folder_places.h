#pragma once
// The places offered above a folder tree (Mark and Open, Save As, Export): the user's home,
// Pictures, Documents, and the volumes the desktop mounted (removable drives and cameras appear
// as folders here). One list widget shows them in every dialog that picks a folder.
#include <QListWidget>
#include <QString>

#include <vector>

namespace kestrova {

struct FolderPlace {
    QString caption; // translated for Home, Pictures and Documents, the volume's name otherwise
    QString path;
    QString iconName; // freedesktop icon name
};

// Existing folders only, without duplicates, home first.
std::vector<FolderPlace> folderPlaces();

// The place holding path (the one with the longest matching folder), or -1 when none does.
int placeHolding(const std::vector<FolderPlace>& places, const QString& path);

// "lbPlaces": the places as a short list; a click or Enter on one emits placeChosen.
class FolderPlacesList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderPlacesList(QWidget* parent = nullptr);
    const std::vector<FolderPlace>& places() const { return m_places; }
    // Marks the place holding path as current (none when no place holds it), without emitting.
    void showFolder(const QString& path);

signals:
    void placeChosen(const QString& path);

private:
    std::vector<FolderPlace> m_places;
};

} // namespace kestrova
