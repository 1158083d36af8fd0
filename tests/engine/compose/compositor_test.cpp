// Compositing of layers: placement, masks and groups, rotation and flip, opacity, effects,
// vector layers and rendering at other scales. Expected pictures come from OpenCV.
#include "engine/compose/composite_layer.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace kestrova;

namespace {

// An Rgb24 test pattern: smooth gradients plus a few sharp features.
Bitmap pattern(int w, int h, int seed = 0) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x) {
            p[3 * x] = std::uint8_t((x * 255) / std::max(1, w - 1));
            p[3 * x + 1] = std::uint8_t((y * 255) / std::max(1, h - 1));
            p[3 * x + 2] = std::uint8_t(((x / 8 + y / 8 + seed) % 2) ? 220 : 30);
        }
    }
    return b;
}

Bitmap solid(int w, int h, int r, int g, int b) {
    Bitmap out(w, h, PixelFormat::Rgb24);
    out.fill(QColor(r, g, b));
    return out;
}

CompositeLayer layerOf(const Bitmap& pixels, QPointF pos) {
    CompositeLayer l;
    l.pixels = pixels;
    l.rect = QRectF(pos, QSizeF(pixels.width(), pixels.height()));
    return l;
}

const std::uint8_t* px(const Bitmap& b, int x, int y) { return b.constRow(y) + 3 * x; }
int alphaAt(const Bitmap& b, int x, int y) { return b.hasAlpha() ? b.alphaView().row(y)[x] : 255; }

double maxDiff(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    double mx = 0;
    cv::minMaxLoc(d.reshape(1), nullptr, &mx);
    return mx;
}

} // namespace

TEST(Compositor, PlacesLayersAndKeepsUncoveredCanvasTransparent) {
    const Bitmap bg = pattern(40, 30);
    Bitmap top = solid(10, 5, 200, 10, 20);
    top.ensureAlpha(255);
    top.alphaView().row(0)[0] = 0; // one transparent pixel
    const CompositeLayer layers[] = {layerOf(bg, {0, 0}), layerOf(top, {12, 7})};
    const Bitmap out = mergeLayers(layers, QSize(50, 30), true);
    ASSERT_EQ(out.size(), QSize(50, 30));
    ASSERT_TRUE(out.hasAlpha());
    EXPECT_EQ(0, std::memcmp(px(out, 3, 3), px(bg, 3, 3), 3));
    EXPECT_EQ(px(out, 13, 7)[0], 200);
    EXPECT_EQ(0, std::memcmp(px(out, 12, 7), px(bg, 12, 7), 3)); // through the transparent pixel
    EXPECT_EQ(alphaAt(out, 45, 10), 0);                             // beyond the background

    // Without alpha compositing the uncovered canvas is opaque white.
    const Bitmap flat = mergeLayers(layers, QSize(50, 30), false);
    EXPECT_FALSE(flat.hasAlpha());
    EXPECT_EQ(px(flat, 45, 10)[0], 255);
    EXPECT_EQ(px(flat, 45, 10)[2], 255);
}

TEST(Compositor, OpacityAndBlendOperation) {
    const CompositeLayer base = layerOf(solid(8, 8, 200, 100, 50), {0, 0});
    CompositeLayer top = layerOf(solid(8, 8, 128, 128, 128), {0, 0});
    top.operation = BlendOp::Mul;
    top.opacity = 0.5;
    const CompositeLayer layers[] = {base, top};
    const Bitmap out = mergeLayers(layers, QSize(8, 8), true);
    // mul: (100, 50, 25); half opacity: halfway between.
    EXPECT_NEAR(px(out, 4, 4)[0], 150, 1);
    EXPECT_NEAR(px(out, 4, 4)[1], 75, 1);
    EXPECT_NEAR(px(out, 4, 4)[2], 38, 1);

    CompositeLayer hidden = top;
    hidden.visible = false;
    const CompositeLayer layers2[] = {base, hidden};
    EXPECT_EQ(px(mergeLayers(layers2, QSize(8, 8), true), 4, 4)[0], 200);
}

