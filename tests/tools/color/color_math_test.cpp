// The selector's field rules: the hex field, hue / saturation / value on the fields' integer
// scales, and the palette sort orders.
#include "tools/color/color_math.h"
#include "tools/color/pal_file.h"

#include <gtest/gtest.h>

using namespace kestrova;

TEST(ColorFields, HexFieldAcceptsOnlyHashAndSixDigits) {
    struct Case {
        const char* text;
        std::optional<QRgb> expected;
    } cases[] = {
        {"#00ff80", qRgb(0, 255, 128)},
        {"#00FF80", qRgb(0, 255, 128)},
        {"  #A1b2C3 ", qRgb(0xa1, 0xb2, 0xc3)}, // trimmed first
        {"00FF80", std::nullopt},               // no hash
        {"#0F8", std::nullopt},                 // too short
        {"#00FF8G", std::nullopt},              // not hexadecimal
        {"#00FF800", std::nullopt},             // too long
        {"#+0FF80", std::nullopt},              // a sign is not a digit
        {"# 0FF80", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseHexColor(QString::fromLatin1(c.text)), c.expected) << c.text;
    EXPECT_EQ(hexColorText(qRgb(0x0a, 0xbc, 0x05)), "#0ABC05");
}

TEST(ColorFields, RgbToFieldsWithRounding) {
    // Hand-derived. 255,128,0: max R, delta 255, hue 60 * 128/255 = 30.12 -> 30; S = V = 1 -> 99.
    // 64,160,200: max B, delta 136, hue 60 * (4 + (64-160)/136) = 197.65 -> 198 (truncating would
    // give 197); S = 136/200 = 0.68 -> 67.32 -> 67; V = 200/255 -> 77.65 -> 78.
    // 200,40,60: max R, hue 60 * (40-60)/160 = -7.5 -> 352.5 -> 353 (halves round up).
    // 1,0,0: hue 0, S = 1 -> 99, V = 1/255 -> 0.39 -> 0.
    // 255,0,1: hue 360 - 60/255 = 359.76 -> 360, which is hue 0.
    struct Case {
        QRgb rgb;
        HsvFields fields;
    } cases[] = {
        {qRgb(255, 128, 0), {30, 99, 99}},  {qRgb(64, 160, 200), {198, 67, 78}},
        {qRgb(200, 40, 60), {353, 79, 78}}, {qRgb(1, 0, 0), {0, 99, 0}},
        {qRgb(255, 0, 1), {0, 99, 99}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hsvFields(rgbToHsv(c.rgb)), c.fields)
            << qRed(c.rgb) << "," << qGreen(c.rgb) << "," << qBlue(c.rgb);
    // 200,40,60: S = 160/200 = 0.8 -> 79.2 -> 79; V = 200/255 -> 77.65 -> 78 (checked above).
}

TEST(ColorFields, GreyKeepsTheHueItIsGiven) {
    const Hsv grey = rgbToHsv(qRgb(90, 90, 90), 212.5);
    EXPECT_DOUBLE_EQ(grey.h, 212.5);
    EXPECT_DOUBLE_EQ(grey.s, 0);
    EXPECT_EQ(hsvToRgb(grey), qRgb(90, 90, 90));
}

TEST(ColorFields, HsvRoundTripsEveryChannelStep) {
    for (int r = 0; r < 256; r += 17)
        for (int g = 3; g < 256; g += 23)
            for (int b = 250; b >= 0; b -= 31)
                EXPECT_EQ(hsvToRgb(rgbToHsv(qRgb(r, g, b))), qRgb(r, g, b)) << r << "," << g << "," << b;
    // Fields back to the box: S and V fields divide by 99.
    EXPECT_EQ(hsvToRgb({120, saturationFromField(99), valueFromField(99)}), qRgb(0, 255, 0));
    // 240 degrees, S 50/99, V 33/99: blue = 85, red = green = 85 * (1 - 50/99) = 42.07 -> 42.
    EXPECT_EQ(hsvToRgb({240, saturationFromField(50), valueFromField(33)}), qRgb(42, 42, 85));
}

TEST(PaletteSortOrder, SortsByHslKeysStably) {
    // Stored: orange-ish, light blue, dark green, grey, pure red.
    const QList<QRgb> colors = {qRgb(230, 120, 20), qRgb(150, 200, 250), qRgb(10, 80, 30),
                                qRgb(128, 128, 128), qRgb(255, 0, 0)};
    EXPECT_EQ(paletteOrder(colors, PaletteSort::None), QList<int>({0, 1, 2, 3, 4}));
    // Hue: grey has none (first), red 0, orange 29, green 137, blue 210.
    EXPECT_EQ(paletteOrder(colors, PaletteSort::Hue), QList<int>({3, 4, 0, 2, 1}));
    // Lightness (max+min)/2: green 45, grey 128, orange 125, red 127.5, blue 200.
    EXPECT_EQ(paletteOrder(colors, PaletteSort::Luminance), QList<int>({2, 0, 4, 3, 1}));
    // HSL saturation: grey 0, green 0.78, orange 0.84, blue 0.90, red 1.
    EXPECT_EQ(paletteOrder(colors, PaletteSort::Saturation), QList<int>({3, 2, 0, 1, 4}));
}
