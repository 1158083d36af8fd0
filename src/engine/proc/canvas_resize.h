#pragma once
// Changing the canvas around a picture: each margin cuts (positive) or adds (negative) that many
// pixels on its side; added area takes the fill colour.
#include "engine/pixels/bitmap.h"

#include <QColor>
#include <QRect>

namespace kestrova {

struct CanvasResizeParams {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // Colour of added area. Alpha below 255 gives the result an alpha plane. For Gray8 its grey
    // level is used; for Palette8 and Bw1 the nearest of black and white / palette entry 0.
    QColor fill = Qt::white;
};

// Where the old picture's top-left lands on the new canvas: (−left, −top).
QRect resizedCanvasRect(QSize size, const CanvasResizeParams& params);

// Null when the margins leave no pixel or exceed the Bitmap limits.
Bitmap resizeCanvas(const Bitmap& source, const CanvasResizeParams& params);

} // namespace kestrova
