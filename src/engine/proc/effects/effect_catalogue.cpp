// The effect table. Names and labels are wrapped in KTR so that the translation tools collect
// them; the dialog passes them through TranslateString when it shows them.
#include "engine/proc/effects/effect_catalogue.h"

#include "engine/proc/effects/effects_internal.h"

#include <algorithm>
#include <initializer_list>

// Expands to its argument unchanged. It only marks the strings for collection by the translation
// tools.
#define KTR(text) text

namespace kestrova {
namespace {

using effects::among;

// Indexed by effect number. The order must match the numbers that drawingEffect (0..22) and
// distortEffect (23..30) switch on and the number ranges tested in overlayKind and categoryOf.
const char* const kNames[kEffectCount] = {
    KTR("Black and White (1)"),
    KTR("Black and White (2)"),
    KTR("Simple Sketch"),
    KTR("Pencil Sketch (Color)"),
    KTR("Pencil Sketch (Grayscale)"),
    KTR("Graphite"),
    KTR("Graffiti"),
    KTR("Inner Shadow"),
    KTR("Soft Shadow (1)"),
    KTR("Soft Shadow (2)"),
    KTR("Blur"),
    KTR("Edge"),
    KTR("Emboss"),
    KTR("Auto-Sharp"),
    KTR("Dilate (Cross)"),
    KTR("Dilate (Ellipse)"),
    KTR("Dilate (Rect)"),
    KTR("Erode (Cross)"),
    KTR("Erode (Ellipse)"),
    KTR("Erode (Rect)"),
    KTR("Tile"),
    KTR("Mosaic"),
    KTR("Pixelize"),
    KTR("Distortion Correction"),
    KTR("Perspective Correction"),
    KTR("Vignette Removal"),
    KTR("Reflection"),
    KTR("Sharpen"),
    KTR("Warp"),
    KTR("Wave"),
    KTR("Bubble"),
    KTR("Old Paper"),
    KTR("Spilled Paint"),
    KTR("Dots"),
    KTR("Retro Paper"),
    KTR("Creased Paper"),
    KTR("Wall"),
    KTR("Leather"),
    KTR("Canvas"),
    KTR("Gradient"),
    KTR("Sun Rays"),
    KTR("Textile"),
    KTR("Butterflies (2)"),
    KTR("Butterflies (3)"),
    KTR("Colorful"),
    KTR("Clouds"),
    KTR("Flame"),
    KTR("Rose"),
    KTR("Corrugation"),
    KTR("Green Fabric"),
    KTR("Grunge (1)"),
    KTR("Grunge (2)"),
    KTR("Dirty"),
    KTR("Retro Wall"),
    KTR("Holiday (1)"),
    KTR("Snow Flakes"),
    KTR("Wood"),
    KTR("Bricks"),
    KTR("Panels"),
    KTR("Broken Glass"),
    KTR("Crack"),
    KTR("Film Grain"),
    KTR("HoneyComb"),
    KTR("Water Drops"),
    KTR("Rain"),
    KTR("Mist Fog"),
    KTR("Granite Rock"),
    KTR("Dirty Wall"),
    KTR("Vintage"),
    KTR("Brick Wall"),
    KTR("Cement Wall"),
    KTR("Wooden"),
    KTR("Scary"),
    KTR("Twisted"),
    KTR("Frame: Abstract (1)"),
    KTR("Frame: Abstract (2)"),
    KTR("Frame: Abstract (3)"),
    KTR("Frame: Abstract (4)"),
    KTR("Frame: Abstract (5)"),
    KTR("Frame: Abstract (6)"),
    KTR("Frame: Film"),
    KTR("Frame: Leafs (1)"),
    KTR("Frame: Leafs (2)"),
    KTR("Frame: Leafs (3)"),
    KTR("Frame: Flowers (1)"),
    KTR("Frame: Flowers (2)"),
    KTR("Frame: Flowers (3)"),
    KTR("Frame: Flowers (4)"),
    KTR("Frame: Romantic (1)"),
    KTR("Frame: Romantic (2)"),
    KTR("Frame: Romantic (3)"),
    KTR("Frame: Golden (1)"),
    KTR("Frame: Golden (2)"),
    KTR("Frame: Golden (3)"),
    KTR("Frame: Golden (4)"),
    KTR("Frame: Golden (5)"),
    KTR("Frame: Children (1)"),
    KTR("Frame: Children (2)"),
    KTR("Frame: Colorful (1)"),
    KTR("Frame: Colorful (2)"),
    KTR("Frame: Colorful (3)"),
    KTR("Frame: Picture (1)"),
    KTR("Frame: Picture (2)"),
    KTR("Frame: Picture (3)"),
    KTR("Frame: Abstract (7)"),
    KTR("Frame: Abstract (8)"),
    KTR("Frame: Abstract (9)"),
    KTR("Frame: Abstract (10)"),
    KTR("Sakura (1)"),
    KTR("Sakura (2)"),
    KTR("Butterflies"),
    KTR("Leafs (1)"),
    KTR("Leafs (2)"),
    KTR("Leafs (3)"),
    KTR("Child (1)"),
    KTR("Child (2)"),
    KTR("Letter"),
    KTR("Letter (2)"),
    KTR("Holiday (2)"),
    KTR("Holiday (3)"),
    KTR("Holiday (4)"),
    KTR("Wedding (1)"),
    KTR("Wedding (2)"),
    KTR("Wedding (3)"),
    KTR("Birthday (1)"),
    KTR("Birthday (2)"),
    KTR("Birthday (3)"),
    KTR("New Year (1)"),
    KTR("New Year (2)"),
    KTR("New Year (3)"),
};

// Catalogue data for one of the operations 0..30. It holds up to three sliders, an optional colour
// label with its default colour (nullptr and 0 when the operation takes no colour), and a
// printf-style log format.
struct OperationRow {
    std::array<EffectSlider, 3> sliders;
    const char* colourLabel;
    QRgb colour;
    const char* log;
};

// A default-constructed slider marks an unused slider slot.
constexpr EffectSlider none{};
// Shared by the dilate and erode rows 14..18. Row 19 writes out its own slider with a wider range.
const EffectSlider dilation{KTR("Dilation Size"), 4, 1, 5};
// Shared by both pencil sketches. Their line-thickness sliders differ, so those are written per
// row.
const EffectSlider pencilBlur{KTR("Edge Blur"), 4, 2, 20};
const EffectSlider pencilDarkening{KTR("Darkening Factor"), 1, 0, 100};

// Effects 0..30.
const OperationRow kOperations[31] = {
    {{EffectSlider{KTR("Window Size"), 4, 1, 30}, none, none},
     nullptr,
     0,
     "ConvertToBWLocalThreshold - Window Size: %d"},
    {{EffectSlider{KTR("Threshold"), 128, 0, 255}, none, none},
     nullptr,
     0,
     "ConvertToBWThreshold - Threshold: %d"},
    {{none, none, none}, nullptr, 0, "EdgeDetect_Sobel (and Negative)"},
    {{pencilBlur, EffectSlider{KTR("Line Thickness"), 5, 1, 10}, pencilDarkening},
     nullptr,
     0,
     "PencilSketch - Color %d,%.2n,%.2n"},
    {{pencilBlur, EffectSlider{KTR("Line Thickness"), 10, 1, 20}, pencilDarkening},
     nullptr,
     0,
     "PencilSketch - Gray %d,%.2n,%.2n"},
    {{EffectSlider{KTR("Window Size"), 5, 3, 19}, EffectSlider{KTR("Brightness"), 50, 0, 100},
      EffectSlider{KTR("Contrast"), 50, 0, 100}},
     nullptr,
     0,
     "MedianFilter - EdgeExtract - %d,%d,%d"},
    {{none, none, none}, nullptr, 0, "Graffiti"},
    {{EffectSlider{KTR("Radius"), 10, 1, 30}, none, none},
     KTR("Color"),
     0xffff0000,
     "AddInnerShadow - Radius: %d"},
    {{EffectSlider{KTR("Radius"), 5, 1, 30}, EffectSlider{KTR("Offset"), 4, 1, 30}, none},
     KTR("Color"),
     0xff000000,
     "AddSoftShadow - Radius: %d, Offset: %d"},
    {{EffectSlider{KTR("Radius"), 5, 1, 30}, none, none},
     KTR("Color"),
     0xffffff00,
     "AddSoftShadow - Radius: %d"},
    {{EffectSlider{KTR("Radius"), 4, 1, 30}, none, none}, nullptr, 0, "Blur - Radius: %d"},
    {{none, none, none}, nullptr, 0, "ApplyFilterPreset - Edge"},
    {{none, none, none}, nullptr, 0, "ApplyFilterPreset - Emboss"},
    {{EffectSlider{KTR("Intensity"), 68, 0, 100}, none, none}, nullptr, 0, "AutoSharp - Intensity: %d"},
    {{dilation, none, none}, nullptr, 0, "TIEVisionImage.dilate - Cross, Size: %d"},
    {{dilation, none, none}, nullptr, 0, "TIEVisionImage.dilate - Ellipse, Size: %d"},
    {{dilation, none, none}, nullptr, 0, "TIEVisionImage.dilate - Rect, Size: %d"},
    {{dilation, none, none}, nullptr, 0, "TIEVisionImage.erode - Cross, Size: %d"},
    {{dilation, none, none}, nullptr, 0, "TIEVisionImage.erode - Ellipse, Size: %d"},
    {{EffectSlider{KTR("Dilation Size"), 4, 1, 30}, none, none},
     nullptr,
     0,
     "TIEVisionImage.erode - Rect, Size: %d"},
    {{EffectSlider{KTR("Horizontal"), 3, 1, 10}, EffectSlider{KTR("Vertical"), 3, 1, 10}, none},
     nullptr,
     0,
     "MakeTile - %d x %d"},
    {{EffectSlider{KTR("Window Size"), 4, 1, 5}, none, none}, nullptr, 0, "Closing - Window: %d"},
    {{EffectSlider{KTR("Size (%)"), 2, 0, 25}, none, none}, nullptr, 0, "Pixelize - %d%%"},
    {{EffectSlider{KTR("Intensity"), 0, -100, 100}, EffectSlider{KTR("Scale"), 0, 0, 100}, none},
     nullptr,
     0,
     "Distortion - %.2n"},
    {{EffectSlider{KTR("Vetical"), 0, -100, 100}, EffectSlider{KTR("Horizontal"), 0, -100, 100},
      EffectSlider{KTR("Scale"), 0, -100, 100}},
     nullptr,
     0,
     "Perspective - Vert: %s, Horiz: %s"},
    {{EffectSlider{KTR("Intensity"), 50, 0, 100}, EffectSlider{KTR("Size"), 0, 0, 100}, none},
     nullptr,
     0,
     "Vignetting"},
    {{none, none, none}, nullptr, 0, "Reflection"},
    {{EffectSlider{KTR("Intensity"), 10, 1, 100}, EffectSlider{KTR("Neighbourhood"), 4, 1, 30}, none},
     nullptr,
     0,
     "Sharpen - Intensity: %d, Neighbourhood: %d"},
    // Warp's first two ranges are replaced by the image's (effectSlider).
    {{EffectSlider{KTR("Warp Offset X"), 50, -100000, 100000},
      EffectSlider{KTR("Warp Offset Y"), 0, -100000, 100000}, EffectSlider{KTR("Brush Size"), 50, 1, 100}},
     nullptr,
     0,
     "Warp from %d,%d to %d,%d (Brush: %d)"},
    {{EffectSlider{KTR("Amplitude"), 10, 0, 50}, EffectSlider{KTR("Wave Length"), 10, 0, 50},
      EffectSlider{KTR("Phase"), 0, 0, 359}},
     nullptr,
     0,
     "Wave - Amplitude: %d, Wave Length: %d, Phase: %d"},
    {{EffectSlider{KTR("Refraction"), 6, 1, 8}, none, none}, nullptr, 0, "Bubble - Refraction: %d"},
};

// The order of the tests decides overlapping numbers. The Merge list is checked first, so 73 is a
// Merge even though it falls in the texture range of categoryOf. 33, 72 and everything from 108 up
// are transparent overlays. 74..107 are frames. Any other number from 31 to 73 that is not listed
// is an alpha texture, for example 50.
EffectKind overlayKind(int n) {
    if (among(n, {31, 39, 42, 43, 47, 32, 36, 37, 38, 40, 48, 49, 54, 67, 68, 69, 70, 71, 73}))
        return EffectKind::Merge;
    // Must come before the n >= 74 test, or 108 and above would be taken as frames.
    if (n == 33 || n == 72 || n >= 108)
        return EffectKind::TransparentOverlay;
    if (n >= 74)
        return EffectKind::AlphaFrame;
    return EffectKind::AlphaTexture;
}

// Returns the index into the names of effectCategoryName, for example 1 for Distortion and 8 for
// Decoration. Effects matched by no test (2, 7..11, 13, 27) get 0 and so appear only under All
// Filters.
int categoryOf(int n) {
    if (among(n, {20, 26, 28, 29, 30}))
        return 1;
    if (n >= 23 && n <= 25)
        return 2;
    if (among(n, {0, 1, 3, 4, 5, 6, 12}))
        return 3;
    if (n == 21 || n == 22)
        return 4;
    if (n >= 14 && n <= 19)
        return 5;
    if (n >= 31 && n <= 73)
        return 6;
    if (n >= 74 && n <= 107)
        return 7;
    if (n >= 108)
        return 8;
    return 0;
}

// Operations 0..30 copy their row from kOperations. Every higher number gets its kind from
// overlayKind and a slider and log format chosen by that kind. Frames and transparent overlays
// keep default sliders, no colour label and colour 0.
std::array<EffectInfo, kEffectCount> buildTable() {
    std::array<EffectInfo, kEffectCount> table{};
    for (int n = 0; n < kEffectCount; ++n) {
        EffectInfo& e = table[std::size_t(n)];
        e.number = n;
        e.name = kNames[n];
        e.category = categoryOf(n);
        // kOperations has exactly 31 rows, so this test keeps the index in range.
        if (n <= 30) {
            const OperationRow& row = kOperations[n];
            e.kind = EffectKind::Operation;
            e.sliders = row.sliders;
            e.colourLabel = row.colourLabel;
            e.defaultColour = row.colour;
            e.logFormat = row.log;
            continue;
        }
        e.kind = overlayKind(n);
        switch (e.kind) {
        case EffectKind::Merge:
            // The first five Merge numbers default to intensity 50 and the other Merge numbers to
            // 30.
            e.sliders[0] = among(n, {31, 39, 42, 43, 47}) ? EffectSlider{KTR("Intensity"), 50, 1, 100}
                                                          : EffectSlider{KTR("Intensity"), 30, 1, 100};
            e.logFormat = "Merge - %s, Intensity: %d";
            break;
        case EffectKind::AlphaTexture:
            e.sliders[0] = EffectSlider{KTR("Intensity"), 255, 0, 255};
            e.logFormat = "Texture - %s, Intensity: %d";
            break;
        case EffectKind::AlphaFrame:
            e.logFormat = "Frame - %s";
            break;
        // Reached only by TransparentOverlay, since overlayKind never returns Operation.
        default:
            e.logFormat = "Overlay - %s";
            break;
        }
    }
    return table;
}

// The table is built once, on the first call, as a function-local static. C++ makes that
// initialisation happen once even when threads race to it.
const std::array<EffectInfo, kEffectCount>& table() {
    static const std::array<EffectInfo, kEffectCount> t = buildTable();
    return t;
}

} // namespace

// Returns nullptr for any number outside 0..kEffectCount − 1. Otherwise it returns a pointer into
// the static table, which stays valid for the rest of the program.
const EffectInfo* effectInfo(int number) {
    if (number < 0 || number >= kEffectCount)
        return nullptr;
    return &table()[std::size_t(number)];
}

// An out-of-range number yields the "Invalid Operation" label instead of an empty string.
QString effectName(int number) {
    const EffectInfo* e = effectInfo(number);
    return e ? QString::fromUtf8(e->name) : QStringLiteral(KTR("Invalid Operation"));
}

// Returns the catalogue slider with one exception: warp's two offset sliders get a range that
// depends on the picture. An index outside 0..2 gives a default slider.
EffectSlider effectSlider(int number, int index, int fullWidth, int fullHeight) {
    const EffectInfo* e = effectInfo(number);
    if (!e || index < 0 || index > 2)
        return {};
    EffectSlider s = e->sliders[std::size_t(index)];
    // Warp's X and Y offsets are limited to a quarter of the width and height in either direction.
    if (number == 28 && index < 2) {
        // Integer division, with negative sizes taken as 0. A width of 800 gives the range
        // −200..200. A width of 100 gives −25..25 and pulls the default of 50 down to 25. A height
        // of 0 gives 0..0.
        const int half = (index == 0 ? std::max(0, fullWidth) : std::max(0, fullHeight)) / 4;
        s.min = -half;
        s.max = half;
        // Keeps the stored default inside the narrowed range so that it is never outside the
        // slider's limits.
        s.defaultValue = std::clamp(s.defaultValue, s.min, s.max);
    }
    return s;
}

QString effectCategoryName(int category) {
    // Index 0 is the All Filters pseudo-category, and indices 1..kEffectCategoryCount match the
    // values categoryOf returns. That is why the array has one more entry than the count.
    static const char* const names[kEffectCategoryCount + 1] = {
        KTR("All Filters"),         KTR("Distortion"),       KTR("Lens Corrections"), KTR("Drawing"),
        KTR("Pixelization/Mosaic"), KTR("Dilation/Erosion"), KTR("Texture"),          KTR("Frame"),
        KTR("Decoration")};
    // Negative or too-large indices give an empty string.
    if (category < 0 || category > kEffectCategoryCount)
        return {};
    return QString::fromUtf8(names[category]);
}

// Category 0 lists every effect number in ascending order. Any other category lists the effects
// whose category equals it, so an unknown category gives an empty list.
std::vector<int> effectsOfCategory(int category) {
    std::vector<int> out;
    for (int n = 0; n < kEffectCount; ++n)
        if (category == 0 || table()[std::size_t(n)].category == category)
            out.push_back(n);
    return out;
}

} // namespace kestrova
