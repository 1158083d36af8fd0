// The blend formulas against values worked out by hand from their published definitions (W3C
// Compositing and Blending Level 1; J. Gruschel's blend mode list), and the W3C compositing of
// a source with coverage over a backdrop with alpha.
#include "engine/compose/blend_op.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

using namespace kestrova;

namespace {

// y is the row of the pixel and is passed to the formula; only the stereo cases, which alternate
// by row, set it.
struct FormulaCase {
    BlendOp op;
    std::array<int, 3> backdrop;
    std::array<int, 3> source;
    std::array<int, 3> expected;
    int y = 0;
};

// Grey cases use the same value in all three channels.
constexpr std::array<int, 3> g(int v) { return {v, v, v}; }

// Expected values follow from the 0 to 1 definitions scaled to 0 to 255 and rounded, within 1
// either way. Div 100/200 is 127.5, so 128; Mul 128·128/255 is 64.25, so 64; Screen 255 −
// 127·127/255 is 191.75, so 192; Negation 255 − |255 − 200 − 100| is 210; Exclusion 255 + 128 −
// 2·255·128/255 is 127; Subtractive 200 + 100 − 255 is 45; Stamp 100 + 2·200 − 255 is 245, while
// 100 + 2·50 − 255 is below zero, so 0.
const FormulaCase kCases[] = {
    {BlendOp::Normal, g(100), g(200), g(200)},
    {BlendOp::Add, g(100), g(200), g(255)},
    {BlendOp::Add, g(10), g(20), g(30)},
    {BlendOp::Sub, g(100), g(200), g(100)},           // difference
    {BlendOp::Div, g(100), g(200), g(128)},           // 100/200 = 0.5 -> 127.5
    {BlendOp::Div, g(100), g(0), g(255)},
    {BlendOp::Div, g(0), g(0), g(0)},
    {BlendOp::Mul, g(255), g(128), g(128)},
    {BlendOp::Mul, g(128), g(128), g(64)},
    {BlendOp::Or, g(0x0F), g(0xF0), g(0xFF)},
    {BlendOp::And, g(0x3C), g(0x0F), g(0x0C)},
    {BlendOp::Xor, g(0xFF), g(0x0F), g(0xF0)},
    {BlendOp::Max, g(100), g(200), g(200)},
    {BlendOp::Min, g(100), g(200), g(100)},
    {BlendOp::Average, g(100), g(200), g(150)},
    {BlendOp::Screen, g(128), g(128), g(192)},
    {BlendOp::Negation, g(200), g(100), g(210)},
    {BlendOp::Exclusion, g(255), g(128), g(127)},
    {BlendOp::Overlay, g(64), g(200), g(100)},        // backdrop dark: 2·b·s
    {BlendOp::Overlay, g(200), g(64), g(146)},        // backdrop light: screen(2b−1, s)
    {BlendOp::HardLight, g(200), g(64), g(100)},
    {BlendOp::SoftLight, g(128), g(255), g(181)},     // b + (2s−1)(√b − b)
    {BlendOp::SoftLight, g(128), g(0), g(64)},        // b − b(1−b)
    {BlendOp::XFader, g(100), g(255), g(255)},
    {BlendOp::XFader, g(100), g(0), g(100)},
    {BlendOp::ColorEdge, g(50), g(155), g(128)},      // color dodge b/(1−s)
    {BlendOp::ColorEdge, g(0), g(255), g(0)},
    {BlendOp::ColorBurn, g(200), g(100), g(115)},     // 1 − (1−b)/s
    {BlendOp::ColorBurn, g(255), g(0), g(255)},
    {BlendOp::InverseColorDodge, g(155), g(50), g(128)},
    {BlendOp::InverseColorBurn, g(100), g(200), g(115)},
    {BlendOp::SoftDodge, g(50), g(100), g(41)},
    {BlendOp::SoftBurn, g(100), g(50), g(41)},
    {BlendOp::Reflect, g(128), g(128), g(129)},       // b²/(1−s)
    {BlendOp::Glow, g(100), g(100), g(65)},           // s²/(1−b)
    {BlendOp::Glow, g(128), g(200), g(255)},
    {BlendOp::Freeze, g(200), g(100), g(225)},        // 1 − (1−b)²/s
    {BlendOp::Eat, g(100), g(200), g(225)},           // heat: 1 − (1−s)²/b
    {BlendOp::Subtractive, g(200), g(100), g(45)},
    {BlendOp::Interpolation, g(0), g(0), g(0)},
    {BlendOp::Interpolation, g(255), g(255), g(255)},
    {BlendOp::Interpolation, g(0), g(255), g(128)},
    {BlendOp::Stamp, g(100), g(200), g(245)},
    {BlendOp::Stamp, g(100), g(50), g(0)},
    {BlendOp::Red, {10, 20, 30}, {200, 100, 50}, {200, 20, 30}},
    {BlendOp::Green, {10, 20, 30}, {200, 100, 50}, {10, 100, 30}},
    {BlendOp::Blue, {10, 20, 30}, {200, 100, 50}, {10, 20, 50}},
    {BlendOp::Hue, g(128), {255, 0, 0}, g(128)},                    // grey has no saturation
    {BlendOp::Color, g(128), {255, 0, 0}, {255, 74, 74}},            // SetLum + ClipColor
    {BlendOp::Luminosity, {255, 0, 0}, g(255), g(255)},
    {BlendOp::Saturation, {200, 100, 40}, g(100), g(123)},
    {BlendOp::StereoColor, {10, 20, 30}, {40, 50, 60}, {10, 50, 60}},
    {BlendOp::StereoBW, {255, 0, 0}, {0, 0, 255}, {76, 29, 29}},
    {BlendOp::StereoEven, g(10), g(200), g(200), 0},
    {BlendOp::StereoEven, g(10), g(200), g(10), 1},
    {BlendOp::StereoOdd, g(10), g(200), g(200), 3},
    {BlendOp::Luminosity2, {100, 100, 100}, g(150), g(150)},
};

} // namespace

