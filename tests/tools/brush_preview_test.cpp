// The brush tip pictures of the size and angle pop-ups.
#include "tools/popups/brush_preview.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace kestrova;

TEST(BrushPreview, CoverageFollowsShapeFeatherAndAngle) {
    const BrushTip circle{BrushTipShape::Circle, 40, 40, 0, 0};
    const BrushTip rect{BrushTipShape::Rectangle, 40, 40, 0, 0};
    const BrushTip round{BrushTipShape::RoundRect, 40, 40, 0, 0};
    // A point near the corner (18, 18): inside the square, outside the circle and the round corner.
    EXPECT_EQ(brushTipCoverage(rect, 18, 18), 1.0);
    EXPECT_EQ(brushTipCoverage(circle, 18, 18), 0.0);
    EXPECT_EQ(brushTipCoverage(round, 18, 18), 0.0);
    EXPECT_EQ(brushTipCoverage(round, 18, 0), 1.0);
    EXPECT_EQ(brushTipCoverage(circle, 21, 0), 0.0);

    // Feather 10 on a radius of 20: full from the centre to radius 10, then fading linearly.
    const BrushTip soft{BrushTipShape::Circle, 40, 40, 10, 0};
    EXPECT_DOUBLE_EQ(brushTipCoverage(soft, 0, 5), 1.0);
    EXPECT_NEAR(brushTipCoverage(soft, 0, 16), 0.4, 1e-9);
    EXPECT_NEAR(brushTipCoverage(soft, 12, 0), 0.8, 1e-9);

    // A wide flat tip (60 x 10) turned by 90 degrees stands upright.
    const BrushTip flat{BrushTipShape::Rectangle, 60, 10, 0, 0};
    BrushTip upright = flat;
    upright.angle = 90;
    EXPECT_EQ(brushTipCoverage(flat, 25, 0), 1.0);
    EXPECT_EQ(brushTipCoverage(flat, 0, 25), 0.0);
    EXPECT_EQ(brushTipCoverage(upright, 0, 25), 1.0);
    EXPECT_EQ(brushTipCoverage(upright, 25, 0), 0.0);
}

TEST(BrushPreview, LargeTipsAreScaledIntoThePicture) {
    // A 120 x 30 tip in 100 x 100: scaled to fit, still wider than tall, never touching the edges.
    const QImage image = drawBrushPreview(QSize(100, 100), {BrushTipShape::Rectangle, 120, 30, 0, 0});
    ASSERT_EQ(image.size(), QSize(100, 100));
    EXPECT_EQ(qGray(image.pixel(50, 50)), 0);
    EXPECT_EQ(qGray(image.pixel(10, 50)), 0);
    EXPECT_EQ(qGray(image.pixel(50, 30)), 255);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(qGray(image.pixel(0, i)), 255);
        EXPECT_EQ(qGray(image.pixel(99, i)), 255);
    }
    // A small tip is drawn at its own size: 10 pixels wide.
    const QImage small = drawBrushPreview(QSize(100, 100), {BrushTipShape::Rectangle, 10, 10, 0, 0});
    int dark = 0;
    for (int x = 0; x < 100; ++x)
        dark += qGray(small.pixel(x, 50)) == 0;
    EXPECT_EQ(dark, 10);
}
