// Detect Object: GrabCut inside the selection's rectangle, on a generated scene.
#include "engine/document/selection.h"
#include "engine/pixels/bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace kestrova;

namespace {

// A red disc of radius `r` at (cx, cy) on a noisy green-and-brown ground.
Bitmap scene(int w, int h, int cx, int cy, int r) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28); // 0..15
            std::uint8_t* p = b.row(y) + 3 * x;
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                p[0] = std::uint8_t(210 + n);
                p[1] = std::uint8_t(30 + n);
                p[2] = std::uint8_t(40 + n);
            } else {
                p[0] = std::uint8_t(((x / 16 + y / 16) % 2 ? 60 : 110) + n);
                p[1] = std::uint8_t(130 + n);
                p[2] = std::uint8_t(50 + n);
            }
        }
    return b;
}

// Share of the disc's pixels selected, and of the selected pixels inside the disc.
std::pair<double, double> agreement(const Selection& s, QPoint offset, int cx, int cy, int r) {
    long disc = 0, hit = 0, selected = 0;
    for (int y = 0; y < s.size().height(); ++y)
        for (int x = 0; x < s.size().width(); ++x) {
            const int lx = x - offset.x(), ly = y - offset.y();
            const bool in = (lx - cx) * (lx - cx) + (ly - cy) * (ly - cy) <= r * r;
            const bool sel = s.valueAt(x, y) >= 128;
            disc += in;
            selected += sel;
            hit += in && sel;
        }
    return {double(hit) / std::max(1L, disc), double(hit) / std::max(1L, selected)};
}

} // namespace

TEST(DetectObject, FindsTheObjectInsideTheRectangleOnly) {
    // The layer sits at (20, 10) on a larger canvas; the disc is off-centre in the rectangle.
    const Bitmap image = scene(320, 240, 140, 110, 50);
    const QPoint offset(20, 10);
    Selection s(QSize(400, 300));
    s.selectRect(QRect(QPoint(80, 50) + offset, QSize(140, 130)));
    ASSERT_TRUE(s.detectObject(image, offset));
    const auto [recall, precision] = agreement(s, offset, 140, 110, 50);
    EXPECT_GT(recall, 0.95);
    EXPECT_GT(precision, 0.95);
    // Nothing outside the rectangle.
    EXPECT_EQ(s.valueAt(10 + offset.x(), 10 + offset.y()), 0);
    EXPECT_TRUE(QRect(QPoint(80, 50) + offset, QSize(140, 130)).contains(s.boundingRect()));

    // A selection covering the whole picture: shrunk by a pixel, the disc is still found.
    Selection all(QSize(320, 240));
    all.selectRect(QRect(0, 0, 320, 240));
    ASSERT_TRUE(all.detectObject(image));
    EXPECT_GT(agreement(all, {}, 140, 110, 50).first, 0.9);

    // No selection, or one off the picture: nothing happens.
    Selection none(QSize(320, 240));
    EXPECT_FALSE(none.detectObject(image));
    Selection off(QSize(800, 600));
    off.selectRect(QRect(500, 400, 100, 100));
    EXPECT_FALSE(off.detectObject(image));
    EXPECT_EQ(off.boundingRect(), QRect(500, 400, 100, 100));
}

TEST(DetectObject, LargeRectanglesAreSegmentedOnAReducedCopy) {
    // 2400 × 1800 (4.3 megapixels inside the rectangle): the mask comes back at full size.
    const Bitmap image = scene(2400, 1800, 1300, 900, 420);
    Selection s(QSize(2400, 1800));
    s.selectRect(QRect(700, 300, 1300, 1250));
    ASSERT_TRUE(s.detectObject(image));
    const auto [recall, precision] = agreement(s, {}, 1300, 900, 420);
    EXPECT_GT(recall, 0.95);
    EXPECT_GT(precision, 0.95);
}
