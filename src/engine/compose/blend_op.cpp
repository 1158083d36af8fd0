#include "engine/compose/blend_op.h"
#include "engine/proc/cpu_features.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

// Formulas. b = backdrop (the layers below), s = source (the layer or brush), 8-bit, 0..255.
// References:
//  [W3C]  W3C Compositing and Blending Level 1, section 10 "Blending" (separable and
//         non-separable modes: multiply, screen, overlay, darken, lighten, color-dodge,
//         color-burn, hard-light, soft-light, difference, exclusion, hue, saturation, color,
//         luminosity).
//  [PDF]  ISO 32000-1, 11.3.5 "Blend mode" (the same set, same formulas as W3C).
//  [PT]   Jens Gruschel, "Blend Modes" (pegtop.net/delphi/articles/blendmodes): average,
//         negation, reflect, glow, freeze, heat, additive, subtractive, stamp, interpolation,
//         soft dodge, soft burn, inverse color dodge and burn. Its "a" is our b (lower layer)
//         and its "b" is our s (upper layer).
//  [DUB]  E. Dubois, "A projection method to generate anaglyph stereo images", ICASSP 2001:
//         the least-squares red/cyan matrices.
//  Own    no standard defines the operation under that name; the formula is ours, stated next to
//         it.

// Hot pixel loops: GCC's -O2 cost model vectorizes almost nothing; these kernels are written
// for the vectorizer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace kestrova {

