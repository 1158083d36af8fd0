#pragma once
// ColorPalette: the grid of palette cells under the colour selector's category list. Cells run
// left to right, top to bottom in the palette's display order (its sort method); one cell can be
// selected. The widget holds the palette itself; the dialog saves it to the category's file.
#include "tools/color/pal_file.h"

#include <QWidget>

namespace kestrova {

class ColorPalette : public QWidget {
    Q_OBJECT
public:
    explicit ColorPalette(QWidget* parent = nullptr);

    const Palette& colorPalette() const { return m_palette; }
    // Replaces the colours and the sort method; clears the selection.
    void setColorPalette(const Palette& palette);
    void addColor(QRgb color);
    // Deletes the selected cell; false when none is selected.
    bool removeSelected();
    void setSortMethod(PaletteSort sort);
    PaletteSort sortMethod() const { return m_palette.sort; }

    // Selected cell as an index into colorPalette().colors, or -1.
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    // Display position of every stored colour, and the cell rectangle of a display position.
    QList<int> displayOrder() const;
    QRect cellRect(int displayPosition) const;
    // The stored index of the cell under a point, or -1.
    int indexAt(QPoint pos) const;

    QSize sizeHint() const override { return {200, 80}; }

signals:
    // A cell was clicked with the left button (any button selects the cell).
    void colorClicked(QRgb color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int columns() const;
    void updateHeight();

    Palette m_palette;
    int m_selected = -1;
};

} // namespace kestrova
