// Pyramid levels of layer pixels: level choice, renders from levels against OpenCV's area
// reduction of the full picture, and fresh levels after the layer's pixels change.
#include "engine/compose/layer_preview_cache.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace kestrova;

namespace {

// Smooth gradients with a soft diagonal wave: detail that survives reduction without aliasing.
Bitmap photoLike(int w, int h) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x) {
            p[3 * x] = std::uint8_t(x * 255 / (w - 1));
            p[3 * x + 1] = std::uint8_t(y * 255 / (h - 1));
            p[3 * x + 2] = std::uint8_t(128 + 100 * std::sin((x + y) / 40.0));
        }
    }
    return b;
}

// Mean and largest absolute channel difference between a rendered ARGB32 picture and an RGB mat.
std::pair<double, int> difference(const QImage& rendered, const cv::Mat& expected) {
    double sum = 0;
    int worst = 0;
    for (int y = 0; y < expected.rows; ++y) {
        const auto* r = reinterpret_cast<const QRgb*>(rendered.constScanLine(y));
        const auto* e = expected.ptr<cv::Vec3b>(y);
        for (int x = 0; x < expected.cols; ++x) {
            const int d[3] = {std::abs(qRed(r[x]) - e[x][0]), std::abs(qGreen(r[x]) - e[x][1]),
                              std::abs(qBlue(r[x]) - e[x][2])};
            for (int v : d) {
                sum += v;
                worst = std::max(worst, v);
            }
        }
    }
    return {sum / (3.0 * expected.rows * expected.cols), worst};
}

} // namespace

TEST(LayerPreviewCache, LevelKeepsAtLeastOnePixelPerOutputPixel) {
    struct Case {
        double outputPerSourcePixel;
        QSize size;
        int level;
    };
    const Case cases[] = {
        {2.0, {4000, 3000}, 0},  {1.0, {4000, 3000}, 0},  {0.5, {4000, 3000}, 0},  {0.49, {4000, 3000}, 1},
        {0.25, {4000, 3000}, 2}, {0.2, {4000, 3000}, 2},  {0.126, {4000, 3000}, 2}, {0.125, {4000, 3000}, 3},
        // Small layers stop before a side falls below kMinSide: 100 → 50 → 25 (→ 13 too small).
        {0.001, {100, 100}, 2},  {0.001, {4000, 20}, 0}, {0.0, {4000, 3000}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayerPreviewCache::levelFor(c.outputPerSourcePixel, c.size), c.level)
            << c.outputPerSourcePixel << " " << c.size.width() << "x" << c.size.height();
    EXPECT_EQ(LayerPreviewCache::levelSize({4001, 3000}, 2), QSize(1001, 750));
}

TEST(LayerPreviewCache, ReducedRenderMatchesAreaReductionOfTheFullPicture) {
    const Bitmap full = photoLike(1600, 1200);
    const cv::Mat fullMat = full.asMat();
    LayerPreviewCache cache;
    for (const double scale : {0.5, 0.3, 0.25, 0.11}) {
        CompositeLayer layer;
        layer.pixels = full;
        layer.rect = QRectF(0, 0, 1600, 1200);
        cache.preparePreview(7, layer, scale);
        if (scale < 0.5)
            EXPECT_FALSE(layer.preview.isNull()) << scale;
        const QRect canvas(0, 0, 1600, 1200);
        const QImage ours = renderRect(std::span(&layer, 1), canvas, scale);
        ASSERT_FALSE(ours.isNull());
        cv::Mat expected;
        cv::resize(fullMat, expected, cv::Size(ours.width(), ours.height()), 0, 0, cv::INTER_AREA);
        const auto [mean, worst] = difference(ours, expected);
        EXPECT_LT(mean, 1.5) << scale;
        EXPECT_LE(worst, 12) << scale;
    }
    // One level made per halving asked for: 0.11 needs 1/8.
    EXPECT_EQ(cache.builtLevels(7), 3);
}

TEST(LayerPreviewCache, ChangedPixelsGiveAFreshLevel) {
    Bitmap pixels(256, 256, PixelFormat::Rgb24);
    pixels.fill(QColor(10, 20, 30));
    LayerPreviewCache cache;
    const Bitmap before = cache.level(1, pixels, 2);
    ASSERT_EQ(before.size(), QSize(64, 64));
    EXPECT_EQ(before.constRow(10)[0], 10);

    // An edit in place (the cache's shared copy makes the layer detach) and a replaced bitmap.
    pixels.fill(QColor(200, 100, 50));
    const Bitmap edited = cache.level(1, pixels, 2);
    EXPECT_EQ(edited.constRow(10)[0], 200);
    EXPECT_EQ(before.constRow(10)[0], 10); // an earlier level handed out stays as it was
    EXPECT_TRUE(cache.level(1, pixels, 2).sharesWith(edited)); // unchanged: made once

    Bitmap replaced(100, 60, PixelFormat::Rgb24);
    replaced.fill(QColor(0, 255, 0));
    EXPECT_EQ(cache.level(1, replaced, 1).size(), QSize(50, 30));

    // Removed layers and changed pixels free their levels.
    cache.level(2, pixels, 1);
    const std::pair<LayerPreviewCache::Key, Bitmap> current[] = {{2, pixels}};
    cache.retainOnly(current);
    EXPECT_EQ(cache.builtLevels(1), 0);
    EXPECT_EQ(cache.builtLevels(2), 1);
    Bitmap changed = pixels;
    changed.fill(Qt::black);
    const std::pair<LayerPreviewCache::Key, Bitmap> now[] = {{2, changed}};
    cache.retainOnly(now);
    EXPECT_EQ(cache.builtLevels(2), 0);
    EXPECT_EQ(cache.byteCount(), 0u);
}

TEST(LayerPreviewCache, LevelsKeepAlphaAndBecomeReadableColour) {
    // A palette picture: half red, half blue, left half transparent.
    Bitmap indexed(64, 32, PixelFormat::Palette8);
    QVector<QRgb> palette(256, qRgb(0, 0, 0));
    palette[1] = qRgb(255, 0, 0);
    palette[2] = qRgb(0, 0, 255);
    indexed.setPalette(palette);
    indexed.ensureAlpha(255);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            indexed.row(y)[x] = x < 32 ? 1 : 2;
            indexed.alphaView().row(y)[x] = x < 16 ? 0 : 255;
        }
    }
    LayerPreviewCache cache;
    const Bitmap half = cache.level(3, indexed, 1);
    ASSERT_EQ(half.format(), PixelFormat::Rgb24);
    ASSERT_TRUE(half.hasAlpha());
    EXPECT_EQ(half.constRow(4)[3 * 12 + 0], 255); // red, opaque
    EXPECT_EQ(half.alphaView().row(4)[12], 255);
    EXPECT_EQ(half.alphaView().row(4)[2], 0);
    EXPECT_EQ(half.constRow(4)[3 * 20 + 2], 255); // blue
}