TEST(Compositor, MaskActsOnTheLayerBelowEvenWhenHidden) {
    const CompositeLayer base = layerOf(solid(20, 10, 0, 0, 255), {0, 0});
    const CompositeLayer red = layerOf(solid(20, 10, 255, 0, 0), {0, 0});
    Bitmap maskPixels(20, 10, PixelFormat::Gray8); // left half black, right half white
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            maskPixels.row(y)[x] = 255;
    CompositeLayer mask = layerOf(maskPixels, {0, 0});
    mask.isMask = true;
    mask.visible = false;

    for (bool inverted : {false, true}) {
        mask.maskInverted = inverted;
        const CompositeLayer layers[] = {base, red, mask};
        const Bitmap out = mergeLayers(layers, QSize(20, 10), true);
        const int shown = inverted ? 3 : 15, hiddenX = inverted ? 15 : 3;
        EXPECT_EQ(px(out, shown, 5)[0], 255) << inverted;   // red layer visible
        EXPECT_EQ(px(out, hiddenX, 5)[2], 255) << inverted; // background through the mask
        EXPECT_EQ(px(out, hiddenX, 5)[0], 0) << inverted;
        EXPECT_EQ(alphaAt(out, hiddenX, 5), 255);           // the mask never cuts the background
    }
}

TEST(Compositor, GroupedMaskActsOnEveryLayerOfItsGroup) {
    const CompositeLayer base = layerOf(solid(10, 10, 0, 0, 0), {0, 0});
    CompositeLayer a = layerOf(solid(10, 5, 255, 0, 0), {0, 0});
    CompositeLayer b = layerOf(solid(10, 5, 0, 255, 0), {0, 5});
    Bitmap black(10, 10, PixelFormat::Gray8); // all black: hides everything it masks
    CompositeLayer mask = layerOf(black, {0, 0});
    mask.isMask = true;

    // Ungrouped: only the layer directly below is hidden.
    {
        const CompositeLayer layers[] = {base, a, b, mask};
        const Bitmap out = mergeLayers(layers, QSize(10, 10), true);
        EXPECT_EQ(px(out, 5, 2)[0], 255); // a still shows
        EXPECT_EQ(px(out, 5, 7)[1], 0);   // b hidden
    }
    // Grouped with both: both hidden, the background (not in the group) untouched.
    a.groupIndex = b.groupIndex = mask.groupIndex = 1000;
    {
        const CompositeLayer layers[] = {base, a, b, mask};
        const Bitmap out = mergeLayers(layers, QSize(10, 10), true);
        EXPECT_EQ(px(out, 5, 2)[0], 0);
        EXPECT_EQ(px(out, 5, 7)[1], 0);
        EXPECT_EQ(alphaAt(out, 5, 5), 255);
    }
}

TEST(Compositor, RotationAndFlipMatchOpenCV) {
    const Bitmap img = pattern(60, 30, 1);
    const cv::Mat ref = img.asMat();
    struct Case {
        double rotation;
        bool flipH, flipV;
        int cvRotate; // -1: none
        int cvFlip;   // -2: none
    };
    const Case cases[] = {
        {90, false, false, cv::ROTATE_90_COUNTERCLOCKWISE, -2},
        {-90, false, false, cv::ROTATE_90_CLOCKWISE, -2},
        {180, false, false, cv::ROTATE_180, -2},
        {0, true, false, -1, 1},
        {0, false, true, -1, 0},
    };
    for (const Case& c : cases) {
        CompositeLayer l = layerOf(img, {20, 20}); // centre (50, 35)
        l.rotation = c.rotation;
        l.flipHorizontal = c.flipH;
        l.flipVertical = c.flipV;
        const Bitmap out = mergeLayers(std::span(&l, 1), QSize(100, 80), true);
        cv::Mat expected = ref.clone();
        if (c.cvRotate >= 0)
            cv::rotate(ref, expected, c.cvRotate);
        if (c.cvFlip > -2)
            cv::flip(ref, expected, c.cvFlip);
        const int x0 = 50 - expected.cols / 2, y0 = 35 - expected.rows / 2;
        const cv::Mat got = std::as_const(out).asMat()(cv::Rect(x0, y0, expected.cols, expected.rows));
        EXPECT_LE(maxDiff(got, expected), 1) << c.rotation << " " << c.flipH << c.flipV;
        EXPECT_EQ(alphaAt(out, x0 - 2, y0 - 2), 0);
    }

    // A free angle: against cv::warpAffine with bilinear sampling, inside the layer.
    CompositeLayer l = layerOf(img, {20, 25});
    l.rotation = 17;
    const Bitmap out = mergeLayers(std::span(&l, 1), QSize(100, 80), true);
    const cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(50 - 0.5f, 40 - 0.5f), 17, 1.0);
    cv::Mat canvas = cv::Mat::zeros(80, 100, CV_8UC3);
    ref.copyTo(canvas(cv::Rect(20, 25, 60, 30)));
    cv::Mat expected;
    cv::warpAffine(canvas, expected, rot, canvas.size(), cv::INTER_LINEAR);
    const cv::Rect inner(42, 33, 16, 14); // well inside the rotated layer
    EXPECT_LE(maxDiff(std::as_const(out).asMat()(inner), expected(inner)), 3);
}

