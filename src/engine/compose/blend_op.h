#pragma once
// The render (blend) operations of layers and brush strokes, as one table.
//
// Index order is the order of the layer panel's blend list; the first 38 are also the brush
// operation list. Every formula is B(backdrop, source) on straight (not premultiplied) colour,
// 8-bit per channel, and is composited as in the W3C Compositing and Blending Level 1 model:
//   Cs' = (1 - αb)·Cs + αb·B(Cb, Cs);   co = αs·Cs' + (1 - αs)·αb·Cb;   αo = αs + αb·(1 - αs)
// (αs already includes the layer opacity and its mask). The reference of each formula is named in
// blend_op.cpp next to it.
#include <cstdint>
#include <span>

namespace kestrova {

enum class BlendOp : std::uint8_t {
    Normal,
    Add,
    Sub,
    Div,
    Mul,
    Or,
    And,
    Xor,
    Max,
    Min,
    Average,
    Screen,
    Negation,
    Exclusion,
    Overlay,
    HardLight,
    SoftLight,
    XFader,
    ColorEdge,
    ColorBurn,
    InverseColorDodge,
    InverseColorBurn,
    SoftDodge,
    SoftBurn,
    Reflect,
    Glow,
    Freeze,
    Eat,
    Subtractive,
    Interpolation,
    Stamp,
    Red,
    Green,
    Blue,
    Hue,
    Saturation,
    Color,
    Luminosity,
    // Layer list only (not offered for brushes).
    StereoBW,
    StereoColor,
    StereoColorDubois,
    StereoEven,
    StereoOdd,
    Luminosity2,
};

inline constexpr int kBlendOpCount = 44;      // every operation, layer list order
inline constexpr int kBrushBlendOpCount = 38; // the first 38: the brush operation list

// One RGB pixel: backdrop b, source s, result out = B(b, s). `y` is the canvas row, used only by
// the interlacing operations (StereoEven/StereoOdd); the others ignore it.
using BlendPixelFn = void (*)(const std::uint8_t* b, const std::uint8_t* s, std::uint8_t* out,
                              int y);

// A row of n pixels, 4 bytes each (R, G, B, A straight alpha): composites src over dst in place
// by the W3C model above with the operation's formula. src's A is the source coverage (layer
// alpha × opacity × mask). dst's A is the backdrop alpha and is updated.
using BlendRowFn = void (*)(const std::uint8_t* src, std::uint8_t* dst, int n, int y);

// The same over a fully opaque backdrop (every dst A is 255 and stays 255), with src's A scaled
// by `opacity` (0..255) on the fly: the common case of a merge onto an opaque background.
using BlendRowOpaqueFn = void (*)(const std::uint8_t* src, std::uint8_t* dst, int n, int y, int opacity);

struct BlendOpInfo {
    BlendOp op;
    const char* brushName;    // the brush list text ("Normal", "Add", "Sub", ...)
    const char* layerCaption; // the layer list text ("Normal", "Additive", "Difference", ...)
    BlendPixelFn formula;     // B(backdrop, source) of one pixel: the reference definition
    BlendRowFn compositeRow;  // the fast row compositor built on the same formula
    BlendRowOpaqueFn compositeRowOpaque; // the same onto an opaque backdrop, opacity folded in
};

// The table, indexed by the operation's value (kBlendOpCount entries).
std::span<const BlendOpInfo> blendOps();
const BlendOpInfo& blendOpInfo(BlendOp op);

// Operation for a list index; out-of-range indexes give Normal.
BlendOp blendOpFromIndex(int index);

} // namespace kestrova