namespace {

using u8 = std::uint8_t;

// Exact round(x / 255) for 0 <= x <= 255 * 255.
constexpr int div255(int x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}
constexpr int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// ---- separable formulas: int f(int b, int s) -> 0..255 ------------------------------------

struct FNormal { static int f(int, int s) { return s; } };                       // [W3C] normal
struct FAdd { static int f(int b, int s) { return std::min(255, b + s); } };    // [PT] additive
struct FSub { static int f(int b, int s) { return std::abs(b - s); } };         // [W3C] difference
struct FDiv {                                                                     // Own: b / s
    // Divide: the backdrop divided by the source, white where the source is black and the
    // backdrop not (the limit of b / s for s -> 0).
    static int f(int b, int s) {
        if (s == 0)
            return b == 0 ? 0 : 255;
        return std::min(255, (b * 255 + s / 2) / s);
    }
};
struct FMul { static int f(int b, int s) { return div255(b * s); } };            // [W3C] multiply
struct FOr { static int f(int b, int s) { return b | s; } };                     // bitwise
struct FAnd { static int f(int b, int s) { return b & s; } };                    // bitwise
struct FXor { static int f(int b, int s) { return b ^ s; } };                    // bitwise
struct FMax { static int f(int b, int s) { return std::max(b, s); } };          // [W3C] lighten
struct FMin { static int f(int b, int s) { return std::min(b, s); } };          // [W3C] darken
struct FAverage { static int f(int b, int s) { return (b + s + 1) >> 1; } };     // [PT] average
struct FScreen { static int f(int b, int s) { return b + s - div255(b * s); } }; // [W3C] screen
struct FNegation {                                                                // [PT] negation
    static int f(int b, int s) { return 255 - std::abs(255 - b - s); }
};
struct FExclusion {                                                               // [W3C] exclusion
    static int f(int b, int s) { return b + s - 2 * div255(b * s); }
};
struct FHardLight {                                                               // [W3C] hard-light
    static int f(int b, int s) {
        return s <= 127 ? div255(2 * s * b) : 255 - div255((255 - b) * (2 * s - 255));
    }
};
struct FOverlay { static int f(int b, int s) { return FHardLight::f(s, b); } };  // [W3C] overlay
struct FSoftLight {                                                               // [W3C] soft-light
    static int f(int bi, int si) {
        const double b = bi / 255.0, s = si / 255.0;
        double r;
        if (s <= 0.5) {
            r = b - (1 - 2 * s) * b * (1 - b);
        } else {
            const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
            r = b + (2 * s - 1) * (d - b);
        }
        return clamp255(int(std::lround(r * 255)));
    }
};
struct FXFader {
    // Own: a cross-fader driven by the source itself: the brighter the source, the more of it
    // replaces the backdrop (out = b + (s - b) * s / 255). Black leaves the backdrop as it was,
    // white replaces it.
    static int f(int b, int s) { return clamp255(b + (s - b) * s / 255); }
};
struct FColorDodge {                                                              // [W3C] color-dodge
    static int f(int b, int s) {
        if (b == 0)
            return 0;
        if (s == 255)
            return 255;
        return std::min(255, (b * 255 + (255 - s) / 2) / (255 - s));
    }
};
struct FColorBurn {                                                               // [W3C] color-burn
    static int f(int b, int s) {
        if (b == 255)
            return 255;
        if (s == 0)
            return 0;
        return 255 - std::min(255, ((255 - b) * 255 + s / 2) / s);
    }
};
struct FInverseColorDodge {                                                       // [PT] inverse color dodge
    static int f(int b, int s) {
        if (b == 255)
            return 255;
        return std::min(255, (s * 255 + (255 - b) / 2) / (255 - b));
    }
};
struct FInverseColorBurn {                                                        // [PT] inverse color burn
    static int f(int b, int s) {
        if (b == 0)
            return 0;
        return 255 - std::min(255, ((255 - s) * 255 + b / 2) / b);
    }
};
struct FSoftDodge {                                                               // [PT] soft dodge
    static int f(int b, int s) {
        if (b + s < 256) {
            if (s == 255)
                return 255;
            return std::min(255, (b * 128 + (255 - s) / 2) / (255 - s));
        }
        return std::max(0, 255 - ((255 - s) * 128 + b / 2) / b);
    }
};
struct FSoftBurn {                                                                // [PT] soft burn
    static int f(int b, int s) {
        if (b + s < 256) {
            if (b == 255)
                return 255;
            return std::min(255, (s * 128 + (255 - b) / 2) / (255 - b));
        }
        return std::max(0, 255 - ((255 - b) * 128 + s / 2) / s);
    }
};
struct FReflect {                                                                 // [PT] reflect
    static int f(int b, int s) {
        if (s == 255)
            return 255;
        return std::min(255, (b * b + (255 - s) / 2) / (255 - s));
    }
};
struct FGlow { static int f(int b, int s) { return FReflect::f(s, b); } };        // [PT] glow
struct FFreeze {                                                                  // [PT] freeze
    static int f(int b, int s) {
        if (s == 0)
            return 0;
        return std::max(0, 255 - ((255 - b) * (255 - b) + s / 2) / s);
    }
};
struct FEat { static int f(int b, int s) { return FFreeze::f(s, b); } };          // [PT] heat
struct FSubtractive { static int f(int b, int s) { return std::max(0, b + s - 255); } }; // [PT]
struct FInterpolation {                                                           // [PT] interpolation
    static int f(int b, int s) {
        static const std::array<double, 256> cosTable = [] {
            std::array<double, 256> t{};
            for (int i = 0; i < 256; ++i)
                t[i] = 0.25 * std::cos(M_PI * i / 255.0);
            return t;
        }();
        return clamp255(int(std::lround((0.5 - cosTable[b] - cosTable[s]) * 255)));
    }
};
struct FStamp { static int f(int b, int s) { return clamp255(b + 2 * s - 255); } }; // [PT] stamp

// ---- non-separable formulas on one pixel ---------------------------------------------------

template <class F> void separablePixel(const u8* b, const u8* s, u8* out, int) {
    out[0] = u8(F::f(b[0], s[0]));
    out[1] = u8(F::f(b[1], s[1]));
    out[2] = u8(F::f(b[2], s[2]));
}

// Own: take one channel from the source, the other two from the backdrop.
template <int Channel> void channelPixel(const u8* b, const u8* s, u8* out, int) {
    out[0] = b[0];
    out[1] = b[1];
    out[2] = b[2];
    out[Channel] = s[Channel];
}

// [W3C] non-separable helpers, on 0..1 reals.
struct Rgb {
    double r, g, b;
};
double lum(Rgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
Rgb clipColor(Rgb c) {
    const double l = lum(c);
    const double n = std::min({c.r, c.g, c.b});
    const double x = std::max({c.r, c.g, c.b});
    if (n < 0)
        c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
    if (x > 1)
        c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l),
             l + (c.b - l) * (1 - l) / (x - l)};
    return c;
}
Rgb setLum(Rgb c, double l) {
    const double d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}
double sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
Rgb setSat(Rgb c, double s) {
    double* ch[3] = {&c.r, &c.g, &c.b};
    std::sort(ch, ch + 3, [](double* a, double* b) { return *a < *b; });
    double& cmin = *ch[0];
    double& cmid = *ch[1];
    double& cmax = *ch[2];
    if (cmax > cmin) {
        cmid = (cmid - cmin) * s / (cmax - cmin);
        cmax = s;
    } else {
        cmid = cmax = 0;
    }
    cmin = 0;
    return c;
}
Rgb toRgb(const u8* p) { return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0}; }
void store(Rgb c, u8* out) {
    out[0] = u8(clamp255(int(std::lround(c.r * 255))));
    out[1] = u8(clamp255(int(std::lround(c.g * 255))));
    out[2] = u8(clamp255(int(std::lround(c.b * 255))));
}

