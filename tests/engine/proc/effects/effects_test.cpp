// The effect catalogue: its table (sliders, categories, names), the preview scale rule, the exact
// effects (threshold, tile, reflection, Simple Sketch), the four overlay modes with their turning,
// colour ranges and placement, log lines and the errors of a missing or damaged picture.
#include "engine/proc/effects/effect_catalogue.h"
#include "engine/proc/effects/effects.h"
#include "engine/proc/filters/blur.h"
#include "engine/proc/filters/filter_fixtures.h"
#include "engine/proc/params/op_registry.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace kestrova;
using kestrova::test::filterFixture;

namespace {

using Rgb = std::array<int, 3>;

// A picture from rows of RGB triples (Rgb24), or Rgb48 with every sample × 257.
Bitmap picture(const std::vector<std::vector<Rgb>>& rows, PixelFormat format = PixelFormat::Rgb24) {
    const int h = int(rows.size()), w = int(rows[0].size());
    Bitmap b(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = rows[std::size_t(y)][std::size_t(x)][std::size_t(c)];
                if (format == PixelFormat::Rgb48)
                    reinterpret_cast<std::uint16_t*>(b.row(y))[x * 3 + c] = std::uint16_t(v * 257);
                else
                    b.row(y)[x * 3 + c] = std::uint8_t(v);
            }
    return b;
}

Bitmap solid(int w, int h, Rgb colour) {
    return picture(std::vector<std::vector<Rgb>>(std::size_t(h), std::vector<Rgb>(std::size_t(w), colour)));
}

Bitmap withAlpha(Bitmap b, const std::vector<std::vector<int>>& alpha) {
    b.ensureAlpha();
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            b.alphaView().row(y)[x] = std::uint8_t(alpha[std::size_t(y)][std::size_t(x)]);
    return b;
}

// Sample c of pixel (x, y) in 8-bit levels (Rgb48 read at 16 bits).
int at(const Bitmap& b, int x, int y, int c) {
    if (b.format() == PixelFormat::Rgb48)
        return reinterpret_cast<const std::uint16_t*>(b.constRow(y))[x * 3 + c];
    return b.constRow(y)[x * 3 + c];
}
Rgb rgbAt(const Bitmap& b, int x, int y) {
    return {at(b, x, y, 0), at(b, x, y, 1), at(b, x, y, 2)};
}

// Runs an overlay effect with the picture handed over by the loader.
Bitmap overlay(const Bitmap& image, int method, int value1, const Bitmap& pic, int* loadedNumber = nullptr) {
    EffectContext ctx;
    ctx.loadOverlay = [&](int n) {
        if (loadedNumber)
            *loadedNumber = n;
        return pic;
    };
    return applyEffect(image, EffectParams{method, value1, 0, 0, {}}, ctx);
}

// Merge at p per cent, rounded: (img · (100 − p) + pic · p + 50) / 100.
int merged(int img, int pic, int p) {
    return (img * (100 - p) + pic * p + 50) / 100;
}
// Picture over image with coverage a: (pic · a + img · (255 − a) + 127) / 255.
int over(int img, int pic, int a) {
    return (pic * a + img * (255 - a) + 127) / 255;
}

} // namespace

