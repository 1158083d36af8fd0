#pragma once
// Palette reduction for Palette8 pictures: the exact colours when a picture holds no more than
// maxColours of them, otherwise a median-cut palette over a 5-bit-per-channel histogram.
#include "engine/pixels/bitmap.h"

#include <QVector>

#include <functional>

namespace kestrova {

class PaletteQuantizer {
public:
    // Colours of the picture, read through `pixelAt(x, y)` over a width × height grid.
    using PixelReader = std::function<QRgb(int x, int y)>;

    // Builds the palette (1..maxColours entries, maxColours in 2..256).
    PaletteQuantizer(int width, int height, const PixelReader& pixelAt, int maxColours = 256);

    const QVector<QRgb>& palette() const { return m_palette; }
    bool isExact() const { return m_exact; }
    // Index of the palette entry nearest to the colour (exact entry when the palette is exact).
    int indexOf(QRgb colour);

private:
    int nearest(int r, int g, int b) const;

    QVector<QRgb> m_palette;
    bool m_exact = false;
    std::vector<std::int16_t> m_binCache; // 6-bit colour cell → index, −1 unknown
};

} // namespace kestrova
