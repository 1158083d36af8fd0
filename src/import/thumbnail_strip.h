#pragma once
// ImageEnFolderMView1 of the Mark and Open dialog: one horizontal row of square thumbnails with a
// mark (check box, shown on hover and while marked) per item, multi-selection, and a red corner
// triangle on files that are already open in the editor.
#include "import/cull_rules.h"

#include <QListView>
#include <QSet>

namespace kestrova {

class ThumbnailCache;
class ThumbnailStripModel;

class ThumbnailStrip : public QListView {
    Q_OBJECT
public:
    explicit ThumbnailStrip(QWidget* parent = nullptr);
    ~ThumbnailStrip() override;

    void setItems(std::vector<CullItem> items);
    // Re-orders the items, keeping each file's mark and the current file.
    void sortItems(CullSortOrder order);
    const std::vector<CullItem>& items() const;
    int count() const;
    QString fileName(int index) const;

    bool isMarked(int index) const;
    void setMarked(int index, bool marked);
    void setAllMarked(bool marked);
    std::vector<bool> marks() const;
    int markedCount() const;

    // The current item (-1 when none) and every selected row, ascending.
    int selectedIndex() const;
    void setSelectedIndex(int index);
    QList<int> selectedRows() const;

    // Paths of the files open in the editor (compared with case).
    void setOpenFiles(const QSet<QString>& paths);
    bool isOpenFile(int index) const;

    // Height of the strip panel: thumbnails and the corner triangle are sized from it.
    void setStripHeight(int height);
    int thumbnailSide() const { return m_side; }
    int stripHeight() const { return m_stripHeight; }

    ThumbnailCache& cache() { return *m_cache; }
    // First and last item that the viewport shows (-1, -1 without items).
    std::pair<int, int> visibleRange();
    // Orders the making of thumbnails: the visible ones, then those after, then those before, as
    // many as the cache keeps. Called on every change of the items, the scroll position or size.
    void requestThumbnails();
    // The rectangle of the mark box of an item, in viewport coordinates.
    QRect markBoxRect(int index) const;

signals:
    void marksChanged();
    void currentItemChanged(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ThumbnailStripDelegate;
    ThumbnailStripModel* m_model = nullptr;
    ThumbnailCache* m_cache = nullptr;
    QSet<QString> m_openFiles;
    int m_side = 100;
    int m_stripHeight = 140;
    std::pair<int, int> m_requested{-1, -1}; // the visible range the queue was last ordered for
};

} // namespace kestrova
