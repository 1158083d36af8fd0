/*
 * Shows the active variant's layers as a list, top layer first, each row drawn with a visibility
 * eye, a thumbnail on a chessboard, an optional group frame, the name and a lock mark. The model
 * keeps one layer id per row and looks each layer up by id on every data call, so a row whose
 * layer has gone reads as empty. Thumbnails are rendered from layer clones on a two-thread pool
 * and cached per id with a stamp; contentChanged bumps the stamp after a short coalescing delay,
 * so every row asks for a fresh picture once. The view mirrors selection both ways with the
 * document's layer stack, and the m_syncing flag keeps its own updates from being written back.
 */
#include "layers/layer_list_view.h"

#include "engine/document/document.h"
#include "services/translation/translator.h"
#include "widgets/variant_view.h"

#include <QFutureWatcher>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kestrova {

namespace {

// Row height leaves 4 pixels above and below the thumbnail, since layerRowThumbnailRect centres it
// with (row height - size) / 2.
constexpr int kRowHeight = LayerListModel::kThumbnailSize + 8;
// Width of the eye column at each row's left; the same rectangle is used for painting and for the
// click test in mousePressEvent.
constexpr int kEyeWidth = 22;
// Edits arriving within this window of the first one fold into a single thumbnail refresh.
constexpr int kCoalesceMs = 150;

// The layer drawn into a square picture, centred, keeping its proportions (placement, rotation
// and flip aside). Runs on a worker on a clone of the layer.
QImage renderThumbnail(const Layer& layer, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Sizes below 1 are clamped to 1 so the scale below never divides by zero.
    const double w = std::max(1.0, layer.properties().width), h = std::max(1.0, layer.properties().height);
    // Example: a 200x100 layer into 40 pixels gives scale min(0.2, 0.4) = 0.2, a 40x20 box placed
    // at (0, 10).
    const double scale = std::min(size / w, size / h);
    // At least one pixel per side, so a very thin layer still gets a drawable box.
    const QSizeF box(std::max(1.0, w * scale), std::max(1.0, h * scale));
    QPainter painter(&image);
    layer.paint(painter, QRectF(QPointF((size - box.width()) / 2, (size - box.height()) / 2), box));
    return image;
}

// Returns the first name the current icon theme has; a null icon when none, which makes paint draw
// its own shapes instead.
QIcon themed(std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (QIcon::hasThemeIcon(QLatin1String(n)))
            return QIcon::fromTheme(QLatin1String(n));
    return {};
}

// White background with grey 5-pixel cells; each cell row starts one cell later than the previous
// one, and cells are clipped at the right and bottom edges.
void drawChessboard(QPainter& p, const QRect& r) {
    p.fillRect(r, QColor(0xff, 0xff, 0xff));
    const int cell = 5;
    for (int y = r.top(); y <= r.bottom(); y += cell)
        for (int x = r.left() + (((y - r.top()) / cell) % 2) * cell; x <= r.right(); x += 2 * cell)
            p.fillRect(QRect(x, y, cell, cell).intersected(r), QColor(0xcc, 0xcc, 0xcc));
}

class LayerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Looked up once: theme lookups are too slow to repeat for every painted row.
    struct Icons {
        QIcon shown = themed({"view-visible", "visibility"});
        QIcon hidden = themed({"view-hidden", "hint"});
        QIcon locked = themed({"object-locked", "lock"});
    };
    // Created on the first paint rather than at construction; mutable because paint is const.
    const Icons& icons() const {
        if (!m_icons)
            m_icons = std::make_unique<Icons>();
        return *m_icons;
    }
    mutable std::unique_ptr<Icons> m_icons;