void huePixel(const u8* b, const u8* s, u8* out, int) { // [W3C] hue
    const Rgb cb = toRgb(b);
    store(setLum(setSat(toRgb(s), sat(cb)), lum(cb)), out);
}
void saturationPixel(const u8* b, const u8* s, u8* out, int) { // [W3C] saturation
    const Rgb cb = toRgb(b);
    store(setLum(setSat(cb, sat(toRgb(s))), lum(cb)), out);
}
void colorPixel(const u8* b, const u8* s, u8* out, int) { // [W3C] color
    store(setLum(toRgb(s), lum(toRgb(b))), out);
}
void luminosityPixel(const u8* b, const u8* s, u8* out, int) { // [W3C] luminosity
    store(setLum(toRgb(b), lum(toRgb(s))), out);
}

// Own: "Luminosity 2" keeps the backdrop's chroma in YCbCr (ITU-R BT.601) and takes the
// source's luma; unlike the W3C luminosity it does not preserve hue under clipping, but it is
// the classic video-style luma replacement.
void luminosity2Pixel(const u8* b, const u8* s, u8* out, int) {
    const double yb = 0.299 * b[0] + 0.587 * b[1] + 0.114 * b[2];
    const double ys = 0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2];
    const double d = ys - yb;
    for (int c = 0; c < 3; ++c)
        out[c] = u8(clamp255(int(std::lround(b[c] + d))));
}

// Anaglyphs: the backdrop is the left-eye picture, the source the right-eye picture (red/cyan
// glasses, red filter over the left eye). Own for the grey and colour forms; [DUB] for Dubois.
void stereoBwPixel(const u8* b, const u8* s, u8* out, int) {
    const int yl = (299 * b[0] + 587 * b[1] + 114 * b[2] + 500) / 1000;
    const int yr = (299 * s[0] + 587 * s[1] + 114 * s[2] + 500) / 1000;
    out[0] = u8(yl);
    out[1] = u8(yr);
    out[2] = u8(yr);
}
void stereoColorPixel(const u8* b, const u8* s, u8* out, int) {
    out[0] = b[0];
    out[1] = s[1];
    out[2] = s[2];
}
void stereoDuboisPixel(const u8* b, const u8* s, u8* out, int) {
    static constexpr double L[3][3] = {
        {0.456, 0.500, 0.176}, {-0.040, -0.038, -0.016}, {-0.015, -0.021, -0.005}};
    static constexpr double R[3][3] = {
        {-0.043, -0.088, -0.002}, {0.378, 0.734, -0.018}, {-0.072, -0.113, 1.226}};
    for (int c = 0; c < 3; ++c) {
        const double v = L[c][0] * b[0] + L[c][1] * b[1] + L[c][2] * b[2] + R[c][0] * s[0] +
                         R[c][1] * s[1] + R[c][2] * s[2];
        out[c] = u8(clamp255(int(std::lround(v))));
    }
}
// Own: row-interlaced stereo (for line-polarised displays): even (odd) canvas rows show the
// source, the others the backdrop.
template <int Parity> void stereoRowPixel(const u8* b, const u8* s, u8* out, int y) {
    const u8* p = ((y & 1) == Parity) ? s : b;
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

// ---- row compositors -----------------------------------------------------------------------

// Composites one source pixel (colour s, coverage as) over dst (colour d, alpha ad) given the
// blended colour bl = B(d, s), by the W3C model, in place.
inline void compositePixel(const u8* s, int as, const u8* bl, u8* d) {
    const int ad = d[3];
    if (ad == 255) {
        for (int c = 0; c < 3; ++c)
            d[c] = u8(div255(d[c] * (255 - as) + bl[c] * as));
        return;
    }
    if (ad == 0) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = u8(as);
        return;
    }
    // Cs' = (1 - ab) Cs + ab B;  co = as Cs' + (1 - as) ab Cb;  ao = as + ab (1 - as)
    const int ao255 = as * 255 + ad * (255 - as); // ao × 255
    for (int c = 0; c < 3; ++c) {
        const int csp = div255((255 - ad) * s[c] + ad * bl[c]);
        const int num = as * csp * 255 + (255 - as) * ad * d[c]; // co × 255 × 255
        d[c] = u8(std::min(255, (num + ao255 / 2) / ao255));
    }
    d[3] = u8(div255(ao255));
}