// The table is indexed by the enum. Entry i must hold operation i with all three functions set,
// and the caption set must grow by one per entry, so no two captions are equal.
TEST(BlendOp, TableHasEveryOperationInListOrder) {
    const auto ops = blendOps();
    ASSERT_EQ(int(ops.size()), kBlendOpCount);
    std::set<std::string> names;
    for (int i = 0; i < kBlendOpCount; ++i) {
        EXPECT_EQ(int(ops[i].op), i);
        EXPECT_NE(ops[i].formula, nullptr);
        EXPECT_NE(ops[i].compositeRow, nullptr);
        EXPECT_NE(ops[i].compositeRowOpaque, nullptr);
        names.insert(ops[i].layerCaption);
    }
    EXPECT_EQ(int(names.size()), kBlendOpCount);
    // Index 2 is the operation named Sub in code and Difference for layers. The brush operations
    // are the first kBrushBlendOpCount entries, and the last of them is Luminosity.
    EXPECT_STREQ(ops[0].brushName, "Normal");
    EXPECT_STREQ(ops[2].layerCaption, "Difference");
    EXPECT_STREQ(ops[kBrushBlendOpCount - 1].brushName, "Luminosity");
    // Indexes out of range, below 0 or at the count, fall back to Normal; index 4 maps to Mul.
    EXPECT_EQ(blendOpFromIndex(-1), BlendOp::Normal);
    EXPECT_EQ(blendOpFromIndex(kBlendOpCount), BlendOp::Normal);
    EXPECT_EQ(blendOpFromIndex(4), BlendOp::Mul);
}

TEST(BlendOp, FormulasMatchTheirDefinitions) {
    for (const FormulaCase& c : kCases) {
        const std::uint8_t b[3] = {std::uint8_t(c.backdrop[0]), std::uint8_t(c.backdrop[1]), std::uint8_t(c.backdrop[2])};
        const std::uint8_t s[3] = {std::uint8_t(c.source[0]), std::uint8_t(c.source[1]), std::uint8_t(c.source[2])};
        std::uint8_t out[3] = {};
        // formula takes the backdrop, the source, the output and the row; each channel may differ
        // by 1 from the hand value.
        blendOpInfo(c.op).formula(b, s, out, c.y);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(out[ch], c.expected[ch], 1)
                << blendOpInfo(c.op).layerCaption << " b=" << c.backdrop[ch] << " s=" << c.source[ch] << " ch " << ch;
    }
}

TEST(BlendOp, SeparableFormulasStayInRangeAndRowsAgreeWithFormula) {
    // Every operation, on a grid of values, through the row compositor with full coverage over an
    // opaque backdrop must give exactly the formula.
    for (const BlendOpInfo& info : blendOps()) {
        // bv runs 0, 15, ..., 255 and sv 0, 17, ..., 255, giving 18 and 16 values; both end on 255
        // since 255 = 15·17. The three channels are built from different expressions.
        for (int bv = 0; bv < 256; bv += 15) {
            for (int sv = 0; sv < 256; sv += 17) {
                const std::uint8_t b[3] = {std::uint8_t(bv), std::uint8_t(255 - bv), std::uint8_t(bv / 2)};
                const std::uint8_t s[3] = {std::uint8_t(sv), std::uint8_t(sv / 3), std::uint8_t(255 - sv)};
                std::uint8_t expected[3];
                info.formula(b, s, expected, 0);
                std::uint8_t src[4] = {s[0], s[1], s[2], 255};
                std::uint8_t dst[4] = {b[0], b[1], b[2], 255};
                // One pixel at row 0 with source alpha 255 over an opaque backdrop must equal the
                // formula byte for byte and leave alpha at 255.
                info.compositeRow(src, dst, 1, 0);
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(dst[ch], expected[ch]) << info.layerCaption << " " << bv << "," << sv;
                ASSERT_EQ(dst[3], 255);
                // The opaque-backdrop row gives the same, and with partial coverage the same as
                // the general row given the coverage already scaled.
                for (int opacity : {255, 128, 0}) {
                    std::uint8_t src2[4] = {s[0], s[1], s[2], 200};
                    std::uint8_t general[4] = {b[0], b[1], b[2], 255};
                    std::uint8_t opaque[4] = {b[0], b[1], b[2], 255};
                    // The coverage scaled by the opacity and rounded gives 200 at 255, (200·128 +
                    // 127) / 255 = 100 at 128, and 0 at 0.
                    std::uint8_t scaled[4] = {s[0], s[1], s[2], std::uint8_t((200 * opacity + 127) / 255)};
                    info.compositeRow(scaled, general, 1, 0);
                    // compositeRowOpaque takes the unscaled alpha and the opacity separately and
                    // must agree with the general row within 1.
                    info.compositeRowOpaque(src2, opaque, 1, 0, opacity);
                    for (int ch = 0; ch < 4; ++ch)
                        ASSERT_NEAR(opaque[ch], general[ch], 1) << info.layerCaption << " opacity " << opacity;
                }
            }
        }
    }
}