TEST(EffectCatalogue, SlidersCategoriesAndNames) {
    const EffectSlider blur = effectSlider(10, 0);
    EXPECT_STREQ(blur.label, "Radius");
    EXPECT_EQ(blur.defaultValue, 4);
    EXPECT_EQ(blur.min, 1);
    EXPECT_EQ(blur.max, 30);
    EXPECT_FALSE(effectSlider(10, 1).used());
    EXPECT_FALSE(effectSlider(10, 2).used());
    EXPECT_EQ(effectInfo(10)->colourLabel, nullptr);

    EXPECT_STREQ(effectSlider(20, 0).label, "Horizontal");
    EXPECT_STREQ(effectSlider(20, 1).label, "Vertical");
    EXPECT_EQ(effectSlider(20, 0).defaultValue, 3);
    EXPECT_EQ(effectSlider(20, 1).defaultValue, 3);
    EXPECT_FALSE(effectSlider(20, 2).used());

    // Colours, overlay sliders and the one range that differs among its siblings.
    EXPECT_EQ(effectInfo(7)->defaultColour, 0xffff0000u);
    EXPECT_EQ(effectInfo(9)->defaultColour, 0xffffff00u);
    EXPECT_EQ(effectSlider(19, 0).max, 30);
    EXPECT_EQ(effectSlider(18, 0).max, 5);
    EXPECT_EQ(effectSlider(31, 0).defaultValue, 50);
    EXPECT_EQ(effectSlider(32, 0).defaultValue, 30);
    EXPECT_EQ(effectSlider(34, 0).defaultValue, 255);
    EXPECT_EQ(effectSlider(34, 0).min, 0);
    EXPECT_FALSE(effectSlider(33, 0).used());
    EXPECT_FALSE(effectSlider(80, 0).used());

    // Warp's offsets follow the full image (whole-number quarters), the default kept inside.
    EXPECT_EQ(effectSlider(28, 0, 403, 203).min, -100);
    EXPECT_EQ(effectSlider(28, 1, 403, 203).max, 50);
    EXPECT_EQ(effectSlider(28, 0, 403, 203).defaultValue, 50);
    EXPECT_EQ(effectSlider(28, 0, 100, 80).defaultValue, 25);

    std::vector<int> frames;
    for (int n = 74; n <= 107; ++n)
        frames.push_back(n);
    EXPECT_EQ(effectsOfCategory(7), frames);
    EXPECT_EQ(effectsOfCategory(3), (std::vector<int>{0, 1, 3, 4, 5, 6, 12}));
    EXPECT_EQ(effectsOfCategory(1), (std::vector<int>{20, 26, 28, 29, 30}));
    EXPECT_EQ(effectsOfCategory(0).size(), 130u);
    EXPECT_EQ(effectCategoryName(7), "Frame");
    EXPECT_EQ(effectCategoryName(4), "Pixelization/Mosaic");
    for (int n : {2, 7, 8, 9, 10, 11, 13, 27})
        EXPECT_EQ(effectInfo(n)->category, 0) << n;

    EXPECT_EQ(effectName(0), "Black and White (1)");
    EXPECT_EQ(effectName(80), "Frame: Film");
    EXPECT_EQ(effectName(129), "New Year (3)");
    EXPECT_EQ(effectName(130), "Invalid Operation");
    EXPECT_EQ(effectName(-1), "Invalid Operation");
    EXPECT_TRUE(applyEffect(solid(4, 4, {1, 2, 3}), EffectParams{130, 0, 0, 0, {}}, {}).isNull());

    // A cancelled run gives no result, whatever the effect.
    OperationHooks cancelled;
    cancelled.cancelled = [] { return true; };
    for (int n : {1, 10, 20, 26, 29, 31})
        EXPECT_TRUE(applyEffect(solid(4, 4, {1, 2, 3}), EffectParams{n, 5, 5, 5, {}}, {}, cancelled).isNull())
            << n;
}

