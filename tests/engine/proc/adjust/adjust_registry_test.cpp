// What every colour adjustment shares: its entry in the operation table, every pixel format in
// and out (alpha unchanged), identity at the neutral settings (16-bit samples untouched), and
// cancellation.
#include "adjust_fixture.h"
#include "engine/proc/adjust/tone.h"
#include "engine/proc/params/op_registry.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::adjusttest;

namespace {

// The operation ids the first test looks up with findOperation; every one must be found and then
// run with its defaults over each picture from everyFormat, so a new adjustment is only covered
// here once its id is added.
const char* const kIds[] = {"brightnessContrastExposure",
                            "tempTintSat",
                            "hsl",
                            "rgbBalance",
                            "equalize",
                            "grayScaleBalance",
                            "colorize",
                            "autoEnhance",
                            "colorCurve",
                            "levels",
                            "replaceColor"};

// Builds the shared inputs: the 8-bit colour fixture with alpha, the same fixture widened with
// alpha, five conversions of the 8-bit picture, a 1×1 picture with alpha and a 1×7 Rgb48 picture,
// so tiny sizes are covered in both depths.
std::vector<Bitmap> everyFormat() {
    const Bitmap rgb = withAlpha(colourFixture());
    std::vector<Bitmap> out{rgb, wideFixture(colourFixture())};
    // The wide copy is made from the bare fixture and only then given alpha, replacing the
    // vector's last element.
    out.back() = withAlpha(out.back());
    for (PixelFormat f : {PixelFormat::Gray8, PixelFormat::Rgb32, PixelFormat::Palette8, PixelFormat::Cmyk32,
                          PixelFormat::Bw1})
        out.push_back(convertPixelFormat(rgb, f));
    // Pictures of one pixel and of one column.
    out.push_back(withAlpha(colourFixture(1, 1)));
    // No withAlpha here, so a 16-bit picture without an alpha plane is also among the inputs.
    out.push_back(convertPixelFormat(colourFixture(1, 7), PixelFormat::Rgb48));
    return out;
}

} // namespace

// For each id and each input, the result must be non-null with the input's format and size and,
// checked by sameAlpha, the input's alpha; ASSERT_FALSE stops at the first null.
TEST(AdjustOperations, EveryFormatInAndOutWithAlphaKept) {
    const std::vector<Bitmap> inputs = everyFormat();
    for (const char* id : kIds) {
        const OperationInfo* op = findOperation(id);
        ASSERT_NE(op, nullptr) << id;
        for (const Bitmap& in : inputs) {
            // The parameter text is the operation's own defaults and the third argument is
            // default-constructed.
            const Bitmap out = op->apply(in, op->defaults, {});
            ASSERT_FALSE(out.isNull()) << id << " format " << int(in.format());
            EXPECT_EQ(out.format(), in.format()) << id;
            EXPECT_EQ(out.size(), in.size()) << id;
            EXPECT_TRUE(sameAlpha(out, in)) << id << " format " << int(in.format());
        }
    }
}

// Each text below must give back the input exactly, for every picture from everyFormat; operations
// not listed here are not checked for identity.
TEST(AdjustOperations, NeutralSettingsChangeNothing) {
    const std::vector<Bitmap> inputs = everyFormat();
    const std::pair<const char*, const char*> neutral[] = {
        {"brightnessContrastExposure", "v=1"},
        {"tempTintSat", "v=1"},
        {"hsl", "v=1"},
        {"rgbBalance", "v=1"},
        {"colorCurve", "v=1"},
        {"levels", "v=1"},
        {"replaceColor", "v=1;tolerance=0;softness=0;source=#010203"},
        {"grayScaleBalance", "v=1;red=100;green=0;blue=0"}};
    for (const auto& [id, text] : neutral) {
        const OperationInfo* op = findOperation(id);
        ASSERT_NE(op, nullptr);
        for (const Bitmap& in : inputs) {
            // With red=100 and the other weights 0 every output channel takes the red sample, as
            // the weight matrix in color_adjust_test shows, so a colour pixel such as (200,30,40)
            // would become (200,200,200).
            if (std::string(id) == "grayScaleBalance" && in.format() != PixelFormat::Gray8 &&
                in.format() != PixelFormat::Bw1)
                continue; // red-only grey is the identity on grey pictures only
            // The text is passed instead of op->defaults, so the operation's text parsing is
            // exercised too.
            const Bitmap out = op->apply(in, text, {});
            // A palette picture may come back with its palette in another order: compare colours.
            if (in.format() == PixelFormat::Palette8)
                EXPECT_EQ(convertPixelFormat(out, PixelFormat::Rgb24),
                          convertPixelFormat(in, PixelFormat::Rgb24))
                    << id;
            else
                EXPECT_EQ(out, in) << id << " format " << int(in.format());
        }
    }
}

// The text call must equal a direct call with {100, 0, -5}: brightness 900 ends at 100, exposure
// −77 at −5, and contrast, not given, at 0.
TEST(AdjustOperations, OutOfRangeTextIsClampedAndCancelGivesNull) {
    const OperationInfo* op = findOperation("brightnessContrastExposure");
    ASSERT_NE(op, nullptr);
    const Bitmap in = colourFixture(64, 300);
    EXPECT_EQ(op->apply(in, "v=1;brightness=900;exposure=-77", {}),
              brightnessContrastExposure(in, {100, 0, -5}));

    // A cancelled hook that answers true at once must make the call return a null Bitmap.
    OperationHooks cancelAtOnce;
    cancelAtOnce.cancelled = [] { return true; };
    EXPECT_TRUE(brightnessContrastExposure(in, {10, 0, 0}, cancelAtOnce).isNull());
    std::vector<int> reported;
    // The progress hook records each reported value; a run that is not cancelled must give a
    // result and end on 100.
    OperationHooks watch;
    watch.progress = [&](int p) { reported.push_back(p); };
    EXPECT_FALSE(brightnessContrastExposure(in, {10, 0, 0}, watch).isNull());
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 100);
}