TEST(BlendOp, CompositingFollowsTheW3CModel) {
    struct Case {
        BlendOp op;
        std::array<int, 4> src, dst, expected;
    };
    // For the half-transparent cases, α = 128/255 ≈ 0.502, so αo ≈ 0.502 + 0.502·0.498 ≈ 0.75, or
    // 192. Red is ≈ 0.502·255 / 0.75 ≈ 170 and blue ≈ 0.498·0.502·255 / 0.75 ≈ 85. For Multiply
    // over black at αb ≈ 0.502, Cs' ≈ 0.498·255 ≈ 127, and the opaque source covers fully.
    const Case cases[] = {
        // Half coverage over opaque black: halfway.
        {BlendOp::Normal, {255, 255, 255, 128}, {0, 0, 0, 255}, {128, 128, 128, 255}},
        // Nothing below: the source as it is, whatever the operation.
        {BlendOp::Mul, {200, 100, 50, 90}, {0, 0, 0, 0}, {200, 100, 50, 90}},
        {BlendOp::Sub, {200, 100, 50, 255}, {7, 7, 7, 0}, {200, 100, 50, 255}},
        // Zero coverage changes nothing.
        {BlendOp::Screen, {200, 100, 50, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // Both half transparent: αo = .5 + .5·.5, co = (αs·Cs + (1−αs)·αb·Cb) / αo.
        {BlendOp::Normal, {255, 0, 0, 128}, {0, 0, 255, 128}, {170, 0, 85, 192}},
        // Multiply over a half-transparent backdrop: Cs' = (1−αb)·Cs + αb·Cs·Cb.
        {BlendOp::Mul, {255, 255, 255, 255}, {0, 0, 0, 128}, {127, 127, 127, 255}},
    };
    for (const Case& c : cases) {
        std::uint8_t src[4], dst[4];
        for (int i = 0; i < 4; ++i) {
            src[i] = std::uint8_t(c.src[i]);
            dst[i] = std::uint8_t(c.dst[i]);
        }
        // One pixel at row 0 goes through the general row, within 1 on each channel including
        // alpha.
        blendOpInfo(c.op).compositeRow(src, dst, 1, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(dst[i], c.expected[i], 1) << blendOpInfo(c.op).layerCaption << " channel " << i;
    }
}

TEST(BlendOp, LongRowsMatchPixelByPixel) {
    // Rows long enough for the vectorized loops, with an odd tail.
    constexpr int n = 67;
    // Each operation runs once over the whole row and once pixel by pixel with a count of 1, at
    // row 3 and with opacity 190 for the opaque variant; the results must match exactly.
    for (const BlendOpInfo& info : blendOps()) {
        std::uint8_t src[n * 4], dst[n * 4], dstOpaque[n * 4];
        // Source bytes, alpha included, follow a fixed pattern that varies from pixel to pixel.
        // The backdrop's alpha is forced to 255, so the opaque variant runs over an opaque
        // backdrop.
        for (int i = 0; i < n * 4; ++i) {
            src[i] = std::uint8_t((i * 37 + 11) % 256);
            dst[i] = std::uint8_t((i * 91 + 5) % 256);
            if (i % 4 == 3)
                dst[i] = 255;
        }
        // All four buffers start from the same backdrop, so any difference comes from the row
        // length alone.
        std::memcpy(dstOpaque, dst, sizeof dst);
        std::uint8_t expected[n * 4], expectedOpaque[n * 4];
        std::memcpy(expected, dst, sizeof dst);
        std::memcpy(expectedOpaque, dst, sizeof dst);
        for (int i = 0; i < n; ++i) {
            info.compositeRow(src + 4 * i, expected + 4 * i, 1, 3);
            info.compositeRowOpaque(src + 4 * i, expectedOpaque + 4 * i, 1, 3, 190);
        }
        info.compositeRow(src, dst, n, 3);
        info.compositeRowOpaque(src, dstOpaque, n, 3, 190);
        EXPECT_EQ(0, std::memcmp(dst, expected, sizeof dst)) << info.layerCaption;
        EXPECT_EQ(0, std::memcmp(dstOpaque, expectedOpaque, sizeof dst)) << info.layerCaption;
    }
}
