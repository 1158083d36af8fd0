/*
 * Shows the listed files as one row of cells in an icon-mode list view: each cell paints a cached
 * thumbnail or a placeholder, the file name, a mark box, and a red corner for files that are open.
 * The model keeps the items, their marks and their thumbnail keys in vectors indexed by row. The
 * delegate reads the strip's side, model and cache while painting. Scrolling, resizing, new items,
 * sorting and a new strip height all call requestThumbnails(), which hands the cache the wanted
 * order. Each thumbnailReady repaints the matching row, found through rowOf.
 */
#include "import/thumbnail_strip.h"

#include "import/thumbnail_cache.h"

#include <QAbstractListModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace kestrova {

class ThumbnailStripModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: only the invisible root has rows.
        return parent.isValid() ? 0 : int(items.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(items.size()))
            return {};
        const CullItem& item = items[index.row()];
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return item.name;
        // Marks are kept in the model's own vector; clicks on the mark box change them through
        // ThumbnailStrip::setMarked.
        if (role == Qt::CheckStateRole)
            return marks[index.row()] ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
    }
    void reset(std::vector<CullItem> list) {
        // Every reset clears all marks; sortItems restores them by path afterwards.
        beginResetModel();
        items = std::move(list);
        marks.assign(items.size(), false);
        rowOf.clear();
        keys.clear();
        keys.reserve(items.size());
        for (int i = 0; i < int(items.size()); ++i) {
            // QHash::insert replaces, so a path listed twice maps to its last row.
            rowOf.insert(items[i].path, i);
            // An invalid modification time becomes 0 in the key, so the key then changes only with
            // size or path.
            keys.push_back({items[i].path, items[i].size,
                            items[i].modified.isValid() ? items[i].modified.toMSecsSinceEpoch() : 0});
        }
        endResetModel();
    }
    void changed(int row) {
        // Repaints a single row, used when its mark changes or its thumbnail arrives.
        const QModelIndex i = index(row);
        emit dataChanged(i, i);
    }
    std::vector<CullItem> items;
    std::vector<bool> marks;
    // Parallel to items and marks: row i of each vector describes the same file.
    std::vector<ThumbnailKey> keys; // the files as listed: a file changed since is a new thumbnail
    QHash<QString, int> rowOf;
};

class ThumbnailStripDelegate : public QStyledItemDelegate {
public:
    explicit ThumbnailStripDelegate(ThumbnailStrip* strip) : QStyledItemDelegate(strip), m_strip(strip) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The cell is 4 px wider than the thumbnail on each side, and one text line plus 2 px
        // taller below it; side 128 and font height 16 give 136 x 154.
        return {m_strip->m_side + 8, m_strip->m_side + 8 + m_strip->fontMetrics().height() + 2};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        const int side = m_strip->m_side;
        const QRect cell = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const bool hovered = option.state & QStyle::State_MouseOver;
        p->save();
        p->fillRect(cell, selected ? QColor(0x3d, 0x5a, 0x80) : QColor(0x2a, 0x2c, 0x2e));
        const QRect box(cell.left() + 4, cell.top() + 4, side, side);
        const ThumbnailKey& key = m_strip->m_model->keys[row];
        // Asking here moves a missing thumbnail to the front of the cache's queue, so painted
        // cells are made first.
        const QImage thumb = m_strip->m_cache->thumbnail(key);
        QRect imageRect = box;
        if (!thumb.isNull()) {
            // Fitted inside the square and centred; a 256 x 170 thumbnail in a 128 box becomes 128
            // x 85.
            const QSize fitted = thumb.size().scaled(box.size(), Qt::KeepAspectRatio);
            imageRect =
                QRect(QPoint(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2),
                      fitted);
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(imageRect, thumb);
        } else {
            // Not made yet, or unreadable: a generic file icon.
            const QRect icon = QRect(0, 0, side / 2, side * 2 / 3);
            QRect r = icon;
            r.moveCenter(box.center());
            p->setPen(QPen(QColor(0x90, 0x90, 0x90), 2));
            // A file that failed to read gets a lighter fill than one still waiting, so the two
            // placeholders can be told apart.
            p->setBrush(m_strip->m_cache->failed(key) ? QColor(0x50, 0x50, 0x50) : QColor(0x3a, 0x3a, 0x3a));
            p->drawRect(r);
            imageRect = r;
        }
        if (m_strip->isOpenFile(row)) {
            const int leg = openFileTriangleLeg(m_strip->m_stripHeight);
            // The corner sits on the drawn picture or placeholder, not on the full box, so it
            // follows the thumbnail's aspect.
            const QPoint tr = imageRect.topRight() + QPoint(1, 0);
            QPainterPath tri;
            tri.moveTo(tr);
            tri.lineTo(tr - QPoint(leg, 0));
            tri.lineTo(tr + QPoint(0, leg));
            tri.closeSubpath();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 2));
            p->setBrush(Qt::red);
            p->drawPath(tri);
            p->setRenderHint(QPainter::Antialiasing, false);
        }
        const bool marked = m_strip->m_model->marks[row];
        if (marked || hovered) {
            // markBoxRect is in view coordinates; shifting it by the offset between visualRect and
            // option.rect places it in the cell being painted.
            const QRect mb =
                m_strip->markBoxRect(row).translated(cell.topLeft() - m_strip->visualRect(index).topLeft());
            p->setPen(QPen(Qt::white, 1));
            p->setBrush(marked ? QColor(0x2e, 0x8b, 0x57) : QColor(0, 0, 0, 140));
            // Shrunk by one pixel so the 1 px outline stays inside the box that mouse clicks are
            // tested against.
            p->drawRect(mb.adjusted(0, 0, -1, -1));
            if (marked) {
                p->setPen(QPen(Qt::white, 2));
                p->drawLine(mb.left() + 4, mb.center().y(), mb.center().x() - 1, mb.bottom() - 4);
                p->drawLine(mb.center().x() - 1, mb.bottom() - 4, mb.right() - 3, mb.top() + 4);
            }
        }
        p->setPen(QColor(0xe0, 0xe0, 0xe0));
        // The name takes the space from below the thumbnail to the cell bottom; long names are cut
        // in the middle.
        const QRect text(cell.left() + 2, box.bottom() + 2, cell.width() - 4,
                         cell.bottom() - box.bottom() - 2);
        p->drawText(
            text, Qt::AlignHCenter | Qt::AlignTop,
            p->fontMetrics().elidedText(m_strip->m_model->items[row].name, Qt::ElideMiddle, text.width()));
        p->restore();
    }

