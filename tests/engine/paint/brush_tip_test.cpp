#include "engine/paint/brush_tip.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace kestrova;

namespace {

// Coverage of the single pixel whose centre lies at offset (dx, dy) from the tip's centre.
int coverageAt(const TipGeometry& tip, double dx, double dy) {
    std::vector<std::uint8_t> out;
    renderTip(tip, QPointF(0.5 - dx, 0.5 - dy), QRect(0, 0, 1, 1), out);
    return out[0];
}

} // namespace

TEST(BrushParams, OpacityRoundsHalvesToEven) {
    const struct {
        int percent, expected;
    } cases[] = {{50, 128}, {30, 76}, {100, 255}, {0, 0}, {10, 26}, {-5, 0}, {140, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(opacityByte(c.percent), c.expected) << c.percent;
}

// An antialiased circle against QPainter's own ellipse rendering of the same disc.
TEST(BrushTip, CircleMatchesQPainterEllipse) {
    const double r = 17.25;
    const QPointF centre(40.3, 37.8);
    QImage ref(80, 80, QImage::Format_ARGB32);
    ref.fill(Qt::black);
    {
        QPainter p(&ref);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(centre, r, r);
    }
    TipGeometry tip{BrushShape::Circle, 2 * r, 2 * r};
    std::vector<std::uint8_t> out;
    renderTip(tip, centre, QRect(0, 0, 80, 80), out);
    int worst = 0;
    long total = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            const int diff = std::abs(int(out[y * 80 + x]) - qRed(ref.pixel(x, y)));
            worst = std::max(worst, diff);
            total += diff;
        }
    EXPECT_LE(worst, 40);                  // edge pixels: distance- vs area-based coverage
    EXPECT_LT(total / (80.0 * 80.0), 1.0); // and nothing off anywhere else
}

// A feathered edge falls monotonically from the centre outwards on every ray, with the ramp's
// middle where the formula puts it: coverage (0.5 + r − dist) / (1 + feather).
TEST(BrushTip, FeatherEdgeIsMonotonic) {
    TipGeometry tip{BrushShape::Circle, 60, 60, 15};
    for (double angle = 0; angle < 360; angle += 23) {
        int previous = 255;
        for (double dist = 0; dist < 33; dist += 0.5) {
            const int c = coverageAt(tip, dist * std::cos(angle), dist * std::sin(angle));
            EXPECT_LE(c, previous) << angle << " " << dist;
            previous = c;
        }
        EXPECT_EQ(previous, 0);
    }
    EXPECT_EQ(coverageAt(tip, 0, 0), 255);
    EXPECT_EQ(coverageAt(tip, 22.5, 0), 128); // (0.5 + 30 − 22.5) / 16 = 0.5
    EXPECT_EQ(coverageAt(tip, 0, -26.5), 64); // (0.5 + 30 − 26.5) / 16 = 0.25
}

// A 40 × 10 rectangle turned 30° counter-clockwise: its corners (hand-computed screen offsets)
// lie exactly on the outline, points inside the turned shape but outside the unturned one (and
// the reverse) show the turn went the right way.
TEST(BrushTip, RotatedRectangleCorners) {
    TipGeometry tip{BrushShape::Rectangle, 40, 10, 0, 30};
    const struct {
        double dx, dy;
        int expected;
    } cases[] = {
        {19.8205, -5.6699, 128},  // tip corner (20, 5)
        {14.8205, -14.3301, 128}, // (20, -5)
        {-19.8205, 5.6699, 128},  // (-20, -5)
        {-14.8205, 14.3301, 128}, // (-20, 5)
        {15.5885, -9.0, 255},     // tip (18, 0): inside
        {-15.5885, 9.0, 255},     // tip (-18, 0)
        {18.0, 0.0, 0},           // inside the unturned rectangle only
        {15.5885, 9.0, 0},        // turned the other way
        {0.0, 0.0, 255},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(coverageAt(tip, c.dx, c.dy), c.expected, 1) << c.dx << ", " << c.dy;
}

// The round rectangle's corner ellipse is trunc(w / 5) × trunc(h / 5): 20 × 12 at 100 × 60.
TEST(BrushTip, RoundRectangleCornerEllipse) {
    TipGeometry round{BrushShape::RoundRectangle, 100, 60};
    TipGeometry square{BrushShape::Rectangle, 100, 60};
    EXPECT_EQ(coverageAt(round, 48.5, 28.5), 0); // cut off by the 10 × 6 corner radii
    EXPECT_EQ(coverageAt(square, 48.5, 28.5), 255);
    EXPECT_EQ(coverageAt(round, 50, 24), 128); // where the straight side ends
    EXPECT_EQ(coverageAt(round, 40, 30), 128);
    EXPECT_EQ(coverageAt(round, 44, 26), 255); // inside the corner's curve
}

// A picture tip paints where its picture is light, stretched to the tip's size.
TEST(BrushTip, PictureShapeFollowsItsPicture) {
    QImage picture(4, 2, QImage::Format_Grayscale8);
    picture.fill(0);
    for (int y = 0; y < 2; ++y)
        picture.scanLine(y)[0] = picture.scanLine(y)[1] = 255; // left half white
    const QImage mask = tipPictureMask(picture);
    TipGeometry tip{BrushShape::Picture, 40, 20, 0, 0, &mask};
    EXPECT_EQ(coverageAt(tip, -12, 3), 255);
    EXPECT_EQ(coverageAt(tip, 12, -3), 0);
    EXPECT_EQ(coverageAt(tip, -25, 0), 0); // outside the tip
}

// The coverage buffer is only ever the requested (clipped) area, whatever the tip's size.
TEST(BrushTip, HugeTipIsComputedOnlyWhereAsked) {
    resetTipPeakBufferBytes();
    TipGeometry tip{BrushShape::Circle, 100000, 100000, 40};
    std::vector<std::uint8_t> out;
    const QRect bounds = tipBounds(tip, QPointF(32, 32));
    EXPECT_GE(bounds.width(), 100000);
    renderTip(tip, QPointF(32, 32), bounds & QRect(0, 0, 64, 64), out);
    EXPECT_EQ(out.size(), 64u * 64u);
    EXPECT_EQ(tipPeakBufferBytes(), 64u * 64u);
    EXPECT_EQ(out[0], 255);
}