TEST(Compositor, RenderRectAtScaleMatchesDownsampledMerge) {
    const Bitmap bg = pattern(200, 160);
    CompositeLayer top = layerOf(solid(60, 40, 250, 250, 0), {30, 50});
    top.operation = BlendOp::Screen;
    const CompositeLayer layers[] = {layerOf(bg, {0, 0}), top};
    const Bitmap full = mergeLayers(layers, QSize(200, 160), false);
    cv::Mat expected;
    cv::resize(std::as_const(full).asMat(), expected, cv::Size(50, 40), 0, 0, cv::INTER_AREA);

    const QImage view = renderRect(layers, QRect(0, 0, 200, 160), 0.25, {false, Qt::white, true});
    ASSERT_EQ(view.size(), QSize(50, 40));
    const Bitmap got = Bitmap::fromQImage(view);
    cv::Mat diff;
    cv::absdiff(std::as_const(got).asMat(), expected, diff);
    EXPECT_LT(cv::mean(diff.reshape(1))[0], 4.0);

    // A sub-rectangle at 2x: pixel (2·(x−10)+1) of the view is canvas pixel x.
    const QImage zoom = renderRect(layers, QRect(10, 20, 30, 30), 2.0, {false, Qt::white, false});
    ASSERT_EQ(zoom.size(), QSize(60, 60));
    const QRgb v = zoom.pixel(2 * (35 - 10) + 1, 2 * (40 - 20) + 1);
    const std::uint8_t* e = px(full, 35, 40);
    EXPECT_EQ(qRed(v), e[0]);
    EXPECT_EQ(qGreen(v), e[1]);
    EXPECT_EQ(qBlue(v), e[2]);
}

TEST(Compositor, PaintedLayerStaysSharpWhenZoomed) {
    CompositeLayer shape;
    shape.rect = QRectF(10, 10, 20, 20);
    shape.paint = [](QPainter& p, const QRectF& target) { p.fillRect(target, QColor(0, 0, 255)); };
    const QImage img = renderRect(std::span(&shape, 1), QRect(0, 0, 40, 40), 4.0);
    ASSERT_EQ(img.size(), QSize(160, 160));
    EXPECT_EQ(qAlpha(img.pixel(39, 80)), 0);   // just outside the left edge (x = 40 at 4x)
    EXPECT_EQ(qAlpha(img.pixel(40, 80)), 255); // first pixel inside
    EXPECT_EQ(qBlue(img.pixel(40, 80)), 255);

    // Rotated by 90 degrees around its centre a wide painted bar becomes tall.
    shape.rect = QRectF(0, 15, 40, 10);
    shape.rotation = 90;
    const QImage rot = renderRect(std::span(&shape, 1), QRect(0, 0, 40, 40), 1.0);
    EXPECT_EQ(qAlpha(rot.pixel(20, 2)), 255);
    EXPECT_EQ(qAlpha(rot.pixel(2, 20)), 0);
}