template <BlendPixelFn Formula> void genericRow(const u8* src, u8* dst, int n, int y) {
    for (int i = 0; i < n; ++i, src += 4, dst += 4) {
        const int as = src[3];
        if (as == 0)
            continue;
        u8 bl[3];
        Formula(dst, src, bl, y);
        compositePixel(src, as, bl, dst);
    }
}

// Separable operations get a loop the compiler can unroll with the formula inlined.
template <class F> void separableRow(const u8* src, u8* dst, int n, int y) {
    for (int i = 0; i < n; ++i, src += 4, dst += 4) {
        const int as = src[3];
        if (as == 0)
            continue;
        const int ad = dst[3];
        if (ad == 255) {
            for (int c = 0; c < 3; ++c)
                dst[c] = u8(div255(dst[c] * (255 - as) + F::f(dst[c], src[c]) * as));
            continue;
        }
        u8 bl[3] = {u8(F::f(dst[0], src[0])), u8(F::f(dst[1], src[1])), u8(F::f(dst[2], src[2]))};
        compositePixel(src, as, bl, dst);
    }
}

// Opaque backdrop: out = b + (B(b, s) − b)·αs, no branches on the backdrop, so that the loop
// vectorizes.
template <class F>
__attribute__((always_inline)) inline void opaqueBody(const u8* __restrict src, u8* __restrict dst, int n, int opacity) {
    for (int i = 0; i < n; ++i) {
        const int as = div255(src[4 * i + 3] * opacity);
        for (int c = 0; c < 3; ++c) {
            const int b = dst[4 * i + c];
            dst[4 * i + c] = u8(div255(b * (255 - as) + F::f(b, src[4 * i + c]) * as));
        }
    }
}
#if KESTROVA_HAVE_AVX2_DISPATCH
template <class F> KESTROVA_AVX2_TARGET void opaqueAvx2(const u8* src, u8* dst, int n, int opacity) {
    opaqueBody<F>(src, dst, n, opacity);
}
#endif
template <class F> void separableRowOpaque(const u8* src, u8* dst, int n, int, int opacity) {
#if KESTROVA_HAVE_AVX2_DISPATCH
    if (cpuHasAvx2())
        return opaqueAvx2<F>(src, dst, n, opacity);
#endif
    opaqueBody<F>(src, dst, n, opacity);
}

template <BlendPixelFn Formula> void genericRowOpaque(const u8* src, u8* dst, int n, int y, int opacity) {
    for (int i = 0; i < n; ++i, src += 4, dst += 4) {
        const int as = div255(src[3] * opacity);
        if (as == 0)
            continue;
        u8 bl[3];
        Formula(dst, src, bl, y);
        for (int c = 0; c < 3; ++c)
            dst[c] = u8(div255(dst[c] * (255 - as) + bl[c] * as));
    }
}

constexpr BlendOpInfo info(BlendOp op, const char* brush, const char* layer, BlendPixelFn f, BlendRowFn row,
                           BlendRowOpaqueFn opaque) {
    return {op, brush, layer, f, row, opaque};
}
#define KESTROVA_SEPARABLE(Op, Brush, Layer, F)                                                    \
    info(BlendOp::Op, Brush, Layer, &separablePixel<F>, &separableRow<F>, &separableRowOpaque<F>)
#define KESTROVA_GENERIC(Op, Brush, Layer, Fn)                                                     \
    info(BlendOp::Op, Brush, Layer, Fn, &genericRow<Fn>, &genericRowOpaque<Fn>)

