/*
 * Lists, orders and counts the files of a folder for the cull dialog, and derives that dialog's
 * button states, label and strip sizes. listCullFolder reads matching non-video files, already
 * sorted by natural name order. sortCullItems re-sorts them by a chosen key, and ties fall back to
 * the same name order. The remaining helpers are small, stateless calculations from counts, marks
 * and the strip height.
 */
#include "import/cull_rules.h"

#include "services/translation/translator.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kestrova {

QStringList cullSortOrderNames() {
    return {KTR("None"), KTR("File Name"), KTR("File Extension"), KTR("File Size"), KTR("Date of Creation"),
            KTR("Date of Modification")};
}

bool isVideoFileName(const QString& fileName) {
    // The list is built once, on the first call. It is compared against the lower-cased text after
    // the last dot, so "clip.MOV" and "clip.mov" give the same result.
    static const QStringList videos = QString::fromLatin1(kVideoExtensions).split(',');
    return videos.contains(QFileInfo(fileName).suffix().toLower());
}

// Compares case-insensitively, and compares digit runs by numeric value, so "img2" sorts before
// "img10" because the runs "2" and "10" differ in length (1 vs 2).
bool naturalLess(const QString& a, const QString& b) {
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a[i];
        const QChar cb = b[j];
        if (ca.isDigit() && cb.isDigit()) {
            int ei = i;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            int ej = j;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compare the digit runs by value: strip leading zeros, then by length, then digits.
            int si = i;
            // Stops one digit short of the run's end, so "000" is reduced to "0" rather than to
            // nothing.
            while (si < ei - 1 && a[si] == '0')
                ++si;
            int sj = j;
            while (sj < ej - 1 && b[sj] == '0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            for (int k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k];
            i = ei;
            j = ej;
            continue;
        }
        const QChar la = ca.toLower();
        const QChar lb = cb.toLower();
        if (la != lb)
            return la < lb;
        ++i;
        ++j;
    }
    // If one name is a prefix of the other under this rule, the name with fewer unread characters
    // is less, so "a" < "a1".
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    // Names such as "a01" and "a1", or "File" and "file", are equal under the natural rule; the
    // exact comparison still orders them ("a01" < "a1"), so the ordering stays strict.
    return a < b; // same under the natural rule: fall back to a fixed order
}

// Turns a mask like "*.png; *.jpg" into {"*.png", "*.jpg"}. Any "*" or "*.*" entry returns an
// empty list, and QDir treats an empty filter list as matching every file.
QStringList filterPatterns(const QString& mask) {
    QStringList patterns;
    for (const QString& part : mask.split(';', Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (p == "*.*" || p == "*")
            return {};
        if (!p.isEmpty())
            patterns.append(p);
    }
    return patterns;
}

std::vector<CullItem> listCullFolder(const QString& folder, const QString& mask) {
    std::vector<CullItem> items;
    if (folder.isEmpty())
        return items;
    QDir dir(folder);
    const QStringList patterns = filterPatterns(mask);
    const QFileInfoList infos =
        dir.entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    items.reserve(infos.size());
    for (const QFileInfo& info : infos) {
        if (isVideoFileName(info.fileName()))
            continue;
        CullItem item;
        item.path = info.absoluteFilePath();
        item.name = info.fileName();
        item.size = info.size();
        // birthTime is invalid on file systems that do not record it; the metadata change time is
        // used instead.
        item.created = info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime();
        item.modified = info.lastModified();
        items.push_back(std::move(item));
    }
    std::sort(items.begin(), items.end(), [](const CullItem& a, const CullItem& b) { return naturalLess(a.name, b.name); });
    return items;
}

void sortCullItems(std::vector<CullItem>& items, CullSortOrder order) {
    auto byName = [](const CullItem& a, const CullItem& b) { return naturalLess(a.name, b.name); };
    switch (order) {
    case CullSortOrder::None:
    case CullSortOrder::FileName:
        // None and FileName both give natural name order.
        std::stable_sort(items.begin(), items.end(), byName);
        break;
    case CullSortOrder::FileExtension:
        std::stable_sort(items.begin(), items.end(), [&](const CullItem& a, const CullItem& b) {
            const QString ea = QFileInfo(a.name).suffix().toLower();
            const QString eb = QFileInfo(b.name).suffix().toLower();
            return ea != eb ? ea < eb : byName(a, b);
        });
        break;
    case CullSortOrder::FileSize:
        std::stable_sort(items.begin(), items.end(), [&](const CullItem& a, const CullItem& b) {
            return a.size != b.size ? a.size < b.size : byName(a, b);
        });
        break;
    case CullSortOrder::CreateDate:
        std::stable_sort(items.begin(), items.end(), [&](const CullItem& a, const CullItem& b) {
            return a.created != b.created ? a.created < b.created : byName(a, b);
        });
        break;
    case CullSortOrder::EditDate:
        std::stable_sort(items.begin(), items.end(), [&](const CullItem& a, const CullItem& b) {
            return a.modified != b.modified ? a.modified < b.modified : byName(a, b);
        });
        break;
    }
}

// Fills the first %s with the marked count and the second with the total, so a translation may
// drop either placeholder; for example, 3 and 10 give "Marked: 3 from 10".
QString markedLabelText(int marked, int total) {
    QString text = TranslateString("Marked: %s from %s");
    const int first = text.indexOf("%s");
    if (first >= 0)
        text.replace(first, 2, QString::number(marked));
    const int second = text.indexOf("%s");
    if (second >= 0)
        text.replace(second, 2, QString::number(total));
    return text;
}

CullDialogState cullDialogState(const std::vector<bool>& marks, int selectedIndex) {
    CullDialogState s;
    const int count = int(marks.size());
    const int marked = int(std::count(marks.begin(), marks.end(), true));
    s.itemsEnabled = count > 0;
    s.openEnabled = marked > 0;
    // An empty list counts as all marked, since 0 == 0.
    s.markAllDown = marked == count;
    // Out of range, including -1 for no selection, gives false.
    s.markDown = selectedIndex >= 0 && selectedIndex < count && marks[selectedIndex];
    s.label = markedLabelText(marked, count);
    return s;
}

int cullThumbnailSide(int stripHeight) {
    // A strip height of 70 gives 70 - int(20.0) = 50; the result never drops below 1.
    return std::max(1, stripHeight - int(stripHeight / 3.5));
}

int openFileTriangleLeg(int stripHeight) {
    // A strip height of 300 gives 30; any height below 200 gives the minimum leg of 20.
    return std::max(20, stripHeight / 10);
}

int cullNeighbour(int selected, int count, int step) {
    if (count <= 0)
        return -1;
    if (selected < 0)
        return 0;
    // With count 5, selected 4 and step +1, the result stays at 4; with nothing selected, the
    // result is the first item; an empty list gives -1.
    return std::clamp(selected + step, 0, count - 1);
}

} // namespace kestrova