    // Every row has the same fixed height, matching setUniformItemSizes in the view.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {120, kRowHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Pen, brush and antialiasing change below; restore puts the painter back for the next
        // row.
        p->save();
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        p->fillRect(r, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));

        // Uses the shared helper so the painted eye and the clickable area stay the same
        // rectangle.
        const QRect eye = layerRowEyeRect(r);
        const bool visible = index.data(LayerListModel::LayerVisibleRole).toBool();
        const QIcon& eyeIcon = visible ? icons().shown : icons().hidden;
        if (!eyeIcon.isNull()) {
            // Inset 3 pixels on each side and centred to 16 pixels high, so with a 22-pixel column
            // the icon is 16x16.
            eyeIcon.paint(p, eye.adjusted(3, (eye.height() - 16) / 2, -3, -(eye.height() - 16) / 2));
        } else {
            // Drawn eye: an outline, filled when the layer is shown.
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(pal.color(QPalette::Text), 1.2));
            p->setBrush(visible ? pal.color(QPalette::Text) : Qt::transparent);
            p->drawEllipse(QRectF(eye.center().x() - 4, eye.center().y() - 4, 8, 8));
            p->setRenderHint(QPainter::Antialiasing, false);
        }

        const QRect thumb = layerRowThumbnailRect(r);
        drawChessboard(*p, thumb);
        // Asking for DecorationRole may start a render; until it arrives the image is null and
        // only the chessboard shows.
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        if (!image.isNull())
            p->drawImage(thumb, image);
        if (index.data(LayerListModel::GroupFrameRole).toBool()) {
            // White, 2 pixels wide, with a dark hairline outside so it shows on a light list too.
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
            // The dark hairline sits outside the 2-pixel white frame drawn next.
            p->drawRect(thumb.adjusted(-3, -3, 2, 2));
            p->setPen(QPen(Qt::white, 2));
            p->drawRect(QRectF(thumb).adjusted(-1, -1, 1, 1));
        } else {
            p->setPen(pal.color(QPalette::Mid));
            p->drawRect(thumb.adjusted(0, 0, -1, -1));
        }

        // The name fills the row from 8 pixels right of the thumbnail to the row's right edge.
        QRect text(thumb.right() + 8, r.top(), r.right() - thumb.right() - 8, r.height());
        if (index.data(LayerListModel::LayerLockedRole).toBool()) {
            // A 16x16 mark ending 4 pixels before the row's right edge; the name then stops 4
            // pixels before it.
            const QRect lock(r.right() - 20, r.top() + (r.height() - 16) / 2, 16, 16);
            const QIcon& lockIcon = icons().locked;
            if (!lockIcon.isNull()) {
                lockIcon.paint(p, lock);
            } else {
                p->setPen(QPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text), 1.5));
                p->setBrush(Qt::NoBrush);
                // Fallback padlock: the shackle is a half arc (Qt angles are in sixteenths of a
                // degree), the body a filled box below it.
                p->drawArc(QRect(lock.left() + 4, lock.top() + 1, 8, 9), 0, 180 * 16);
                p->fillRect(QRect(lock.left() + 3, lock.top() + 6, 10, 8),
                            pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
            }
            text.setRight(lock.left() - 4);
        }
        p->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Long names are cut with an ellipsis to the width left for text.
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                  text.width()));
        p->restore();
    }
};

} // namespace

QRect layerRowEyeRect(const QRect& row) {
    return {row.left(), row.top(), kEyeWidth, row.height()};
}

QRect layerRowThumbnailRect(const QRect& row) {
    const int s = LayerListModel::kThumbnailSize;
    // Thumbnail follows the eye column with a 2-pixel gap and is centred vertically.
    return {row.left() + kEyeWidth + 2, row.top() + (row.height() - s) / 2, s, s};
}

// ---- model -----------------------------------------------------------------------------------

LayerListModel::LayerListModel(QObject* parent) : QAbstractListModel(parent), m_pool(new QThreadPool(this)) {
    // Two workers: thumbnails never take the whole machine from the view's own renderer.
    m_pool->setMaxThreadCount(2);
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(kCoalesceMs);
    // Bumping the stamp makes every cached picture stale; the DecorationRole change then makes
    // shown rows ask for new ones.
    connect(&m_coalesce, &QTimer::timeout, this, [this] {
        ++m_stamp;
        if (!m_rows.empty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::DecorationRole});
    });
}

// Queued renders are dropped and running ones waited for, so no worker outlives the model.
LayerListModel::~LayerListModel() {
    m_pool->clear();
    m_pool->waitForDone();
}

void LayerListModel::setView(VariantView* view) {
    // Same view: only reread its layers, keeping the cache.
    if (m_view == view) {
        refresh();
        return;
    }
    beginResetModel();
    m_view = view;
    m_rows.clear();
    // Results still in flight for the old view find no entry and are dropped by deliver.
    m_cache.clear();
    ++m_stamp;
    if (view) {
        const LayerStack& layers = view->document().layers();
        // Reverse order: row 0 is the top layer, stack index count - 1.
        for (int i = layers.count() - 1; i >= 0; --i)
            m_rows.push_back(layers.at(i).id());
    }
    endResetModel();
}

int LayerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LayerListModel::layerIndexOfRow(int row) const {
    const int n = int(m_rows.size());
    // Example: with 5 rows, row 0 is layer 4 and row 4 is layer 0; anything out of range gives -1.
    return row >= 0 && row < n ? n - 1 - row : -1;
}

int LayerListModel::rowOfLayer(int layerIndex) const {
    const int n = int(m_rows.size());
    // The mapping is its own inverse, so the same formula serves both directions.
    return layerIndex >= 0 && layerIndex < n ? n - 1 - layerIndex : -1;
}

QVariant LayerListModel::data(const QModelIndex& index, int role) const {
    if (!m_view || !index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const LayerStack& layers = m_view->document().layers();
    const int li = layers.indexOf(m_rows[size_t(index.row())]);
    if (li < 0)
        return {};
    const Layer& layer = layers.at(li);
    const LayerProperties& p = layer.properties();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (!p.name.isEmpty())
            return p.name;
        // Unnamed layers get a translated default from their stack index: index 0 is "Background",
        // index 3 "Layer 3".
        return li == 0 ? TranslateString("Background") : TranslateString("Layer") + ' ' + QString::number(li);
    case Qt::DecorationRole: {
        auto it = m_cache.find(layer.id());
        // A missing or stale picture starts a render; the older image, if any, is still returned
        // meanwhile.
        if (it == m_cache.end() || it->stamp != m_stamp)
            request(layer);
        // Looked up again because request may have inserted the entry.
        it = m_cache.find(layer.id());
        return it == m_cache.end() ? QVariant() : QVariant(it->image);
    }
    case LayerIndexRole:
        return li;
    case LayerVisibleRole:
        return p.visible;
    case LayerLockedRole:
        return p.locked;
    case GroupFrameRole: {
        const int current = layers.currentIndex();
        // No frame when the current layer is the background or unset, on the background row, or on
        // the current layer's own row; otherwise rows sharing its non-zero group are framed.
        if (current <= 0 || li == 0 || li == current)
            return false;
        const int group = layers.at(current).properties().groupIndex;
        return group != 0 && p.groupIndex == group;
    }
    default:
        return {};
    }
}

void LayerListModel::request(const Layer& layer) const {
    Entry& entry = m_cache[layer.id()];
    // At most one render per layer per stamp: repaints while it runs queue nothing more.
    if (entry.pendingStamp == m_stamp)
        return;
    entry.pendingStamp = m_stamp;
    ++m_requests;
    ++m_running;
    // The worker draws a clone, so the live layer can change while the thumbnail renders.
    std::shared_ptr<const Layer> copy(layer.clone().release());
    auto* watcher = new QFutureWatcher<QImage>(const_cast<LayerListModel*>(this));
    const LayerId id = layer.id();
    const quint64 stamp = m_stamp;
    auto* self = const_cast<LayerListModel*>(this);
    // Runs in the model's thread and carries the id and stamp the render was asked for.
    connect(watcher, &QFutureWatcher<QImage>::finished, self, [self, watcher, id, stamp] {
        --self->m_running;
        self->deliver(id, stamp, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(m_pool, [copy] { return renderThumbnail(*copy, kThumbnailSize); }));
}

void LayerListModel::deliver(LayerId id, quint64 stamp, const QImage& image) {
    auto it = m_cache.find(id);
    if (it == m_cache.end())
        return; // the list moved to another view meanwhile
    // Only the latest request clears the pending mark, so an older result arriving late does not
    // allow a duplicate request.
    if (it->pendingStamp == stamp)
        it->pendingStamp = 0;
    // Example: holding an image of stamp 3, a late result of stamp 2 is discarded.
    if (stamp < it->stamp)
        return;
    it->image = image;
    it->stamp = stamp;
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r] == id)
            emit dataChanged(index(int(r)), index(int(r)), {Qt::DecorationRole});
}

// True while a render runs or a coalesced refresh is still waiting to fire.
bool LayerListModel::thumbnailsPending() const {
    return m_running > 0 || m_coalesce.isActive();
}