TEST(EffectCatalogue, LogLines) {
    EffectContext ctx;
    ctx.fullWidth = 400;
    ctx.fullHeight = 301;
    const struct {
        EffectParams p;
        const char* line;
    } cases[] = {
        {{10, 4, 0, 0, {}}, "Blur - Radius: 4"},
        {{10, 99, 0, 0, {}}, "Blur - Radius: 30"}, // clamped to the slider
        {{3, 4, 5, 1, {}}, "PencilSketch - Color 4,0.50,0.10"},
        {{4, 6, 20, 35, {}}, "PencilSketch - Gray 6,2.00,3.50"},
        {{22, 2, 0, 0, {}}, "Pixelize - 2%"},
        {{8, 5, 4, 0, {}}, "AddSoftShadow - Radius: 5, Offset: 4"},
        {{20, 3, 2, 0, {}}, "MakeTile - 3 x 2"},
        {{23, 40, 10, 0, {}}, "Distortion - 0.04"},
        {{24, 5, -10, 0, {}}, "Perspective - Vert: 2.5, Horiz: -5"},
        {{28, 50, -20, 30, {}}, "Warp from 200,150 to 250,130 (Brush: 30)"},
        {{28, 500, 0, 30, {}}, "Warp from 200,150 to 300,150 (Brush: 30)"}, // X limited to W / 4
        {{2, 0, 0, 0, {}}, "EdgeDetect_Sobel (and Negative)"},
        {{31, 50, 0, 0, {}}, "Merge - Old Paper, Intensity: 50"},
        {{80, 0, 0, 0, {}}, "Frame - Frame: Film"},
        {{131, 0, 0, 0, {}}, "Invalid Operation"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(effectLogLine(c.p, ctx), QString::fromUtf8(c.line)) << c.line;
}

TEST(EffectCatalogue, BlurPreviewScaleMatchesFullSize) {
    // A blur of radius 4 on a preview four times smaller is a blur of 16 on the image.
    for (const Bitmap& image : {filterFixture(64, 40, PixelFormat::Rgb24),
                                filterFixture(64, 40, PixelFormat::Rgb48, /*alpha*/ true)}) {
        EffectContext quarter;
        quarter.scale = 4;
        const Bitmap viaScale = applyEffect(image, EffectParams{10, 4, 0, 0, {}}, quarter);
        const Bitmap direct = gaussianBlur(image, GaussianBlurParams{16});
        const Bitmap atOne = applyEffect(image, EffectParams{10, 16, 0, 0, {}}, {});
        ASSERT_FALSE(viaScale.isNull());
        EXPECT_TRUE(viaScale == direct);
        EXPECT_TRUE(atOne == direct);
        EXPECT_FALSE(applyEffect(image, EffectParams{10, 4, 0, 0, {}}, {}) == direct);
    }
}

TEST(EffectCatalogue, FixedThresholdAt128) {
    // Grey 128 is not above the threshold (black); 129 is (white). Pure green has luma 150, pure
    // red 76, (130, 130, 127) 129.7.
    const std::vector<std::vector<Rgb>> rows = {{{128, 128, 128}, {129, 129, 129}, {0, 255, 0}},
                                                {{255, 0, 0}, {130, 130, 127}, {0, 0, 0}}};
    const int expected[2][3] = {{0, 255, 255}, {0, 255, 0}};
    for (PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Rgb48}) {
        const Bitmap image = withAlpha(picture(rows, format), {{64, 255, 0}, {10, 20, 30}});
        const Bitmap out = applyEffect(image, EffectParams{1, 128, 0, 0, {}}, {});
        ASSERT_EQ(out.format(), format);
        const int top = format == PixelFormat::Rgb48 ? 65535 : 255;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(rgbAt(out, x, y), (Rgb{expected[y][x] * top / 255, expected[y][x] * top / 255,
                                                 expected[y][x] * top / 255}))
                    << x << "," << y;
        EXPECT_TRUE(test::sameAlpha(out, image));
    }
}

TEST(EffectCatalogue, TileThreeByThree) {
    // A 9 × 6 picture of six 3 × 3 blocks, tiled 3 × 3: every 3 × 2 cell shows the picture shrunk
    // to one pixel per block, alpha likewise.
    const Rgb blocks[2][3] = {{{200, 10, 30}, {20, 220, 40}, {5, 6, 250}},
                              {{90, 91, 92}, {255, 128, 0}, {1, 77, 33}}};
    const int blockAlpha[2][3] = {{64, 255, 0}, {128, 200, 17}};
    std::vector<std::vector<Rgb>> rows(6, std::vector<Rgb>(9));
    std::vector<std::vector<int>> alpha(6, std::vector<int>(9));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            rows[std::size_t(y)][std::size_t(x)] = blocks[y / 3][x / 3];
            alpha[std::size_t(y)][std::size_t(x)] = blockAlpha[y / 3][x / 3];
        }
    const Bitmap out = applyEffect(withAlpha(picture(rows), alpha), EffectParams{20, 3, 3, 0, {}}, {});
    ASSERT_EQ(out.size(), QSize(9, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(rgbAt(out, x, y), blocks[y % 2][x % 3]) << x << "," << y;
            EXPECT_EQ(out.alphaView().row(y)[x], blockAlpha[y % 2][x % 3]) << x << "," << y;
        }
}

TEST(EffectCatalogue, ReflectionAlphaRamp) {
    // Four rows mirrored below, alpha 200, 133, 67, 0 (times the row's own alpha).
    const Bitmap image = withAlpha(picture({{{10, 20, 30}, {40, 50, 60}},
                                            {{11, 21, 31}, {41, 51, 61}},
                                            {{12, 22, 32}, {42, 52, 62}},
                                            {{13, 23, 33}, {43, 53, 63}}}),
                                   {{255, 255}, {255, 255}, {255, 255}, {64, 255}});
    const Bitmap out = applyEffect(image, EffectParams{26, 0, 0, 0, {}}, {});
    ASSERT_EQ(out.size(), QSize(2, 8));
    ASSERT_TRUE(out.hasAlpha());
    const int ramp[4] = {200, 133, 67, 0};
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(rgbAt(out, 1, y), rgbAt(image, 1, y));
        EXPECT_EQ(rgbAt(out, 0, 4 + y), rgbAt(image, 0, 3 - y));
        EXPECT_EQ(out.alphaView().row(4 + y)[1], ramp[y]) << y;
    }
    EXPECT_EQ(out.alphaView().row(3)[0], 64);
    EXPECT_EQ(out.alphaView().row(4)[0], (64 * 200 + 127) / 255); // 50
}

