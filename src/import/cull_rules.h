#pragma once
// The rules of the Mark and Open dialog as plain functions: which files of a folder the strip
// lists and in which order, the six sort orders, the state of the buttons and the marked label,
// and the sizes of thumbnails and of the corner triangle on files that are already open.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace kestrova {

enum class CullSortOrder : int { None = 0, FileName = 1, FileExtension = 2, FileSize = 3, CreateDate = 4, EditDate = 5 };

// English captions of the sort orders, by index.
QStringList cullSortOrderNames();

struct CullItem {
    QString path;       // absolute path
    QString name;       // file name without folder
    qint64 size = 0;
    QDateTime created;  // birth time where the file system keeps it, else the status change time
    QDateTime modified;
};

// Extensions the strip never lists, even when the filter would let them through.
inline constexpr const char* kVideoExtensions = "mp4,m4v,m2v,avi,mpg,mpeg,mov";
bool isVideoFileName(const QString& fileName);

// Natural comparison of file names: digit runs compare by value, letters without case
// ("img2" < "img10" < "IMG11").
bool naturalLess(const QString& a, const QString& b);

// Name patterns ("*.jpg") of a filter mask "*.jpg;*.png"; an empty mask or "*.*" lists every file.
QStringList filterPatterns(const QString& mask);

// The files of folder matching the mask, without folders and video files, in natural order.
std::vector<CullItem> listCullFolder(const QString& folder, const QString& mask);

// Orders items by the sort order; None keeps the natural order the folder was listed in. Ties
// keep natural name order. Sorting is stable.
void sortCullItems(std::vector<CullItem>& items, CullSortOrder order);

// "Marked: %s from %s" translated and filled.
QString markedLabelText(int marked, int total);

// What the dialog shows after any change (showing, folder change, navigation, marking).
struct CullDialogState {
    bool itemsEnabled = false; // previous, next, rotations, zoom, scroll, mark, mark all
    bool openEnabled = false;
    bool markAllDown = false;  // every item is marked (also true for an empty strip)
    bool markDown = false;     // the selected item is marked
    QString label;
};
CullDialogState cullDialogState(const std::vector<bool>& marks, int selectedIndex);

// Side of the square thumbnails for a strip panel of this height.
int cullThumbnailSide(int stripHeight);
// Leg of the red corner triangle on already-open files.
int openFileTriangleLeg(int stripHeight);

// Previous / next item from selected (stays at the ends; -1 with no items).
int cullNeighbour(int selected, int count, int step);

} // namespace kestrova
