/*
 * Applies levels with lookup tables. Each channel value goes through its own set and then through
 * the master set, both computed by levelsTone and built into tables by adjust::makeLuts. When
 * params.autoLevels is set, autoLevels replaces the input points before the tables are built. It
 * uses histograms of the native-format picture and recomputes them on every call. kLevelsFields
 * lists the 22 editable fields with their ranges.
 */
#include "engine/proc/adjust/levels.h"

#include "engine/pixels/convert.h"
#include "engine/proc/adjust/adjust_core.h"

#include <cmath>

#ifndef KTR
#define KTR(text) text
#endif

namespace kestrova {

// The channel fields reuse the master labels. The choice list of autoLevels follows the AutoLevels
// values 0, 1 and 2.
const std::array<ParamField<LevelsParams>, 22> kLevelsFields = {{
    {"inBlack", KTR("Input Black"), &LevelsParams::inBlack, 0, 255},
    {"inWhite", KTR("Input White"), &LevelsParams::inWhite, 0, 255},
    {"gamma", KTR("Gamma"), &LevelsParams::gamma, 0.1, 10, 2},
    {"outBlack", KTR("Output Black"), &LevelsParams::outBlack, 0, 255},
    {"outWhite", KTR("Output White"), &LevelsParams::outWhite, 0, 255},
    {"redInBlack", KTR("Input Black"), &LevelsParams::redInBlack, 0, 255},
    {"redInWhite", KTR("Input White"), &LevelsParams::redInWhite, 0, 255},
    {"redGamma", KTR("Gamma"), &LevelsParams::redGamma, 0.1, 10, 2},
    {"redOutBlack", KTR("Output Black"), &LevelsParams::redOutBlack, 0, 255},
    {"redOutWhite", KTR("Output White"), &LevelsParams::redOutWhite, 0, 255},
    {"greenInBlack", KTR("Input Black"), &LevelsParams::greenInBlack, 0, 255},
    {"greenInWhite", KTR("Input White"), &LevelsParams::greenInWhite, 0, 255},
    {"greenGamma", KTR("Gamma"), &LevelsParams::greenGamma, 0.1, 10, 2},
    {"greenOutBlack", KTR("Output Black"), &LevelsParams::greenOutBlack, 0, 255},
    {"greenOutWhite", KTR("Output White"), &LevelsParams::greenOutWhite, 0, 255},
    {"blueInBlack", KTR("Input Black"), &LevelsParams::blueInBlack, 0, 255},
    {"blueInWhite", KTR("Input White"), &LevelsParams::blueInWhite, 0, 255},
    {"blueGamma", KTR("Gamma"), &LevelsParams::blueGamma, 0.1, 10, 2},
    {"blueOutBlack", KTR("Output Black"), &LevelsParams::blueOutBlack, 0, 255},
    {"blueOutWhite", KTR("Output White"), &LevelsParams::blueOutWhite, 0, 255},
    {"autoLevels", KTR("Auto Levels"), &LevelsParams::autoLevels, 0, 2, 0, KTR("Off") "|" KTR("Master") "|" KTR("Each Channel")},
    {"clipPercent", KTR("Clip"), &LevelsParams::clipPercent, 0, 10, 2},
}};

namespace {

// The input points of one histogram: the lowest level above the darkest `clip` pixels and the
// highest below the brightest, in bins. False when they do not leave a range.
bool clippedRange(const std::vector<std::int64_t>& hist, std::int64_t total, double clipPercent, int& lo,
                  int& hi) {
    // clip is the pixel count that may be cut at each end. lo stops at the first bin where the
    // running count, including that bin, exceeds clip. Example: total 10000 and 0.1 % give clip
    // 10; with bins 0..2 holding 4, 4 and 5, the sums are 4, 8 and 13, so lo = 2. With clip 0,
    // empty end bins are skipped. The result is false when hi ≤ lo, for instance on a one-level
    // picture or when clipPercent is large.
    const double clip = total * clipPercent / 100.0;
    const int n = int(hist.size());
    std::int64_t sum = 0;
    lo = 0;
    while (lo < n - 1 && double(sum += hist[std::size_t(lo)]) <= clip)
        ++lo;
    sum = 0;
    hi = n - 1;
    while (hi > 0 && double(sum += hist[std::size_t(hi)]) <= clip)
        --hi;
    return hi > lo;
}

} // namespace

LevelsSet levelsSet(const LevelsParams& p, int channel) {
    switch (channel) {
    case 0:
        return {p.redInBlack, p.redInWhite, p.redGamma, p.redOutBlack, p.redOutWhite};
    case 1:
        return {p.greenInBlack, p.greenInWhite, p.greenGamma, p.greenOutBlack, p.greenOutWhite};
    case 2:
        return {p.blueInBlack, p.blueInWhite, p.blueGamma, p.blueOutBlack, p.blueOutWhite};
    default:
        return {p.inBlack, p.inWhite, p.gamma, p.outBlack, p.outWhite};
    }
}

// The points become 0..1 by dividing by 255. Example: inBlack 50, inWhite 200, gamma 1, output
// 0..255 and v = 125/255 give t = 75/150 = 0.5, so the result is 127.5/255.
double levelsTone(const LevelsSet& s, double v) {
    const double lo = s.inBlack / 255.0, hi = s.inWhite / 255.0;
    double t;
    if (hi > lo)
        t = std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
    else // no input range: a threshold at the black point
        t = v >= lo ? 1.0 : 0.0;
    // Gamma is floored at 0.01 so 1/gamma stays finite and positive.
    if (s.gamma != 1.0 && t > 0)
        t = std::pow(t, 1.0 / std::max(0.01, s.gamma));
    // Only the output points bound the result. outBlack above outWhite gives an inverted ramp.
    return (s.outBlack + t * (s.outWhite - s.outBlack)) / 255.0;
}

LevelsParams autoLevels(const Bitmap& source, const LevelsParams& p, AutoLevels mode, double clipPercent) {
    LevelsParams out = p;
    if (source.isNull() || mode == AutoLevels::Off)
        return out;
    // The histograms need a native format; any other picture is converted to Rgb24 first.
    const Bitmap native =
        adjust::isNativeFormat(source.format()) ? source : convertPixelFormat(source, PixelFormat::Rgb24);
    const adjust::Histograms hs = adjust::histograms(native, true, false);
    // Converts a bin index to an 8-bit level. 256 bins give 1; 65536 bins give 255/65535, which is
    // 1/257.
    const double scale = 255.0 / (hs.bins - 1);
    // Black rounds down and white rounds up, so a 16-bit range maps outwards. The 1e-9 keeps exact
    // multiples exact: bin 25700 should give 100, but 25700·(255/65535) can come out just under
    // 100 and floor to 99.
    const auto toLevels = [&](int lo, int hi, int& black, int& white) {
        black = int(std::floor(lo * scale + 1e-9));
        white = int(std::ceil(hi * scale - 1e-9));
    };
    int lo = 0, hi = 0;
    if (mode == AutoLevels::Together) {
        // Together: the three channel histograms are summed, so each pixel counts three times and
        // the total is tripled to match.
        std::vector<std::int64_t> joint(hs.channel[0].size());
        for (std::size_t i = 0; i < joint.size(); ++i)
            joint[i] = hs.channel[0][i] + hs.channel[1][i] + hs.channel[2][i];
        if (clippedRange(joint, 3 * hs.total, clipPercent, lo, hi))
            toLevels(lo, hi, out.inBlack, out.inWhite);
        return out;
    }
    // Pointers to the per-channel fields let one loop write each channel's pair. A channel whose
    // clipped range is empty keeps its points.
    int* points[3][2] = {{&out.redInBlack, &out.redInWhite},
                         {&out.greenInBlack, &out.greenInWhite},
                         {&out.blueInBlack, &out.blueInWhite}};
    for (int c = 0; c < 3; ++c)
        if (clippedRange(hs.channel[std::size_t(c)], hs.total, clipPercent, lo, hi))
            toLevels(lo, hi, *points[c][0], *points[c][1]);
    return out;
}

Bitmap levels(const Bitmap& source, const LevelsParams& params, const OperationHooks& hooks) {
    return adjust::onNativeFormat(source, [&](const Bitmap& native) {
        const LevelsParams p =
            params.autoLevels != 0
                ? autoLevels(native, params, AutoLevels(params.autoLevels), params.clipPercent)
                : params;
        const LevelsSet master = levelsSet(p, -1);
        const LevelsSet sets[3] = {levelsSet(p, 0), levelsSet(p, 1), levelsSet(p, 2)};
        const adjust::ChannelLuts luts =
            adjust::makeLuts(native.format() == PixelFormat::Rgb48, [&](int c, double v) {
                // The channel set's result, clamped to 0..1, is the input of the master set, so
                // the master points act on values already adjusted.
                return levelsTone(master, std::clamp(levelsTone(sets[c], v), 0.0, 1.0));
            });
        return adjust::applyLuts(native, luts, hooks);
    });
}

} // namespace kestrova