private:
    ThumbnailStrip* m_strip;
};

ThumbnailStrip::ThumbnailStrip(QWidget* parent) : QListView(parent) {
    m_model = new ThumbnailStripModel(this);
    // The view owns the cache; the worker count is left to the cache's default.
    m_cache = new ThumbnailCache(1000, this);
    setModel(m_model);
    setItemDelegate(new ThumbnailStripDelegate(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setSpacing(2);
    setStyleSheet("QListView { background: #202224; }");
    connect(m_cache, &ThumbnailCache::thumbnailReady, this, [this](const QString& path) {
        // Paths no longer listed, such as from before a reset, have no row and are ignored.
        const auto it = m_model->rowOf.constFind(path);
        if (it != m_model->rowOf.constEnd())
            m_model->changed(*it);
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { requestThumbnails(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        emit currentItemChanged(current.isValid() ? current.row() : -1);
    });
}

ThumbnailStrip::~ThumbnailStrip() = default;

void ThumbnailStrip::setItems(std::vector<CullItem> items) {
    m_model->reset(std::move(items));
    // Cleared so requestThumbnails does not skip the new list because the visible range happens to
    // match the old one.
    m_requested = {-1, -1};
    requestThumbnails();
    emit marksChanged();
}

std::pair<int, int> ThumbnailStrip::visibleRange() {
    const int n = count();
    if (n == 0)
        return {-1, -1};
    // Forces pending layout so visualRect gives current positions.
    executeDelayedItemsLayout();
    const QRect r0 = visualRect(m_model->index(0));
    // Cells have uniform size, so the distance between the first two gives the step for all; with
    // one item the cell width is used.
    const int step = n > 1 ? visualRect(m_model->index(1)).left() - r0.left() : r0.width();
    const int width = viewport()->width();
    if (step <= 0 || r0.isEmpty()) // not laid out: as many as would fit from the start
        return {0, std::clamp(width / std::max(1, m_side + 8), 0, n - 1)};
    // Scrolled 300 px with a step of 138 and width 700: first = 300/138 = 2, last = (699 +
    // 300)/138 = 7.
    const int first = std::clamp((0 - r0.left()) / step, 0, n - 1);
    const int last = std::clamp((width - 1 - r0.left()) / step, first, n - 1);
    return {first, last};
}

void ThumbnailStrip::requestThumbnails() {
    const std::pair<int, int> range = visibleRange();
    // Scroll signals fire per pixel; an unchanged range would only replace the queue with the same
    // order.
    if (range == m_requested)
        return;
    m_requested = range;
    const int n = count();
    QList<ThumbnailKey> keys;
    // Never more keys than the cache holds. Order is visible cells, then those to the right, then
    // those to the left; with 2000 files and 10..17 visible, 8 visible plus 992 to the right fill
    // the limit, so rows 0..9 are not queued.
    const int limit = std::min(n, m_cache->capacity());
    keys.reserve(limit);
    const auto& all = m_model->keys;
    for (int i = range.first; i <= range.second && keys.size() < limit; ++i)
        keys.append(all[std::size_t(i)]);
    for (int i = range.second + 1; i < n && keys.size() < limit; ++i)
        keys.append(all[std::size_t(i)]);
    for (int i = range.first - 1; i >= 0 && keys.size() < limit; --i)
        keys.append(all[std::size_t(i)]);
    m_cache->request(keys);
}

void ThumbnailStrip::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    requestThumbnails();
}

void ThumbnailStrip::sortItems(CullSortOrder order) {
    QSet<QString> marked;
    for (int i = 0; i < count(); ++i)
        if (m_model->marks[i])
            marked.insert(m_model->items[i].path);
    // Taken before the reset, which drops the selection.
    const QString current = fileName(selectedIndex());
    std::vector<CullItem> items = m_model->items;
    sortCullItems(items, order);
    m_model->reset(std::move(items));
    for (int i = 0; i < count(); ++i)
        m_model->marks[i] = marked.contains(m_model->items[i].path);
    // A file no longer listed gives -1, which setSelectedIndex ignores.
    if (!current.isEmpty())
        setSelectedIndex(m_model->rowOf.value(current, -1));
    m_requested = {-1, -1};
    requestThumbnails();
    emit marksChanged();
}

const std::vector<CullItem>& ThumbnailStrip::items() const {
    return m_model->items;
}
int ThumbnailStrip::count() const {
    return int(m_model->items.size());
}
QString ThumbnailStrip::fileName(int index) const {
    return index >= 0 && index < count() ? m_model->items[index].path : QString();
}

bool ThumbnailStrip::isMarked(int index) const {
    return index >= 0 && index < count() && m_model->marks[index];
}

void ThumbnailStrip::setMarked(int index, bool marked) {
    // Out of range or unchanged: no repaint and no marksChanged.
    if (index < 0 || index >= count() || m_model->marks[index] == marked)
        return;
    m_model->marks[index] = marked;
    m_model->changed(index);
    emit marksChanged();
}

void ThumbnailStrip::setAllMarked(bool marked) {
    // Emits marksChanged even when no mark changed.
    std::fill(m_model->marks.begin(), m_model->marks.end(), marked);
    if (count() > 0)
        emit m_model->dataChanged(m_model->index(0), m_model->index(count() - 1));
    emit marksChanged();
}

std::vector<bool> ThumbnailStrip::marks() const {
    return m_model->marks;
}
int ThumbnailStrip::markedCount() const {
    return int(std::count(m_model->marks.begin(), m_model->marks.end(), true));
}

int ThumbnailStrip::selectedIndex() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ThumbnailStrip::setSelectedIndex(int index) {
    if (index < 0 || index >= count())
        return;
    const QModelIndex i = m_model->index(index);
    // Replaces the whole selection with this row and makes it current, which also emits
    // currentItemChanged.
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
}

QList<int> ThumbnailStrip::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        rows.append(i.row());
    // selectedIndexes() is in selection order, not row order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ThumbnailStrip::setOpenFiles(const QSet<QString>& paths) {
    m_openFiles = paths;
    viewport()->update();
}

bool ThumbnailStrip::isOpenFile(int index) const {
    return index >= 0 && index < count() && m_openFiles.contains(m_model->items[index].path);
}

void ThumbnailStrip::setStripHeight(int height) {
    m_stripHeight = height;
    const int scrollBar = horizontalScrollBar()->sizeHint().height();
    const int text = fontMetrics().height() + 2;
    // The thumbnail side follows the panel height; it must still leave room for the name.
    m_side = std::max(16, std::min(cullThumbnailSide(height), height - scrollBar - text - 14));
    // Item sizes are cached by the view; a layout pass picks up the new size hint.
    scheduleDelayedItemsLayout();
    viewport()->update();
    m_requested = {-1, -1};
    requestThumbnails();
}

QRect ThumbnailStrip::markBoxRect(int index) const {
    const QRect cell = visualRect(m_model->index(index));
    // The mark box grows with the thumbnail, at least 14 px (side 140 gives 20), 6 px in from the
    // cell corner.
    const int s = std::max(14, m_side / 7);
    return QRect(cell.left() + 6, cell.top() + 6, s, s);
}

void ThumbnailStrip::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && event->button() == Qt::LeftButton &&
        markBoxRect(index.row()).contains(event->pos())) {
        setMarked(index.row(), !isMarked(index.row()));
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

} // namespace kestrova