TEST(EffectCatalogue, SimpleSketchDrawsOnceAndSetsTheFlag) {
    // Dark left half, light right half: flat areas become white, the edge black (Sobel of a
    // 200-level step is 800, clamped), and the flag tells that the sketch ran.
    std::vector<std::vector<Rgb>> rows(5, std::vector<Rgb>(6));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            rows[std::size_t(y)][std::size_t(x)] = x < 3 ? Rgb{0, 10, 0} : Rgb{200, 210, 200};
    const Bitmap out = applyEffect(picture(rows), EffectParams{2, 0, 0, 0, {}}, {});
    EXPECT_TRUE(simpleSketchFlag());
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(rgbAt(out, 0, y), (Rgb{255, 255, 255}));
        EXPECT_EQ(rgbAt(out, 2, y), (Rgb{0, 0, 0}));
        EXPECT_EQ(rgbAt(out, 3, y), (Rgb{0, 0, 0}));
        EXPECT_EQ(rgbAt(out, 5, y), (Rgb{255, 255, 255}));
    }
    applyEffect(picture(rows), EffectParams{10, 2, 0, 0, {}}, {});
    EXPECT_FALSE(simpleSketchFlag());
}

TEST(EffectCatalogue, SoftShadowEnlargesTheCanvas) {
    const Bitmap image = filterFixture(10, 8, PixelFormat::Rgb24);
    const Bitmap out = applyEffect(image, EffectParams{8, 5, 4, 0, QColor(0, 0, 0)}, {});
    // Radius 5 on every side, offset 4 more to the right and bottom.
    ASSERT_EQ(out.size(), QSize(10 + 5 + 9, 8 + 5 + 9));
    ASSERT_TRUE(out.hasAlpha());
    EXPECT_EQ(rgbAt(out, 5 + 3, 5 + 2), rgbAt(image, 3, 2));
    EXPECT_EQ(out.alphaView().row(7)[8], 255);
    EXPECT_EQ(out.alphaView().row(0)[0], 0);
    EXPECT_GT(out.alphaView().row(8 + 5 + 2)[10 + 5 + 2], 0); // shadow below-right of the picture
    const Bitmap glow = applyEffect(image, EffectParams{9, 3, 0, 0, {}}, {});
    EXPECT_EQ(glow.size(), QSize(16, 14));
}

