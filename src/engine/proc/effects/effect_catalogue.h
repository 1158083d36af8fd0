#pragma once
// The catalogue of the 130 numbered effects of the "All Filters" page, as data: display name,
// category, the sliders and colour each effect shows (English labels without ":", default and
// range), how effects 31..129 use their overlay picture, and the format of each effect's log line.
// The dialog builds its controls from this table; applyEffect (effects.h) reads the same table to
// clamp parameters.
#include <QColor>
#include <QString>

#include <array>
#include <vector>

namespace kestrova {

inline constexpr int kEffectCount = 130;
inline constexpr int kEffectCategoryCount = 8;

// How an effect works. Effects 0..30 are operations of their own; 31..129 overlay the picture
// "<n − 30>.dt" in one of four ways.
enum class EffectKind { Operation, Merge, TransparentOverlay, AlphaTexture, AlphaFrame };

struct EffectSlider {
    const char* label = nullptr; // English, without ":"; null: the slider is hidden and disabled
    int defaultValue = 0;
    int min = 0;
    int max = 0;
    bool used() const { return label != nullptr; }
};

struct EffectInfo {
    int number = -1;
    const char* name = nullptr; // English display name (translate with TranslateString)
    int category = 0;           // 1..8, or 0 for none
    EffectKind kind = EffectKind::Operation;
    std::array<EffectSlider, 3> sliders{};
    const char* colourLabel = nullptr; // null: no colour button
    QRgb defaultColour = 0xff000000;
    // printf-like: %d whole number, %.2n number with two decimals, %s short number, %% a percent
    // sign; overlay effects use "%s" for their name (see effectLogLine).
    const char* logFormat = nullptr;
};

// The entry of effect `number`, or null outside 0..129.
const EffectInfo* effectInfo(int number);
// The English display name; "Invalid Operation" for any other number.
QString effectName(int number);
// Slider `index` (0..2) of an effect. Warp's (28) first two ranges depend on the full image:
// −(W / 4)..W / 4 and −(H / 4)..H / 4, with the default clamped into them.
EffectSlider effectSlider(int number, int index, int fullWidth = 0, int fullHeight = 0);

// English caption of category 1..8 (the page's tab caption); "All Filters" for 0.
QString effectCategoryName(int category);
// The effects of a category in catalogue order; category 0 gives all 130.
std::vector<int> effectsOfCategory(int category);

// The overlay picture's number of effects 31..129 (n − 30), 0 for the others.
inline int effectOverlayNumber(int number) {
    return number >= 31 && number < kEffectCount ? number - 30 : 0;
}

} // namespace kestrova