TEST(LayerPreviewCache, ReportedEditsRemakeOnlyTheirPartAndNeverCopyTheLayer) {
    // 256 × 192 halves evenly down to 32 × 24; 258 × 194 gives an odd level (129 × 97) after one
    // step.
    for (const QSize size : {QSize(256, 192), QSize(258, 194)}) {
        SCOPED_TRACE(size.width());
        Bitmap pixels = photoLike(size.width(), size.height());
        pixels.ensureAlpha(255);
        LayerPreviewCache cache;
        ASSERT_FALSE(cache.level(7, pixels, 3).isNull());
        const std::uint8_t* storage = pixels.constRow(0);

        // An edit of one channel and the alpha in a rectangle at odd coordinates.
        const QRect edit(13, 7, 10, 9);
        for (int y = edit.top(); y <= edit.bottom(); ++y)
            for (int x = edit.left(); x <= edit.right(); ++x) {
                pixels.row(y)[3 * x + 1] = std::uint8_t(37 + x * 3);
                pixels.alphaView().row(y)[x] = 64;
            }
        EXPECT_EQ(pixels.constRow(0), storage) << "the cache made the layer copy its pixels";
        ASSERT_TRUE(cache.updateRegion(7, pixels, edit));

        LayerPreviewCache fresh;
        const int levels = size.width() % 4 == 0 ? 3 : 1; // below an odd level nothing is kept
        EXPECT_EQ(cache.builtLevels(7), levels);
        for (int l = 1; l <= levels; ++l) {
            const Bitmap kept = cache.level(7, pixels, l);
            EXPECT_TRUE(kept == fresh.level(7, pixels, l)) << "level " << l;
        }
        EXPECT_EQ(cache.level(7, pixels, 3).size(), LayerPreviewCache::levelSize(size, 3));
    }
}
