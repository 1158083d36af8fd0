#pragma once
// The tile grid of the variant view's rendered pictures. At a zoom, the canvas is cut into square
// tiles of tileSpan(zoom) canvas pixels (whole pixels, so every tile renders on its own), each
// about kTileSize view pixels wide. Tiles are addressed by column and row from the canvas origin.
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <vector>

namespace kestrova::viewtiles {

constexpr int kTileSize = 256; // view pixels per tile side (about)

// Canvas pixels per tile side at `zoom` (at least 1).
int tileSpan(double zoom);
// The canvas pixels of tile (col, row), clipped to the canvas (empty outside it).
QRect tileCanvasRect(double zoom, QPoint tile, QSize canvas);
// Tiles that cover `canvasArea` (clipped to the canvas), nearest to the area's centre first, so
// that the middle of the view sharpens first.
std::vector<QPoint> tilesCovering(const QRectF& canvasArea, double zoom, QSize canvas);

} // namespace kestrova::viewtiles