TEST(EffectCatalogue, EveryOperationEffectRunsOnEveryFormat) {
    // Effects 0..30 at their defaults and at scale 2, on 8-bit colour, grey, padded colour and
    // 16-bit with alpha: a result of the documented size and the source's format.
    const Bitmap sources[] = {
        filterFixture(33, 22, PixelFormat::Rgb24), filterFixture(33, 22, PixelFormat::Gray8),
        filterFixture(33, 22, PixelFormat::Rgb32, true), filterFixture(33, 22, PixelFormat::Rgb48, true)};
    for (const Bitmap& src : sources)
        for (int n = 0; n <= 30; ++n) {
            EffectParams p{n,
                           effectSlider(n, 0, 66, 44).defaultValue,
                           effectSlider(n, 1, 66, 44).defaultValue,
                           effectSlider(n, 2, 66, 44).defaultValue,
                           {}};
            EffectContext ctx;
            ctx.scale = 2;
            ctx.fullWidth = 66;
            ctx.fullHeight = 44;
            const Bitmap out = applyEffect(src, p, ctx);
            ASSERT_FALSE(out.isNull()) << n << " format " << int(src.format());
            EXPECT_EQ(out.format(), src.format()) << n;
            QSize size = src.size();
            if (n == 8)
                size += QSize(2 * 10 + 8, 2 * 10 + 8);
            else if (n == 9)
                size += QSize(20, 20);
            else if (n == 26)
                size.setHeight(2 * size.height());
            EXPECT_EQ(out.size(), size) << n;
            EXPECT_EQ(out.hasAlpha(), src.hasAlpha() || n == 8 || n == 9 || n == 26) << n;
        }
}

TEST(EffectCatalogue, MergeTurnsThePictureToTheImageOrientation) {
    // A landscape 3 × 2 picture on a portrait 2 × 3 image is turned clockwise first: its top-left
    // pixel lands top-right. On a landscape image it is merged as it is.
    const Bitmap pic =
        picture({{{20, 40, 60}, {100, 0, 7}, {250, 251, 252}}, {{1, 2, 3}, {90, 80, 70}, {0, 255, 128}}});
    const std::vector<std::vector<Rgb>> portraitRows = {
        {{101, 33, 200}, {5, 6, 7}}, {{250, 0, 1}, {64, 64, 64}}, {{17, 180, 99}, {255, 255, 255}}};
    // Turned clockwise: T(x, y) = P(y, 1 − x).
    auto turned = [&](int x, int y) { return rgbAt(pic, y, 1 - x); };
    for (PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Rgb48}) {
        const Bitmap image = withAlpha(picture(portraitRows, format), {{64, 255}, {0, 9}, {255, 255}});
        int loaded = 0;
        const Bitmap out = overlay(image, 31, 50, pic, &loaded);
        EXPECT_EQ(loaded, 1);
        ASSERT_EQ(out.size(), QSize(2, 3));
        ASSERT_EQ(out.format(), format);
        const int k = format == PixelFormat::Rgb48 ? 257 : 1;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(at(out, x, y, c),
                              merged(at(image, x, y, c), turned(x, y)[std::size_t(c)] * k, 50))
                        << x << "," << y << "," << c;
        EXPECT_TRUE(test::sameAlpha(out, image));
    }
    // Spot check by hand: image (101, 33, 200) with P(0, 1) = (1, 2, 3) at 50 % → (51, 18, 102).
    EXPECT_EQ(rgbAt(overlay(picture(portraitRows), 31, 50, pic), 0, 0), (Rgb{51, 18, 102}));

    const Bitmap landscapeImage =
        picture({{{9, 9, 9}, {50, 60, 70}, {200, 100, 0}}, {{0, 0, 0}, {255, 255, 255}, {3, 4, 5}}});
    const Bitmap flat = overlay(landscapeImage, 32, 30, pic);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(at(flat, x, y, c), merged(at(landscapeImage, x, y, c), at(pic, x, y, c), 30));
    // Effect 47 never turns: the landscape picture is stretched onto the portrait image.
    const Bitmap rose = overlay(picture(portraitRows), 47, 100, solid(3, 2, {7, 8, 9}));
    EXPECT_EQ(rgbAt(rose, 1, 2), (Rgb{7, 8, 9}));
}

