// The view's tile grid: tiles cover the asked area exactly once, stay inside the canvas and come
// nearest to the middle first.
#include "widgets/view_tiles.h"

#include <gtest/gtest.h>

#include <QRegion>

#include <cmath>

using namespace kestrova;
using namespace kestrova::viewtiles;

TEST(ViewTiles, TilesCoverTheAreaOnceInsideTheCanvas) {
    // Each case is a zoom, an area in canvas pixels (possibly fractional or reaching past the
    // canvas) and the canvas size.
    struct Case {
        double zoom;
        QRectF area;
        QSize canvas;
    };
    const Case cases[] = {
        {1.0, {100, 50, 1280, 800}, {6000, 4000}},   {0.2133, {0, 0, 6000, 4000}, {6000, 4000}},
        {3.7, {1000.3, 20.6, 346, 216}, {6000, 4000}}, {64.0, {10.5, 10.5, 20, 12}, {50, 40}},
        {0.01, {0, 0, 6000, 4000}, {6000, 4000}},     {1.0, {5900, 3900, 400, 400}, {6000, 4000}},
    };
    for (const Case& c : cases) {
        const int span = tileSpan(c.zoom);
        // The span is the smallest whole number of canvas pixels whose zoomed size reaches
        // kTileSize, as these two bounds pin it from both sides.
        EXPECT_GE(span * c.zoom, kTileSize - 1e-6);
        EXPECT_LT((span - 1) * c.zoom, kTileSize);
        QRegion covered;
        int area = 0;
        // Every returned tile must map to a non-empty rectangle inside the canvas that overlaps no
        // earlier tile, and the union is kept to check coverage afterwards.
        for (const QPoint t : tilesCovering(c.area, c.zoom, c.canvas)) {
            const QRect r = tileCanvasRect(c.zoom, t, c.canvas);
            ASSERT_FALSE(r.isEmpty());
            EXPECT_TRUE(QRect(QPoint(0, 0), c.canvas).contains(r));
            EXPECT_FALSE(covered.intersects(r)) << "overlap at zoom " << c.zoom;
            covered += r;
            area += r.width() * r.height();
        }
        // The asked area is rounded out to whole pixels and clipped to the canvas, so the case at
        // (5900, 3900, 400, 400) only needs its 100×100 corner covered.
        const QRect wanted = c.area.toAlignedRect().intersected(QRect(QPoint(0, 0), c.canvas));
        EXPECT_TRUE(covered.contains(wanted)) << c.zoom;
        EXPECT_EQ(QRegion(wanted).subtracted(covered), QRegion());
        EXPECT_GT(area, 0);
    }
    // A tile index far past the right edge maps to an empty rectangle, and an area wholly outside
    // the canvas yields no tiles.
    EXPECT_TRUE(tileCanvasRect(1.0, {100, 0}, {6000, 4000}).isEmpty());
    EXPECT_TRUE(tilesCovering({7000, 0, 100, 100}, 1.0, {6000, 4000}).empty());
}

TEST(ViewTiles, MiddleTilesComeFirst) {
    const auto tiles = tilesCovering({0, 0, 1280, 768}, 1.0, {6000, 4000});
    ASSERT_EQ(tiles.size(), 15u); // 5 × 3
    EXPECT_EQ(tiles.front(), QPoint(2, 1));
    // Distance runs from each tile's centre to the middle of the 5 × 3 grid at (2.5, 1.5) in tile
    // units, so tile (2, 1) scores 0 and the order must never decrease.
    const auto distance = [](QPoint t) { return std::hypot(t.x() + 0.5 - 2.5, t.y() + 0.5 - 1.5); };
    for (std::size_t i = 1; i < tiles.size(); ++i)
        EXPECT_LE(distance(tiles[i - 1]), distance(tiles[i]));
}
