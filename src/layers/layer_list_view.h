#pragma once
// The layer list of the layer panel: one row per layer of the active variant view, the top layer
// first, each with its visibility toggle, thumbnail, name and lock mark. The list's selection is
// the view's layer selection (Ctrl and Shift extend it) and its current row the current layer.
//
// Thumbnails are rendered on worker threads from a clone of the layer (pixels shared, never
// copied on the UI thread), only for rows that are painted, and cached by layer identity and the
// list's change counter; while a new one renders the previous picture stays. Changes of the
// document are coalesced, so a running stroke refreshes the thumbnails a few times a second.
#include "engine/document/layer.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <vector>

namespace kestrova {

class VariantView;

class LayerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kThumbnailSize = 40;

    enum Role {
        LayerIndexRole = Qt::UserRole + 1, // int: index in the stack
        LayerVisibleRole,                  // bool
        LayerLockedRole,                   // bool
        GroupFrameRole,                    // bool: another member of the current layer's group
    };

    explicit LayerListModel(QObject* parent = nullptr);
    ~LayerListModel() override;

    void setView(VariantView* view);
    VariantView* view() const { return m_view; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Rows ↔ stack indexes (the top layer is row 0); −1 when out of range.
    int layerIndexOfRow(int row) const;
    int rowOfLayer(int layerIndex) const;

    // Rebuilds the rows after layers were added, removed or reordered, else refreshes their texts
    // and marks.
    void refresh();
    // The document's content changed: thumbnails of painted rows render again (coalesced).
    void contentChanged();

    // For tests and benchmarks: thumbnails asked of the workers so far, and whether any runs.
    int thumbnailRequests() const { return m_requests; }
    bool thumbnailsPending() const;
    // The cached thumbnail of a row (null while none has arrived).
    QImage thumbnail(int row) const;

private:
    struct Entry {
        QImage image;
        quint64 stamp = 0;        // change counter the image was rendered at
        quint64 pendingStamp = 0; // change counter of the render running, 0 when none
    };
    void request(const Layer& layer) const;
    void deliver(LayerId id, quint64 stamp, const QImage& image);

    QPointer<VariantView> m_view;
    std::vector<LayerId> m_rows; // top first
    quint64 m_stamp = 1;
    mutable QHash<LayerId, Entry> m_cache;
    mutable int m_requests = 0;
    mutable int m_running = 0;
    QTimer m_coalesce;
    QThreadPool* m_pool;
};

class LayerListView : public QListView {
    Q_OBJECT
public:
    explicit LayerListView(QWidget* parent = nullptr);

    LayerListModel* layerModel() const { return m_model; }
    void setVariantView(VariantView* view);
    VariantView* variantView() const { return m_model->view(); }

    // Rows, marks and selection again from the document.
    void refresh();
    // Selection and current row from the document only.
    void syncSelection();

signals:
    // The user changed the layer selection or the current layer in the list.
    void layerSelectionChanged();
    // The user switched a layer's visibility.
    void layerVisibilityToggled(int layerIndex);
    // Rows were added or removed (the list's change event).
    void listChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void selectionFromList();

    LayerListModel* m_model;
    bool m_syncing = false;
};

// Where the delegate draws the parts of a row.
QRect layerRowEyeRect(const QRect& row);
QRect layerRowThumbnailRect(const QRect& row);

} // namespace kestrova
