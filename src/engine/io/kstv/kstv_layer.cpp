/*
 * Writes and reads one layer record. writeLayer reserves a u64 size, writes the kind, the common
 * properties, the kind's content and a state byte, then goes back and fills in the size. readLayer
 * reads that size, reads the rest through an Input created with the record's end, and fails unless
 * the record ends exactly there. Each write helper has a read helper that takes the same fields in
 * the same order with the same bounds, so the two sides must change together.
 */
#include "engine/io/kstv/kstv_layer.h"

#include "engine/document/raster_layer.h"
#include "engine/document/line_layer.h"
#include "engine/document/polyline_layer.h"
#include "engine/document/shape_layer.h"
#include "engine/document/text_layer.h"
#include "engine/io/kstv/kstv_pixels.h"

namespace kestrova::kstv {

namespace {

// Geometry far past any canvas is damage, not a layer.
constexpr double kMaxCoordinate = 1e7;
// Bound for shadow and glow radius, intensity and offsets, on both writing and reading.
constexpr double kMaxEffect = 1e7;

// Seven flag bits share one byte in the record; readProperties rejects a byte with the top bit
// (0x80) set.
enum PropertyBits : std::uint8_t {
    kVisible = 1,
    kLocked = 2,
    kSelectable = 4,
    kIsMask = 8,
    kMaskInverted = 16,
    kVisibleBox = 32,
    kAspectLocked = 64,
};

// The field order and every range here must match readProperties exactly, because the record has
// no field tags and a mismatch shifts every later value.
void writeProperties(Output& out, const LayerProperties& p) {
    out.f64In(p.posX, -kMaxCoordinate, kMaxCoordinate);
    out.f64In(p.posY, -kMaxCoordinate, kMaxCoordinate);
    out.f64In(p.width, 0, kMaxCoordinate);
    out.f64In(p.height, 0, kMaxCoordinate);
    out.f64In(p.rotation, -1e6, 1e6);
    // Enumerations are written as one byte each; the reader checks them against a count, so a
    // value added to an enumeration also needs that count raised.
    out.u8(std::uint8_t(p.flip));
    out.f64In(p.opacity, 0, 1);
    out.u8(std::uint8_t(p.operation));
    // Example: a visible, selectable mask layer gives 1 | 4 | 8 = 13.
    out.u8(std::uint8_t((p.visible ? kVisible : 0) | (p.locked ? kLocked : 0) | (p.selectable ? kSelectable : 0) |
                        (p.isMask ? kIsMask : 0) | (p.maskInverted ? kMaskInverted : 0) |
                        (p.visibleBox ? kVisibleBox : 0) | (p.aspectRatioLocked ? kAspectLocked : 0)));
    // The group index is kept non-negative on both sides.
    out.i32In(p.groupIndex, 0, INT32_MAX);
    out.string(p.name);
    out.i32(p.tag);
    // The soft shadow's fields come first, then the inner glow's, then the feather amount.
    const SoftShadow& s = p.effects.softShadow;
    out.u8(s.enabled ? 1 : 0);
    out.f64In(s.radius, 0, kMaxEffect);
    out.f64In(s.intensity, 0, kMaxEffect);
    out.f64In(s.offsetX, -kMaxEffect, kMaxEffect);
    out.f64In(s.offsetY, -kMaxEffect, kMaxEffect);
    out.colour(s.colour);
    const InnerGlow& g = p.effects.innerGlow;
    out.u8(g.enabled ? 1 : 0);
    out.f64In(g.radius, 0, kMaxEffect);
    out.colour(g.colour);
    out.i32In(p.effects.featherAmount, 0, 255);
}

// Reads the fields in writeProperties' order; each ranged read applies the same bounds the writer
// used.
void readProperties(Input& in, LayerProperties& p) {
    p.posX = in.f64In(-kMaxCoordinate, kMaxCoordinate);
    p.posY = in.f64In(-kMaxCoordinate, kMaxCoordinate);
    p.width = in.f64In(0, kMaxCoordinate);
    p.height = in.f64In(0, kMaxCoordinate);
    p.rotation = in.f64In(-1e6, 1e6);
    p.flip = FlipDir(in.enumValue(3));
    p.opacity = in.f64In(0, 1);
    p.operation = BlendOp(in.enumValue(kBlendOpCount));
    // The flag byte's position is kept so that a failure is reported at that byte, not after it.
    const qint64 bitsAt = in.pos();
    const std::uint8_t bits = in.u8();
    if (bits & 0x80)
        in.failAt(bitsAt, QStringLiteral("invalid layer flags"));
    p.visible = bits & kVisible;
    p.locked = bits & kLocked;
    p.selectable = bits & kSelectable;
    p.isMask = bits & kIsMask;
    p.maskInverted = bits & kMaskInverted;
    p.visibleBox = bits & kVisibleBox;
    p.aspectRatioLocked = bits & kAspectLocked;
    p.groupIndex = in.i32In(0, INT32_MAX);
    p.name = in.string();
    p.tag = in.i32();
    SoftShadow& s = p.effects.softShadow;
    s.enabled = in.flag();
    s.radius = in.f64In(0, kMaxEffect);
    s.intensity = in.f64In(0, kMaxEffect);
    s.offsetX = in.f64In(-kMaxEffect, kMaxEffect);
    s.offsetY = in.f64In(-kMaxEffect, kMaxEffect);
    s.colour = in.colour();
    InnerGlow& g = p.effects.innerGlow;
    g.enabled = in.flag();
    g.radius = in.f64In(0, kMaxEffect);
    g.colour = in.colour();
    p.effects.featherAmount = in.i32In(0, 255);
}

// Gradient fill: two colours, a direction byte and an opacity between 0 and 1; readFill takes them
// in this order.
void writeFill(Output& out, const FillStyle& f) {
    out.colour(f.colour1);
    out.colour(f.colour2);
    out.u8(std::uint8_t(f.gradient));
    out.f64In(f.opacity, 0, 1);
}

void readFill(Input& in, FillStyle& f) {
    f.colour1 = in.colour();
    f.colour2 = in.colour();
    f.gradient = GradientDirection(in.enumValue(kGradientDirectionCount));
    f.opacity = in.f64In(0, 1);
}

// Border: colour, width and pen style byte, read back by readBorder in the same order.
void writeBorder(Output& out, const BorderStyle& b) {
    out.colour(b.colour);
    out.f64In(b.width, 0, kMaxCoordinate);
    out.u8(std::uint8_t(b.style));
}

void readBorder(Input& in, BorderStyle& b) {
    b.colour = in.colour();
    b.width = in.f64In(0, kMaxCoordinate);
    b.style = LinePenStyle(in.enumValue(kLinePenStyleCount));
}

// Point coordinates are bounded to ±1e6, narrower than kMaxCoordinate, and readPoint applies the
// same bounds.
void writePoint(Output& out, const QPointF& p) {
    out.f64In(p.x(), -1e6, 1e6);
    out.f64In(p.y(), -1e6, 1e6);
}

QPointF readPoint(Input& in) {
    const double x = in.f64In(-1e6, 1e6);
    const double y = in.f64In(-1e6, 1e6);
    return {x, y};
}

// Only image layers use `compression`; the other kinds write their style fields and ignore it.
void writeContent(Output& out, const Layer& layer, std::uint8_t compression) {
    switch (layer.kind()) {
    case LayerKind::Image:
        // The record's "zstd" code is written as independent blocks, decoded on all cores.
        writeBitmap(out, static_cast<const RasterLayer&>(layer).bitmap(), compression == kZstd ? kZstdBlocks : compression);
        break;
    case LayerKind::Shape: {
        const ShapeStyle& s = static_cast<const ShapeLayer&>(layer).style();
        // Shape numbers are stored as they are, from 0 to 65535, and read back with the same
        // bound.
        out.i32In(s.shape, 0, 65535);
        writeBorder(out, s.border);
        writeFill(out, s.fill);
        break;
    }
    case LayerKind::Line: {
        const LineStyle& s = static_cast<const LineLayer&>(layer).style();
        writePoint(out, s.start);
        writePoint(out, s.end);
        out.colour(s.colour);
        out.f64In(s.width, 0, kMaxCoordinate);
        out.u8(std::uint8_t(s.penStyle));
        out.u8(std::uint8_t(s.startShape));
        out.u8(std::uint8_t(s.endShape));
        out.f64In(s.curve, -1e6, 1e6);
        out.f64In(s.shapeSize, 0, kMaxCoordinate);
        out.colour(s.shapeFillColour);
        break;
    }
    case LayerKind::Polyline: {
        const PolylineStyle& s = static_cast<const PolylineLayer&>(layer).style();
        // A u32 point count, then each point's coordinates and its curve byte; the closed flag,
        // fill, border and path flag follow the points.
        out.u32(std::uint32_t(s.points.size()));
        for (const PolylinePoint& p : s.points) {
            writePoint(out, p.pos);
            out.u8(p.curve ? 1 : 0);
        }
        out.u8(s.closed ? 1 : 0);
        writeFill(out, s.fill);
        writeBorder(out, s.border);
        out.u8(s.isPath ? 1 : 0);
        break;
    }
    case LayerKind::Text: {
        const TextStyle& s = static_cast<const TextLayer&>(layer).style();
        out.string(s.text);
        out.u8(s.formatted ? 1 : 0);
        out.string(s.richText);
        out.string(s.fontName);
        out.f64In(s.fontSize, 0, 100000);
        // Bold, italic and underline share one byte as bits 1, 2 and 4; readContent rejects any
        // value above 7.
        out.u8(std::uint8_t((s.bold ? 1 : 0) | (s.italic ? 2 : 0) | (s.underline ? 4 : 0)));
        out.colour(s.fontColour);
        out.colour(s.fillColour2);
        out.u8(std::uint8_t(s.fillGradient));
        out.i32In(s.fillTransparency1, 0, 255);
        out.i32In(s.fillTransparency2, 0, 255);
        out.f64In(s.borderWidth, 0, kMaxCoordinate);
        out.colour(s.borderColour);
        out.u8(std::uint8_t(s.alignment));
        out.u8(std::uint8_t(s.verticalAlignment));
        out.colour(s.backgroundColour);
        out.f64In(s.boxBorderWidth, 0, kMaxCoordinate);
        out.colour(s.boxBorderColour);
        out.u8(s.wordWrap ? 1 : 0);
        break;
    }
    }
}

// Builds a layer of the given kind and fills its style from the record; the common properties are
// set later by readLayer.
std::unique_ptr<Layer> readContent(Input& in, LayerKind kind) {
    switch (kind) {
    case LayerKind::Image: {
        auto layer = std::make_unique<RasterLayer>();
        layer->setBitmap(readBitmap(in));
        return layer;
    }
    case LayerKind::Shape: {
        auto layer = std::make_unique<ShapeLayer>();
        ShapeStyle& s = layer->style();
        s.shape = in.i32In(0, 65535); // unknown shapes draw as rectangles; keep the number
        readBorder(in, s.border);
        readFill(in, s.fill);
        return layer;
    }
    case LayerKind::Line: {
        auto layer = std::make_unique<LineLayer>();
        LineStyle& s = layer->style();
        s.start = readPoint(in);
        s.end = readPoint(in);
        s.colour = in.colour();
        s.width = in.f64In(0, kMaxCoordinate);
        s.penStyle = LinePenStyle(in.enumValue(kLinePenStyleCount));
        s.startShape = LineEndShape(in.enumValue(kLineEndShapeCount));
        s.endShape = LineEndShape(in.enumValue(kLineEndShapeCount));
        s.curve = in.f64In(-1e6, 1e6);
        s.shapeSize = in.f64In(0, kMaxCoordinate);
        s.shapeFillColour = in.colour();
        return layer;
    }
    case LayerKind::Polyline: {
        auto layer = std::make_unique<PolylineLayer>();
        PolylineStyle& s = layer->style();
        const qint64 countAt = in.pos();
        const std::uint32_t count = in.u32();
        // Each point takes at least 17 bytes (two 64-bit coordinates and a curve byte), so a count
        // the remaining data cannot hold fails before reserve; for example, 1000 points need 17000
        // bytes left.
        if (qint64(count) * 17 > in.bytesLeft())
            in.failAt(countAt, QStringLiteral("point count %1 past the end of data").arg(count));
        s.points.reserve(qsizetype(count));
        for (std::uint32_t i = 0; i < count; ++i) {
            PolylinePoint p;
            p.pos = readPoint(in);
            p.curve = in.flag();
            s.points.push_back(p);
        }
        s.closed = in.flag();
        readFill(in, s.fill);
        readBorder(in, s.border);
        s.isPath = in.flag();
        return layer;
    }
    case LayerKind::Text: {
        auto layer = std::make_unique<TextLayer>();
        TextStyle& s = layer->style();
        s.text = in.string();
        s.formatted = in.flag();
        s.richText = in.string();
        s.fontName = in.string();
        s.fontSize = in.f64In(0, 100000);
        const qint64 styleAt = in.pos();
        const std::uint8_t style = in.u8();
        // Only the three style bits may be set.
        if (style > 7)
            in.failAt(styleAt, QStringLiteral("invalid font style"));
        s.bold = style & 1;
        s.italic = style & 2;
        s.underline = style & 4;
        s.fontColour = in.colour();
        s.fillColour2 = in.colour();
        s.fillGradient = GradientDirection(in.enumValue(kGradientDirectionCount));
        s.fillTransparency1 = in.i32In(0, 255);
        s.fillTransparency2 = in.i32In(0, 255);
        s.borderWidth = in.f64In(0, kMaxCoordinate);
        s.borderColour = in.colour();
        s.alignment = TextAlignment(in.enumValue(4));
        s.verticalAlignment = TextVerticalAlignment(in.enumValue(3));
        s.backgroundColour = in.colour();
        s.boxBorderWidth = in.f64In(0, kMaxCoordinate);
        s.boxBorderColour = in.colour();
        s.wordWrap = in.flag();
        return layer;
    }
    }
    return nullptr;
}

} // namespace

// Writes one layer record; `compression` reaches only image content.
void writeLayer(Output& out, const Layer& layer, LayerState state, std::uint8_t compression) {
    const qint64 sizeAt = out.pos();
    // Placeholder for the record size, filled in by patchU64 once the record's length is known.
    out.u64(0);
    const qint64 start = out.pos();
    out.u8(std::uint8_t(layer.kind()));
    writeProperties(out, layer.properties());
    writeContent(out, layer, compression);
    out.u8(std::uint8_t((state.selected ? 1 : 0) | (state.current ? 2 : 0)));
    // The size counts the bytes after the size field, from the kind byte through the state byte.
    out.patchU64(sizeAt, std::uint64_t(out.pos() - start));
}

// Reads one layer record and sets `state` from its last byte; a failure is reported at the
// position of the bad value.
std::unique_ptr<Layer> readLayer(Input& in, LayerState& state) {
    const qint64 sizeAt = in.pos();
    const std::uint64_t size = in.u64();
    // A size larger than the remaining data fails here, before any content is read.
    if (size > std::uint64_t(in.bytesLeft()))
        in.failAt(sizeAt, QStringLiteral("layer of %1 bytes past the end of data").arg(size));
    const qint64 end = in.pos() + qint64(size);
    // All further reads go through `block`, which is created with the record's end.
    Input block(in, end);
    const auto kind = LayerKind(block.enumValue(5));
    LayerProperties properties;
    readProperties(block, properties);
    std::unique_ptr<Layer> layer = readContent(block, kind);
    // The properties are read before the content, but they can only be assigned once readContent
    // has created the layer object.
    layer->properties() = properties;
    const qint64 stateAt = block.pos();
    const std::uint8_t bits = block.u8();
    // Only bit 1 (selected) and bit 2 (current) are defined, so a value above 3 fails.
    if (bits > 3)
        block.failAt(stateAt, QStringLiteral("invalid layer state"));
    state.selected = bits & 1;
    state.current = bits & 2;
    // Fails when the reader has not consumed exactly the stated number of bytes.
    if (block.pos() != end)
        block.fail(QStringLiteral("layer ends before its stated size"));
    return layer;
}

} // namespace kestrova::kstv