TEST(EffectCatalogue, FramesAndTextures) {
    const Bitmap image =
        picture({{{100, 100, 100}, {10, 200, 30}, {255, 0, 128}}, {{0, 0, 0}, {60, 70, 80}, {9, 9, 9}}});
    // Frame: Film inverts its picture and takes the inverted red as alpha: red 0 → alpha 255,
    // red 255 → alpha 0, red 191 → alpha 64.
    const Bitmap film = withAlpha(
        picture({{{0, 50, 100}, {255, 0, 0}, {191, 10, 250}}, {{191, 191, 191}, {0, 0, 0}, {255, 255, 255}}}),
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}); // its own alpha is ignored
    const Bitmap out = overlay(image, 80, 0, film);
    const Rgb expected[2][3] = {
        {{255, 205, 155}, {10, 200, 30}, {over(255, 64, 64), over(0, 245, 64), over(128, 5, 64)}},
        {{over(0, 64, 64), over(0, 64, 64), over(0, 64, 64)}, {255, 255, 255}, {9, 9, 9}}};
    EXPECT_EQ(expected[0][2], (Rgb{207, 61, 97}));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(rgbAt(out, x, y), expected[y][x]) << x << "," << y;

    // A frame keeping its own transparency (82): not inverted, alpha as given.
    const Bitmap leafs = withAlpha(solid(3, 2, {40, 80, 120}), {{255, 0, 64}, {0, 0, 0}});
    const Bitmap framed = overlay(image, 82, 0, leafs);
    EXPECT_EQ(rgbAt(framed, 0, 0), (Rgb{40, 80, 120}));
    EXPECT_EQ(rgbAt(framed, 1, 0), (Rgb{10, 200, 30}));
    EXPECT_EQ(rgbAt(framed, 2, 0), (Rgb{over(255, 40, 64), over(0, 80, 64), over(128, 120, 64)}));

    // A texture (34) at intensity 200: alpha becomes max(0, a − 55); turned for a portrait image.
    const Bitmap texture =
        withAlpha(picture({{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}}),
                  {{255, 40, 119}, {255, 255, 255}});
    const Bitmap portrait = solid(2, 3, {200, 200, 200});
    const Bitmap textured = overlay(portrait, 34, 200, texture);
    // Turned clockwise: (0, 0) ← P(0, 1), (1, 0) ← P(0, 0), (1, 1) ← P(1, 0), (1, 2) ← P(2, 0).
    EXPECT_EQ(rgbAt(textured, 0, 0), (Rgb{over(200, 1, 200), over(200, 1, 200), over(200, 1, 200)}));
    EXPECT_EQ(rgbAt(textured, 1, 0), (Rgb{over(200, 10, 200), over(200, 20, 200), over(200, 30, 200)}));
    EXPECT_EQ(rgbAt(textured, 1, 1), (Rgb{200, 200, 200}));
    EXPECT_EQ(rgbAt(textured, 1, 2), (Rgb{over(200, 70, 64), over(200, 80, 64), over(200, 90, 64)}));
}

TEST(EffectCatalogue, TransparentColourRanges) {
    // Pixels inside the effect's range vanish, those just outside are drawn.
    const struct {
        int method;
        std::vector<std::vector<Rgb>> pic;
        bool drawn[2][2];
    } cases[] = {
        {109,
         {{{163, 189, 187}, {164, 189, 187}}, {{0, 0, 0}, {100, 190, 0}}},
         {{false, true}, {false, true}}},
        {124,
         {{{186, 186, 186}, {196, 196, 196}}, {{185, 190, 190}, {197, 197, 197}}},
         {{false, false}, {true, true}}},
        {33,
         {{{192, 192, 192}, {191, 255, 255}}, {{255, 255, 255}, {10, 20, 30}}},
         {{false, true}, {false, true}}},
        {122, {{{17, 17, 17}, {18, 0, 0}}, {{0, 0, 0}, {200, 3, 3}}}, {{false, true}, {false, true}}},
    };
    const Bitmap image = picture({{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {10, 11, 12}}});
    for (const auto& c : cases) {
        const Bitmap pic = picture(c.pic);
        const Bitmap out = overlay(image, c.method, 0, pic);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(rgbAt(out, x, y), c.drawn[y][x] ? rgbAt(pic, x, y) : rgbAt(image, x, y))
                    << c.method << " at " << x << "," << y;
    }
}

