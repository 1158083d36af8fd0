// The selection mask: shapes and how they combine, magic wand, outlines and restricting a result.
#include "engine/document/selection.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrova;

namespace {
int countSelected(const Selection& s, int threshold = 128) {
    int n = 0;
    for (int y = 0; y < s.size().height(); ++y)
        for (int x = 0; x < s.size().width(); ++x)
            n += s.valueAt(x, y) >= threshold;
    return n;
}
} // namespace

TEST(Selection, RectanglesCombineByMode) {
    Selection s(QSize(100, 80));
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(s.boundingRect().isEmpty());

    s.selectRect(QRect(10, 10, 30, 20));
    EXPECT_EQ(countSelected(s), 600);
    EXPECT_EQ(s.boundingRect(), QRect(10, 10, 30, 20));

    s.selectRect(QRect(30, 20, 30, 20), SelectionMode::Add); // overlap 10 × 10
    EXPECT_EQ(countSelected(s), 600 + 600 - 100);
    EXPECT_EQ(s.boundingRect(), QRect(10, 10, 50, 30));

    s.selectRect(QRect(0, 0, 20, 80), SelectionMode::Subtract);
    EXPECT_EQ(s.valueAt(15, 15), 0);
    EXPECT_EQ(s.valueAt(25, 15), 255);

    s.selectRect(QRect(25, 15, 10, 10), SelectionMode::Intersect);
    EXPECT_EQ(s.boundingRect(), QRect(25, 15, 10, 10));

    s.selectRect(QRect(90, 70, 50, 50)); // replace, clipped to the canvas
    EXPECT_EQ(s.boundingRect(), QRect(90, 70, 10, 10));
    EXPECT_EQ(s.valueAt(95, 75), 255);
    EXPECT_EQ(s.valueAt(200, 200), 0);
}

TEST(Selection, AllNoneInvert) {
    Selection s(QSize(10, 10));
    s.selectAll();
    EXPECT_EQ(countSelected(s), 100);
    s.selectRect(QRect(0, 0, 5, 10), SelectionMode::Subtract);
    s.invert();
    EXPECT_EQ(s.boundingRect(), QRect(0, 0, 5, 10));
    s.selectNone();
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(Selection(QSize(0, 5)).isNull());
}

TEST(Selection, EllipsePolygonLassoAndPathAreas) {
    Selection s(QSize(200, 200));
    s.selectEllipse(QRectF(20, 20, 100, 60));
    EXPECT_NEAR(countSelected(s), M_PI * 50 * 30, 60);
    EXPECT_EQ(s.valueAt(70, 50), 255);
    EXPECT_EQ(s.valueAt(22, 22), 0);
    EXPECT_EQ(s.boundingRect(), QRect(20, 20, 100, 60));
    // Antialiased edge pixels hold partial values.
    bool soft = false;
    for (int x = 20; x < 120 && !soft; ++x)
        soft = s.valueAt(x, 21) > 0 && s.valueAt(x, 21) < 255;
    EXPECT_TRUE(soft);

    s.selectPolygon(QPolygonF({{0, 0}, {100, 0}, {0, 100}}), SelectionMode::Replace, false);
    EXPECT_NEAR(countSelected(s), 5000, 110);
    EXPECT_EQ(s.valueAt(10, 10), 255);
    EXPECT_EQ(s.valueAt(60, 60), 0);

    // The lasso closes itself: an open "U" of points still encloses a square.
    s.selectLasso(QPolygonF({{100, 100}, {150, 100}, {150, 150}, {100, 150}}), SelectionMode::Replace, false);
    EXPECT_NEAR(countSelected(s), 2500, 110);

    QPainterPath ring;
    ring.addRect(0, 0, 100, 100);
    ring.addRect(25, 25, 50, 50); // odd-even: a hole
    s.selectPath(ring, SelectionMode::Replace, false);
    EXPECT_EQ(s.valueAt(50, 50), 0);
    EXPECT_EQ(s.valueAt(10, 50), 255);
    EXPECT_EQ(countSelected(s), 10000 - 2500);

    // Fewer than three points: nothing to select; a replace clears the old selection.
    s.selectPolygon(QPolygonF({{0, 0}, {10, 10}}));
    EXPECT_TRUE(s.isEmpty());
}

