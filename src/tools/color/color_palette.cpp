/*
 * Draws the palette as a grid of 16-pixel cells with 3-pixel gaps, as many columns as the width
 * allows, in the order paletteOrder gives for the palette's sort method. The selection and the
 * signal both use stored indexes, while drawing and hit-testing walk display positions; cellRect
 * converts a position to a rectangle, and indexAt maps it back through the order. The minimum
 * height is recomputed after every change to the colours and on each resize so a scroll area
 * around it can show all rows.
 */
#include "tools/color/color_palette.h"

#include "tools/color/color_math.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kestrova {

namespace {
constexpr int kCell = 16;
constexpr int kSpacing = 3;
// Distance from one cell's left or top edge to the next: 19 pixels.
constexpr int kPitch = kCell + kSpacing;
} // namespace

ColorPalette::ColorPalette(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ColorPalette::setColorPalette(const Palette& palette) {
    m_palette = palette;
    // The old index would point into the replaced colours, so the selection is dropped.
    m_selected = -1;
    updateHeight();
    update();
}

void ColorPalette::addColor(QRgb color) {
    // Rebuilt with qRgb so every stored colour is opaque whatever alpha came in.
    m_palette.colors.append(qRgb(qRed(color), qGreen(color), qBlue(color)));
    updateHeight();
    update();
}

bool ColorPalette::removeSelected() {
    if (m_selected < 0 || m_selected >= m_palette.colors.size())
        return false;
    m_palette.colors.removeAt(m_selected);
    m_selected = -1;
    updateHeight();
    update();
    return true;
}

void ColorPalette::setSortMethod(PaletteSort sort) {
    m_palette.sort = sort;
    update();
}

void ColorPalette::setSelectedIndex(int index) {
    // Any index outside the stored colours clears the selection instead.
    m_selected = (index >= 0 && index < m_palette.colors.size()) ? index : -1;
    update();
}

QList<int> ColorPalette::displayOrder() const {
    return paletteOrder(m_palette.colors, m_palette.sort);
}

int ColorPalette::columns() const {
    // A 200-pixel width gives (200 - 3) / 19 = 10 columns; a narrower widget still gets one.
    return std::max(1, (width() - kSpacing) / kPitch);
}

QRect ColorPalette::cellRect(int displayPosition) const {
    const int cols = columns();
    // Display position 12 with 10 columns lies at column 2, row 1: x = 3 + 38 = 41, y = 3 + 19 =
    // 22.
    return {kSpacing + (displayPosition % cols) * kPitch, kSpacing + (displayPosition / cols) * kPitch, kCell,
            kCell};
}

int ColorPalette::indexAt(QPoint pos) const {
    const QList<int> order = displayOrder();
    for (int i = 0; i < order.size(); ++i)
        if (cellRect(i).adjusted(-1, -1, 1, 1).contains(pos))
            return order[i];
    return -1;
}

void ColorPalette::updateHeight() {
    // Rounds up: 25 colours in 10 columns need 3 rows, a minimum height of 3 + 57 = 60; an empty
    // palette still reserves one row.
    const int rows = int((m_palette.colors.size() + columns() - 1) / columns());
    setMinimumHeight(kSpacing + std::max(1, rows) * kPitch);
}

void ColorPalette::resizeEvent(QResizeEvent*) {
    // A new width changes the column count and so the number of rows.
    updateHeight();
}

void ColorPalette::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QList<int> order = displayOrder();
    for (int i = 0; i < order.size(); ++i) {
        const QRect r = cellRect(i);
        p.fillRect(r, QColor::fromRgb(m_palette.colors[order[i]]));
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        if (order[i] == m_selected) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            // The highlight is drawn around the cell's outside so the colour itself stays visible.
            p.drawRect(r.adjusted(-2, -2, 1, 1));
        }
    }
}

void ColorPalette::mousePressEvent(QMouseEvent* event) {
    const int index = indexAt(event->position().toPoint());
    if (index < 0)
        return;
    setSelectedIndex(index);
    // Any button selects, so a right click picks the cell a context menu then acts on, but only
    // the left button reports the colour.
    if (event->button() == Qt::LeftButton)
        emit colorClicked(m_palette.colors[index]);
}

} // namespace kestrova