TEST(Compositor, EffectsShadowGlowAndFeathering) {
    CompositeLayer box = layerOf(solid(40, 40, 255, 255, 255), {30, 30});
    box.softShadow.enabled = true;
    box.softShadow.radius = 4;
    box.softShadow.offsetX = 10;
    box.softShadow.offsetY = 10;
    box.softShadow.intensity = 100;
    const Bitmap shadow = mergeLayers(std::span(&box, 1), QSize(100, 100), true);
    EXPECT_GT(alphaAt(shadow, 75, 75), 200);   // under the offset copy, beyond the box
    EXPECT_LT(px(shadow, 75, 75)[0], 10);      // black
    EXPECT_EQ(alphaAt(shadow, 20, 20), 0);     // nowhere near
    EXPECT_EQ(px(shadow, 50, 50)[0], 255);     // the box itself on top

    CompositeLayer glow = layerOf(solid(40, 40, 0, 0, 0), {30, 30});
    glow.innerGlow.enabled = true;
    glow.innerGlow.radius = 6;
    glow.innerGlow.colour = QColor(255, 0, 0);
    const Bitmap glowed = mergeLayers(std::span(&glow, 1), QSize(100, 100), true);
    EXPECT_GT(px(glowed, 30, 50)[0], 180); // edge pixel strongly red
    EXPECT_EQ(px(glowed, 50, 50)[0], 0);   // centre untouched

    CompositeLayer feather = layerOf(solid(40, 40, 0, 255, 0), {30, 30});
    feather.featherEdges = 8;
    const Bitmap feathered = mergeLayers(std::span(&feather, 1), QSize(100, 100), true);
    EXPECT_LT(alphaAt(feathered, 30, 50), 64);
    EXPECT_GT(alphaAt(feathered, 34, 50), alphaAt(feathered, 31, 50));
    EXPECT_EQ(alphaAt(feathered, 50, 50), 255);
}

TEST(Compositor, CancelledMergeGivesNullAndBadSizesAreRefused) {
    const CompositeLayer l = layerOf(pattern(64, 64), {0, 0});
    OperationHooks hooks;
    hooks.cancelled = [] { return true; };
    EXPECT_TRUE(mergeLayers(std::span(&l, 1), QSize(64, 64), true, hooks).isNull());
    EXPECT_TRUE(mergeLayers(std::span(&l, 1), QSize(0, 64), true).isNull());
    EXPECT_TRUE(mergeLayers(std::span(&l, 1), QSize(70000, 70000), true).isNull());
    EXPECT_TRUE(renderRect(std::span(&l, 1), QRect(0, 0, 10, 10), 0).isNull());
    int last = -1;
    OperationHooks progress;
    progress.progress = [&](int p) { last = p; };
    EXPECT_FALSE(mergeLayers(std::span(&l, 1), QSize(64, 64), true, progress).isNull());
    EXPECT_EQ(last, 100);
}

TEST(Compositor, PaintedInvertedMaskShowsOnlyInsideItsShape) {
    // A text or shape mask is drawn black on transparent and inverted: the layer shows inside
    // the shape only, also when the view renders it rotated and zoomed.
    const CompositeLayer base = layerOf(solid(40, 40, 0, 0, 255), {0, 0});
    const CompositeLayer red = layerOf(solid(40, 40, 255, 0, 0), {0, 0});
    CompositeLayer mask;
    mask.rect = QRectF(0, 0, 40, 40);
    mask.paint = [](QPainter& p, const QRectF& t) { p.fillRect(QRectF(t.x() + 10, t.y() + 10, 20, 20), Qt::black); };
    mask.isMask = true;
    mask.maskInverted = true;
    mask.visible = false;
    const CompositeLayer layers[] = {base, red, mask};
    const Bitmap out = mergeLayers(layers, QSize(40, 40), true);
    EXPECT_EQ(px(out, 20, 20)[0], 255); // inside: the red layer
    EXPECT_EQ(px(out, 5, 5)[2], 255);   // outside: the background
    EXPECT_EQ(px(out, 5, 5)[0], 0);

    const QImage zoomed = renderRect(layers, QRect(0, 0, 40, 40), 3.0);
    EXPECT_EQ(qRed(zoomed.pixel(60, 60)), 255);
    EXPECT_EQ(qBlue(zoomed.pixel(10, 10)), 255);
}

TEST(Compositor, PreviewCopyServesZoomedOutViewsOnly) {
    // The preview is deliberately a different colour so that the test sees which one is read.
    CompositeLayer l = layerOf(solid(400, 200, 255, 0, 0), {0, 0});
    l.preview = solid(100, 50, 0, 255, 0);
    const QImage quarter = renderRect(std::span(&l, 1), QRect(0, 0, 400, 200), 0.25);
    EXPECT_EQ(qGreen(quarter.pixel(50, 25)), 255); // 100 × 50 needed: the preview suffices
    const QImage half = renderRect(std::span(&l, 1), QRect(0, 0, 400, 200), 0.5);
    EXPECT_EQ(qRed(half.pixel(100, 50)), 255);     // more detail needed: full pixels
    EXPECT_EQ(px(mergeLayers(std::span(&l, 1), QSize(400, 200), true), 10, 10)[0], 255);
}