TEST(Selection, MagicWandToleranceContiguityAndModes) {
    // Left: two dark regions of grey 50 and 60 separated by a white column; right: grey 200.
    Bitmap img(30, 10, PixelFormat::Rgb24);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) {
            const int v = x < 10 ? 50 : (x == 10 ? 255 : (x < 20 ? 60 : 200));
            std::uint8_t* p = img.row(y) + 3 * x;
            p[0] = p[1] = p[2] = std::uint8_t(v);
        }
    Selection s(QSize(30, 10));
    s.magicWand(img, {2, 2}, 0);
    EXPECT_EQ(s.boundingRect(), QRect(0, 0, 10, 10));
    EXPECT_EQ(countSelected(s), 100);

    // Tolerance 4 (→ 10 of 255) reaches grey 60, but not across the white column when contiguous.
    s.magicWand(img, {2, 2}, 4);
    EXPECT_EQ(countSelected(s), 100);
    s.magicWand(img, {2, 2}, 4, SelectionMode::Replace, false);
    EXPECT_EQ(countSelected(s), 100 + 90);
    s.magicWand(img, {2, 2}, 3, SelectionMode::Replace, false); // 3 → 8: grey 60 too far
    EXPECT_EQ(countSelected(s), 100);

    // Add (Shift-click) and subtract (Ctrl-click).
    s.magicWand(img, {25, 5}, 0, SelectionMode::Add);
    EXPECT_EQ(countSelected(s), 200);
    s.magicWand(img, {5, 5}, 0, SelectionMode::Subtract);
    EXPECT_EQ(s.boundingRect(), QRect(20, 0, 10, 10));

    // A layer drawn at an offset, and a seed outside it.
    Selection t(QSize(50, 20));
    t.magicWand(img, {27, 7}, 0, SelectionMode::Replace, true, QPoint(20, 5));
    EXPECT_EQ(t.boundingRect(), QRect(20, 5, 10, 10));
    t.magicWand(img, {1, 1}, 0, SelectionMode::Replace, true, QPoint(20, 5));
    EXPECT_EQ(t.boundingRect(), QRect(20, 5, 10, 10)); // unchanged

    // Alpha counts: a transparent pixel of the same colour is not the same.
    Bitmap withAlpha = img;
    withAlpha.ensureAlpha(255);
    withAlpha.alphaView().row(0)[0] = 0;
    s.magicWand(withAlpha, {5, 5}, 0);
    EXPECT_EQ(countSelected(s), 99);
}

TEST(Selection, OutlinesFollowTheSelectedAreas) {
    Selection s(QSize(60, 40));
    s.selectRect(QRect(5, 5, 10, 10));
    s.selectRect(QRect(30, 10, 20, 20), SelectionMode::Add);
    const auto outlines = s.outlines();
    ASSERT_EQ(outlines.size(), 2u);
    QRect all;
    for (const QPolygon& p : outlines)
        all = all.united(p.boundingRect());
    EXPECT_EQ(all, QRect(QPoint(5, 5), QPoint(49, 29)));
}

TEST(Selection, RestrictKeepsResultOnlyInsideTheSelection) {
    Bitmap original(20, 10, PixelFormat::Rgb24);
    original.fill(QColor(10, 20, 30));
    Bitmap result(20, 10, PixelFormat::Rgb24);
    result.fill(QColor(200, 100, 0));
    result.ensureAlpha(0);

    Selection s(QSize(40, 20));
    s.selectRect(QRect(15, 5, 10, 10));
    s.mask().row(8)[16] = 128; // one half-selected pixel
    const Bitmap out = restrictToSelection(original, result, s, QPoint(10, 5));
    ASSERT_TRUE(out.hasAlpha());
    // Pixel (6, 0) of the layer sits at canvas (16, 5): selected.
    EXPECT_EQ(out.constRow(0)[3 * 6], 200);
    EXPECT_EQ(out.alphaView().row(0)[6], 0);
    // Pixel (2, 0) at canvas (12, 5): not selected, original kept.
    EXPECT_EQ(out.constRow(0)[3 * 2], 10);
    EXPECT_EQ(out.alphaView().row(0)[2], 255);
    // Half selected: half way.
    EXPECT_NEAR(out.constRow(3)[3 * 6], 105, 1);
    EXPECT_NEAR(out.alphaView().row(3)[6], 127, 1);
    EXPECT_FALSE(original.hasAlpha()); // inputs untouched

    // No selection: the operation applies everywhere.
    EXPECT_TRUE(restrictToSelection(original, result, Selection(QSize(40, 20))).sharesWith(result));
}
