/*
 * Paints the button's colour as a grey-framed 40 by 14 icon and, on click, passes a copy of that
 * colour to the stored prompt; only when the prompt returns true is the copy kept and colorChanged
 * emitted.
 */
#include "tools/color/color_button.h"

#include "tools/color/form_color_selector.h"

#include <QPainter>
#include <QPixmap>

namespace kestrova {

ColorButton::ColorButton(QWidget* parent) : QPushButton(parent), m_prompt(&TfrmColorSelector::prompt) {
    setSelectedColor(Qt::white);
    connect(this, &QPushButton::clicked, this, &ColorButton::pick);
}

void ColorButton::setSelectedColor(const QColor& color) {
    m_color = color;
    QPixmap swatch(40, 14);
    swatch.fill(color);
    QPainter p(&swatch);
    p.setPen(Qt::gray);
    // Shrunk by one pixel so the frame's right and bottom lines fall inside the pixmap.
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

void ColorButton::pick() {
    QColor chosen = m_color;
    // The selector opens right-aligned with the button, just below it.
    if (!m_prompt(this, chosen, mapToGlobal(rect().bottomRight() + QPoint(1, 1))))
        return;
    setSelectedColor(chosen);
    emit colorChanged(chosen);
}

} // namespace kestrova
