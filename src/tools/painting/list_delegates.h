#pragma once
// Owner-drawn items of the brush card's lists: picture lists show a 24 × 24 thumbnail of the
// item's picture (read when the item is first drawn), the gradient list a sample of each
// direction in the current two colours.
#include <QColor>
#include <QStyledItemDelegate>

#include <functional>

namespace kestrova {

// Item data role holding the picture's path.
inline constexpr int kPicturePathRole = Qt::UserRole + 1;

class PictureItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class GradientItemDelegate : public QStyledItemDelegate {
public:
    using Colours = std::function<std::pair<QColor, QColor>()>;
    GradientItemDelegate(Colours colours, QObject* parent) : QStyledItemDelegate(parent), m_colours(std::move(colours)) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Colours m_colours;
};

// The sample of gradient `direction` in `size`.
QImage gradientSample(int direction, QSize size, const QColor& c1, const QColor& c2);

} // namespace kestrova