TEST(EffectCatalogue, TransparentOverlayPlacement) {
    const Rgb red{250, 10, 20}, blue{0, 0, 200};
    auto covered = [&](const Bitmap& out, const QRect& area) {
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                if (rgbAt(out, x, y) != (area.contains(x, y) ? red : blue))
                    return testing::AssertionFailure() << "pixel " << x << "," << y;
        return testing::AssertionSuccess();
    };
    // Landscape image, 110: a square picture scaled to the height, top-left (the left half).
    EXPECT_TRUE(covered(overlay(solid(8, 4, blue), 110, 0, solid(2, 2, red)), QRect(0, 0, 4, 4)));
    // Portrait image, 125: a 2 × 1 picture scaled to the width, on the bottom edge.
    EXPECT_TRUE(covered(overlay(solid(4, 8, blue), 125, 0, solid(2, 1, red)), QRect(0, 6, 4, 2)));
    // Portrait image, 119: the same at the top.
    EXPECT_TRUE(covered(overlay(solid(4, 8, blue), 119, 0, solid(2, 1, red)), QRect(0, 0, 4, 2)));
    // 110 on a portrait image and 113 anywhere: stretched over everything.
    EXPECT_TRUE(covered(overlay(solid(4, 8, blue), 110, 0, solid(2, 1, red)), QRect(0, 0, 4, 8)));
    EXPECT_TRUE(covered(overlay(solid(8, 4, blue), 113, 0, solid(2, 2, red)), QRect(0, 0, 8, 4)));

    // 108 turns a landscape picture for a portrait image; 111 never turns.
    const Bitmap halves = picture({{red, blue}}); // left red, right blue
    const Bitmap turnedOut = overlay(solid(1, 2, {0, 0, 0}), 108, 0, halves);
    EXPECT_EQ(rgbAt(turnedOut, 0, 0), red); // clockwise: the left end goes to the top
    EXPECT_EQ(rgbAt(turnedOut, 0, 1), blue);
    const Bitmap kept = overlay(solid(2, 4, {0, 0, 0}), 111, 0, halves);
    EXPECT_EQ(rgbAt(kept, 0, 3), red);
    EXPECT_EQ(rgbAt(kept, 1, 0), blue);
}

TEST(EffectCatalogue, OverlayPicturesFromTheFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A PNG under its ".dt" name is read by content.
    QImage png(3, 2, QImage::Format_RGB32);
    png.fill(QColor(20, 40, 60));
    ASSERT_TRUE(png.save(dir.filePath("1.dt"), "PNG"));
    QFile damaged(dir.filePath("5.dt"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x89PNG\r\n\x1a\n not really a picture");
    damaged.close();

    EffectContext ctx;
    ctx.overlayFolder = dir.path();
    QString error;
    ctx.error = &error;
    const Bitmap image = solid(3, 2, {100, 100, 100});
    const Bitmap out = applyEffect(image, EffectParams{31, 50, 0, 0, {}}, ctx);
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(rgbAt(out, 2, 1), (Rgb{60, 70, 80}));
    EXPECT_TRUE(error.isEmpty());

    for (int method : {35, 40}) { // "5.dt" damaged, "10.dt" missing
        error.clear();
        EXPECT_TRUE(applyEffect(image, EffectParams{method, 50, 0, 0, {}}, ctx).isNull());
        const QString file = QString::number(method - 30) + ".dt";
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(dir.filePath(file)))) << error.toStdString();
    }
}