QImage LayerListModel::thumbnail(int row) const {
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    const auto it = m_cache.find(m_rows[size_t(row)]);
    // The cached image, which may be stale or null.
    return it == m_cache.end() ? QImage() : it->image;
}

void LayerListModel::refresh() {
    std::vector<LayerId> rows;
    if (m_view) {
        const LayerStack& layers = m_view->document().layers();
        for (int i = layers.count() - 1; i >= 0; --i)
            rows.push_back(layers.at(i).id());
    }
    // The model is reset only when layer order or membership changed; otherwise every row is just
    // repainted.
    if (rows != m_rows) {
        beginResetModel();
        m_rows = std::move(rows);
        // Drop pictures of layers that are gone (undo may bring them back; they render again).
        for (auto it = m_cache.begin(); it != m_cache.end();)
            it = std::find(m_rows.begin(), m_rows.end(), it.key()) == m_rows.end() && it->pendingStamp == 0
                     ? m_cache.erase(it)
                     : std::next(it);
        endResetModel();
    } else if (!m_rows.empty()) {
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    }
}

void LayerListModel::contentChanged() {
    // A running timer is not restarted, so a steady stream of edits refreshes thumbnails once
    // every 150 ms rather than never.
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

// ---- view ------------------------------------------------------------------------------------

LayerListView::LayerListView(QWidget* parent) : QListView(parent), m_model(new LayerListModel(this)) {
    setModel(m_model);
    setItemDelegate(new LayerRowDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Both a selection change and a current-row change push the list's state into the document.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionFromList(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { selectionFromList(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &LayerListView::listChanged);
}

void LayerListView::setVariantView(VariantView* view) {
    // The reset clears the list selection; the flag stops that empty selection from reaching the
    // document.
    m_syncing = true;
    m_model->setView(view);
    m_syncing = false;
    syncSelection();
}

void LayerListView::refresh() {
    m_syncing = true;
    m_model->refresh();
    m_syncing = false;
    syncSelection();
    viewport()->update();
}

// Mirrors the document into the list: the current index moves without selecting, then
// ClearAndSelect replaces the whole selection with the document's selected layers.
void LayerListView::syncSelection() {
    VariantView* view = variantView();
    m_syncing = true;
    QItemSelection selection;
    if (view) {
        const LayerStack& layers = view->document().layers();
        for (int i : layers.selectedIndexes()) {
            const QModelIndex idx = m_model->index(m_model->rowOfLayer(i));
            selection.select(idx, idx);
        }
        const int currentRow = m_model->rowOfLayer(layers.currentIndex());
        selectionModel()->setCurrentIndex(currentRow < 0 ? QModelIndex() : m_model->index(currentRow),
                                          QItemSelectionModel::NoUpdate);
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
    viewport()->update();
}

void LayerListView::selectionFromList() {
    VariantView* view = variantView();
    if (m_syncing || !view)
        return;
    LayerStack& layers = view->document().layers();
    // List to document: the document selection is rebuilt from the list's selected rows, and the
    // current row becomes the current layer.
    layers.deselectAll();
    for (const QModelIndex& idx : selectionModel()->selectedRows())
        layers.setSelected(m_model->layerIndexOfRow(idx.row()), true);
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid())
        layers.setCurrentIndex(m_model->layerIndexOfRow(current.row()));
    view->overlayChanged();
    viewport()->update(); // the group frames follow the current layer
    emit layerSelectionChanged();
}

void LayerListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex idx = indexAt(event->position().toPoint());
    VariantView* view = variantView();
    // A left click in the eye column toggles visibility and is consumed, so it neither selects nor
    // changes the current layer.
    if (view && idx.isValid() && event->button() == Qt::LeftButton &&
        layerRowEyeRect(visualRect(idx)).contains(event->position().toPoint())) {
        const int li = m_model->layerIndexOfRow(idx.row());
        LayerProperties& p = view->document().layers().at(li).properties();
        p.visible = !p.visible;
        view->document().setModified(true);
        // Repaints the layer's canvas bounds, grown by one pixel per side for edges that fall
        // between pixels.
        view->documentChanged(p.layerToCanvas()
                                  .mapRect(QRectF(0, 0, p.width, p.height))
                                  .toAlignedRect()
                                  .adjusted(-1, -1, 1, 1));
        m_model->refresh();
        emit layerVisibilityToggled(li);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

} // namespace kestrova
