// The text form of operation parameters.
#include "engine/proc/params/op_params.h"

#include <gtest/gtest.h>

#include <array>

using namespace kestrova;

namespace {

// The defaults below are what a field keeps when its key is missing or its value cannot be read,
// which the second half of the test relies on: the colour stays (10, 200, 30) and the curve stays
// "0,0 255,255".
struct Sample {
    int brightness = 0;
    double gamma = 1.0;
    bool keepAlpha = true;
    QColor colour = QColor(10, 200, 30);
    QString curve = "0,0 255,255";
};

// Each entry ties a text key and a label to a member pointer. The integer and double entries also
// carry bounds, -100..100 for brightness and 0.1..10 for gamma, and reading clamps to these
// bounds.
const std::array<ParamField<Sample>, 5> kFields = {{
    {"brightness", "Brightness:", &Sample::brightness, -100, 100},
    {"gamma", "Gamma:", &Sample::gamma, 0.1, 10, 2},
    {"keepAlpha", "Keep alpha", &Sample::keepAlpha},
    {"colour", "Colour:", &Sample::colour},
    {"curve", "Curve:", &Sample::curve},
}};

} // namespace

TEST(OpParams, TextFormRoundTripsClampsAndToleratesOldTexts) {
    Sample s;
    s.brightness = -40;
    s.gamma = 2.25;
    s.keepAlpha = false;
    s.colour = QColor(255, 128, 1);
    s.curve = "0,0 128,140;=% 255,255";
    // The version number is written first as "v=3". The keys follow in table order, the bool as 0
    // and the colour as lowercase #rrggbb. The curve holds ';' and '=', so only the prefix is
    // compared here, and the round trip below shows those characters come back intact.
    const QString text = paramsToText<Sample>(s, kFields, 3);
    EXPECT_TRUE(text.startsWith("v=3;brightness=-40;gamma=2.25;keepAlpha=0;colour=#ff8001;curve="));
    Sample back;
    ASSERT_TRUE(paramsFromText<Sample>(back, text, kFields));
    EXPECT_EQ(back.brightness, -40);
    EXPECT_DOUBLE_EQ(back.gamma, 2.25);
    EXPECT_FALSE(back.keepAlpha);
    EXPECT_EQ(back.colour, QColor(255, 128, 1));
    EXPECT_EQ(back.curve, s.curve);

    // Out of range, unknown keys, missing keys and junk values.
    Sample clamped;
    // Brightness 900 clamps to the upper bound 100 and gamma 0 to the lower bound 0.1. The unknown
    // key is skipped, the unreadable colour and the absent curve keep their defaults, and the call
    // still reports success.
    ASSERT_TRUE(paramsFromText<Sample>(clamped, "v=1;brightness=900;gamma=0;unknown=5;colour=nonsense", kFields));
    EXPECT_EQ(clamped.brightness, 100);
    EXPECT_DOUBLE_EQ(clamped.gamma, 0.1);
    EXPECT_EQ(clamped.colour, QColor(10, 200, 30));
    EXPECT_EQ(clamped.curve, "0,0 255,255");
    Sample untouched;
    untouched.brightness = 7;
    // A text with no "v=" entry is refused as a whole, so no field is written and brightness stays
    // 7.
    EXPECT_FALSE(paramsFromText<Sample>(untouched, "brightness=50", kFields));
    EXPECT_EQ(untouched.brightness, 7);
}