TEST(EffectCatalogue, RegisteredOperation) {
    const OperationInfo* op = findOperation("effects");
    ASSERT_NE(op, nullptr);
    QStringList keys;
    for (const ParamInfo& p : op->params)
        keys << p.key;
    EXPECT_EQ(keys, QStringList({"method", "value1", "value2", "value3", "colour", "scale"}));
    const Bitmap image = filterFixture(20, 12, PixelFormat::Rgb24, true);
    EXPECT_TRUE(op->apply(image, "v=1;method=1;value1=90", {}) ==
                applyEffect(image, EffectParams{1, 90, 0, 0, {}}, {}));
    EXPECT_TRUE(op->apply(image, "v=1;method=7;value1=3;colour=#00ff00", {}) ==
                applyEffect(image, EffectParams{7, 3, 0, 0, QColor(0, 255, 0)}, {}));
    // The preview scale reaches the effect: a blur of 2 at scale 3 is a blur of 6.
    EffectContext three;
    three.scale = 3;
    EXPECT_TRUE(op->apply(image, "v=1;method=10;value1=2;scale=3", {}) ==
                applyEffect(image, EffectParams{10, 2, 0, 0, {}}, three));

    // Overlays come from the folder the program sets.
    QTemporaryDir dir;
    QImage png(2, 2, QImage::Format_RGB32);
    png.fill(QColor(0, 0, 0));
    ASSERT_TRUE(png.save(dir.filePath("2.dt"), "PNG"));
    setEffectOverlayFolder(dir.path());
    const Bitmap grey = solid(2, 2, {100, 100, 100});
    EXPECT_EQ(rgbAt(op->apply(grey, "v=1;method=32;value1=30", {}), 1, 1), (Rgb{70, 70, 70}));
    setEffectOverlayFolder({});
}

TEST(EffectCatalogue, OverlaysKeepFormatAndAlpha) {
    // Each overlay mode on grey, padded colour and 16-bit with alpha, with a picture of another
    // size and orientation: same size and format, the image's alpha untouched, and on grey the
    // picture's luma.
    const Bitmap pic = withAlpha(filterFixture(7, 5, PixelFormat::Rgb24),
                                 std::vector<std::vector<int>>(5, std::vector<int>(7, 255)));
    const Bitmap sources[] = {filterFixture(12, 17, PixelFormat::Gray8),
                              filterFixture(12, 17, PixelFormat::Rgb32, true),
                              filterFixture(17, 12, PixelFormat::Rgb48, true)};
    for (const Bitmap& src : sources)
        for (int method : {31, 33, 34, 80, 84, 121}) {
            const Bitmap out = overlay(src, method, effectSlider(method, 0).defaultValue, pic);
            ASSERT_FALSE(out.isNull()) << method;
            EXPECT_EQ(out.format(), src.format()) << method;
            EXPECT_EQ(out.size(), src.size()) << method;
            EXPECT_TRUE(test::sameAlpha(out, src)) << method;
        }
    // A grey image under an opaque texture shows the picture's luma.
    const Bitmap grey = filterFixture(2, 2, PixelFormat::Gray8);
    const Bitmap covered = overlay(grey, 34, 255, solid(2, 2, {200, 100, 50}));
    EXPECT_EQ(covered.constRow(1)[1], (200 * 299 + 100 * 587 + 50 * 114 + 500) / 1000); // 124
}

TEST(EffectCatalogue, DistortionCorrectionCutsTheCanvas) {
    // Scale 20 keeps the middle 80 % of each side: 26 × 18 of 33 × 22, from (3, 2).
    const Bitmap image = filterFixture(33, 22, PixelFormat::Rgb24, true);
    const Bitmap out = applyEffect(image, EffectParams{23, 0, 20, 0, {}}, {});
    ASSERT_EQ(out.size(), QSize(26, 18));
    for (int y = 0; y < 18; y += 5)
        for (int x = 0; x < 26; x += 5) {
            EXPECT_EQ(rgbAt(out, x, y), rgbAt(image, x + 3, y + 2));
            EXPECT_EQ(out.alphaView().row(y)[x], image.alphaView().row(y + 2)[x + 3]);
        }
    // Barrel correction keeps the centre and moves the rest.
    const Bitmap odd = filterFixture(33, 23, PixelFormat::Rgb24);
    const Bitmap bent = applyEffect(odd, EffectParams{23, 80, 0, 0, {}}, {});
    EXPECT_EQ(rgbAt(bent, 16, 11), rgbAt(odd, 16, 11));
    EXPECT_FALSE(bent == odd);
}
