/*
 * Paints combo-list items with a small square image to the left of the text. Both delegates use
 * drawItemText, which draws the row background and the shifted text and returns the free 24-pixel
 * square. PictureItemDelegate fills that square with the cached thumbnail of the path stored in
 * kPicturePathRole. GradientItemDelegate fills it with a sample of the row's gradient direction,
 * using colours fetched at paint time. Both delegates enlarge the default size hint so that the
 * square fits.
 */
#include "tools/painting/list_delegates.h"

#include "engine/document/vector_style.h"
#include "tools/painting/brush_pictures.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace kestrova {

namespace {

constexpr int kThumb = 24;

// Draws the item's background and text with room for a picture of `thumb` on the left.
QRect drawItemText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
    QStyleOptionViewItem opt = option;
    opt.text = index.data(Qt::DisplayRole).toString();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    // The square starts 2 px from the left edge and is centred vertically, and the text starts 6
    // px past its right edge. For a 30 px row at top 0, the square spans y = 3 to 26.
    const QRect thumb(option.rect.left() + 2, option.rect.top() + (option.rect.height() - kThumb) / 2, kThumb, kThumb);
    opt.rect.setLeft(thumb.right() + 6);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // The whole row's selection background first, then the text beside the picture.
    QStyleOptionViewItem background = option;
    background.text.clear();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, option.widget);
    return thumb;
}

} // namespace

void PictureItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect thumb = drawItemText(painter, option, index);
    // A missing or unreadable path gives a null thumbnail, and the square is then filled with the
    // palette's mid colour.
    const QImage picture = brushPictureThumbnail(index.data(kPicturePathRole).toString(), kThumb);
    if (!picture.isNull())
        painter->drawImage(thumb, picture);
    else
        painter->fillRect(thumb, option.palette.mid());
}

QSize PictureItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Widens the row by the square plus 8 px of margins. The height is raised to at least 28 px,
    // which is the square plus 4.
    return {s.width() + kThumb + 8, std::max(s.height(), kThumb + 4)};
}

QImage gradientSample(int direction, QSize size, const QColor& c1, const QColor& c2) {
    // The fill below covers the whole image, so the image's uninitialised contents never show.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const QRectF box(QPointF(0, 0), QSizeF(size));
    p.fillRect(box, fillBrush(gradientFromIndex(direction), c1, c2, box));
    return image;
}

void GradientItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect thumb = drawItemText(painter, option, index);
    // Without a colour source, the sample runs from white to black.
    const auto [c1, c2] = m_colours ? m_colours() : std::pair<QColor, QColor>(Qt::white, Qt::black);
    // The row number is passed as the gradient direction, so the list rows must follow
    // gradientFromIndex's order.
    painter->drawImage(thumb, gradientSample(index.row(), thumb.size(), c1, c2));
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawRect(thumb.adjusted(0, 0, -1, -1));
}

QSize GradientItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return {s.width() + kThumb + 8, std::max(s.height(), kThumb + 4)};
}

} // namespace kestrova
