// Zoom and scroll arithmetic of the variant view.
#include "widgets/view_geometry.h"

#include <gtest/gtest.h>

using namespace kestrova;

TEST(ViewGeometry, ZoomAroundKeepsThePointUnderTheMouse) {
    // The four fields are canvas size, view size, zoom and scroll, and clampScroll runs before any
    // conversion so the start state is already a valid one.
    ViewGeometry g{QSize(6000, 4000), QSize(800, 600), 0.5, QPointF(2500, 1700)};
    g.clampScroll();
    const QPointF anchor(300, 200);
    for (double z : {0.75, 2.0, 10.0, 0.3}) {
        const QPointF before = g.viewToCanvas(anchor);
        g.zoomAround(z, anchor);
        const QPointF after = g.viewToCanvas(anchor);
        // Away from the canvas edges nothing is clamped, so the point stays put.
        EXPECT_NEAR(before.x(), after.x(), 1.0 / z + 1e-9) << z;
        EXPECT_NEAR(before.y(), after.y(), 1.0 / z + 1e-9) << z;
        EXPECT_DOUBLE_EQ(g.zoom, z);
    }
}

TEST(ViewGeometry, SmallCanvasIsCentredAndScrollIsClamped) {
    ViewGeometry g{QSize(200, 100), QSize(800, 600), 1.0, QPointF(50, 50)};
    g.clampScroll();
    // The canvas is smaller than the view on both axes, so any scroll clamps to zero and the
    // canvas sits centred: (800 − 200) / 2 = 300 and (600 − 100) / 2 = 250.
    EXPECT_EQ(g.scroll, QPointF(0, 0));
    EXPECT_EQ(g.canvasOrigin(), QPointF(300, 250));
    EXPECT_EQ(g.visibleCanvasRect(), QRectF(0, 0, 200, 100));

    ViewGeometry big{QSize(4000, 3000), QSize(800, 600), 1.0, QPointF(99999, -5)};
    big.clampScroll();
    // The largest x scroll is 4000 − 800 = 3200, and the negative y clamps up to 0.
    EXPECT_EQ(big.scroll, QPointF(3200, 0));
    EXPECT_EQ(big.visibleCanvasRect(), QRectF(3200, 0, 800, 600));
}

TEST(ViewGeometry, FitNeverEnlargesAndZoomStepsPassThrough100) {
    EXPECT_DOUBLE_EQ((ViewGeometry{QSize(200, 100), QSize(800, 600), 1.0, {}}).fitZoom(), 1.0);
    // Fitting 6000×4000 into 600×600 takes the smaller ratio, 600 / 6000 = 0.1 against 600 / 4000
    // = 0.15, while the small canvas stays at 1.0.
    EXPECT_DOUBLE_EQ((ViewGeometry{QSize(6000, 4000), QSize(600, 600), 1.0, {}}).fitZoom(), 0.1);
    double z = 0.1;
    bool passed100 = false;
    // Twenty upward steps from 0.1 must each grow and must land exactly on 1.0 at some point.
    for (int i = 0; i < 20; ++i) {
        const double next = nextZoomStep(z, true);
        EXPECT_GT(next, z);
        passed100 = passed100 || std::abs(next - 1.0) < 1e-9;
        z = next;
    }
    EXPECT_TRUE(passed100);
    // One step up and one step down from 1.0 return to 1.0.
    EXPECT_NEAR(nextZoomStep(nextZoomStep(1.0, true), false), 1.0, 1e-9);
}