const std::array<BlendOpInfo, kBlendOpCount> kTable = {{
    KESTROVA_SEPARABLE(Normal, "Normal", "Normal", FNormal),
    KESTROVA_SEPARABLE(Add, "Add", "Additive", FAdd),
    KESTROVA_SEPARABLE(Sub, "Sub", "Difference", FSub),
    KESTROVA_SEPARABLE(Div, "Div", "Divide", FDiv),
    KESTROVA_SEPARABLE(Mul, "Mul", "Multiply", FMul),
    KESTROVA_SEPARABLE(Or, "OR", "Or", FOr),
    KESTROVA_SEPARABLE(And, "AND", "And", FAnd),
    KESTROVA_SEPARABLE(Xor, "XOR", "XOr", FXor),
    KESTROVA_SEPARABLE(Max, "MAX", "Max (Lighten)", FMax),
    KESTROVA_SEPARABLE(Min, "MIN", "Min (Darken)", FMin),
    KESTROVA_SEPARABLE(Average, "Average", "Average", FAverage),
    KESTROVA_SEPARABLE(Screen, "Screen", "Screen", FScreen),
    KESTROVA_SEPARABLE(Negation, "Negation", "Negation", FNegation),
    KESTROVA_SEPARABLE(Exclusion, "Exclusion", "Exclusion", FExclusion),
    KESTROVA_SEPARABLE(Overlay, "Overlay", "Overlay", FOverlay),
    KESTROVA_SEPARABLE(HardLight, "HardLight", "Hard Light", FHardLight),
    KESTROVA_SEPARABLE(SoftLight, "SoftLight", "Soft Light", FSoftLight),
    KESTROVA_SEPARABLE(XFader, "XFader", "XFader", FXFader),
    // "Color Edge" stands where the classic colour dodge would: the list has no other dodge.
    KESTROVA_SEPARABLE(ColorEdge, "ColorEdge", "Color Edge", FColorDodge),
    KESTROVA_SEPARABLE(ColorBurn, "ColorBurn", "Color Burn", FColorBurn),
    KESTROVA_SEPARABLE(InverseColorDodge, "InverseColorDodge", "Inverse Color Dodge", FInverseColorDodge),
    KESTROVA_SEPARABLE(InverseColorBurn, "InverseColorBurn", "Inverse Color Burn", FInverseColorBurn),
    KESTROVA_SEPARABLE(SoftDodge, "SoftDodge", "Soft Dodge", FSoftDodge),
    KESTROVA_SEPARABLE(SoftBurn, "SoftBurn", "Soft Burn", FSoftBurn),
    KESTROVA_SEPARABLE(Reflect, "Reflect", "Reflect", FReflect),
    KESTROVA_SEPARABLE(Glow, "Glow", "Glow", FGlow),
    KESTROVA_SEPARABLE(Freeze, "Freeze", "Freeze", FFreeze),
    // "Eat" is the heat mode of [PT] (freeze with the layers swapped).
    KESTROVA_SEPARABLE(Eat, "Eat", "Eat", FEat),
    KESTROVA_SEPARABLE(Subtractive, "Subtractive", "Subtractive", FSubtractive),
    KESTROVA_SEPARABLE(Interpolation, "Interpolation", "Interpolation", FInterpolation),
    KESTROVA_SEPARABLE(Stamp, "Stamp", "Stamp", FStamp),
    KESTROVA_GENERIC(Red, "Red", "Red", &channelPixel<0>),
    KESTROVA_GENERIC(Green, "Green", "Green", &channelPixel<1>),
    KESTROVA_GENERIC(Blue, "Blue", "Blue", &channelPixel<2>),
    KESTROVA_GENERIC(Hue, "Hue", "Hue", &huePixel),
    KESTROVA_GENERIC(Saturation, "Saturation", "Saturation", &saturationPixel),
    KESTROVA_GENERIC(Color, "Color", "Color", &colorPixel),
    KESTROVA_GENERIC(Luminosity, "Luminosity", "Luminosity", &luminosityPixel),
    KESTROVA_GENERIC(StereoBW, "Stereo B+W", "Stereo B+W", &stereoBwPixel),
    KESTROVA_GENERIC(StereoColor, "Stereo Color", "Stereo Color", &stereoColorPixel),
    KESTROVA_GENERIC(StereoColorDubois, "Stereo Color Dubois", "Stereo Color Dubois", &stereoDuboisPixel),
    KESTROVA_GENERIC(StereoEven, "Stereo Even", "Stereo Even", &stereoRowPixel<0>),
    KESTROVA_GENERIC(StereoOdd, "Stereo Odd", "Stereo Odd", &stereoRowPixel<1>),
    KESTROVA_GENERIC(Luminosity2, "Luminosity 2", "Luminosity 2", &luminosity2Pixel),
}};
#undef KESTROVA_SEPARABLE
#undef KESTROVA_GENERIC

} // namespace

std::span<const BlendOpInfo> blendOps() {
    static_assert(int(BlendOp::Luminosity2) + 1 == kBlendOpCount);
    static_assert(int(BlendOp::Luminosity) + 1 == kBrushBlendOpCount);
    return kTable;
}

const BlendOpInfo& blendOpInfo(BlendOp op) {
    const int i = int(op);
    return kTable[i >= 0 && i < kBlendOpCount ? i : 0];
}

BlendOp blendOpFromIndex(int index) {
    return index >= 0 && index < kBlendOpCount ? BlendOp(index) : BlendOp::Normal;
}

} // namespace kestrova
