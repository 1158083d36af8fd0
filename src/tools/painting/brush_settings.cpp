/*
 * Turns the saved brush-card state into brush parameters for painting. brushFromToolState first
 * reads the shape picture (for non-built-in shapes) and the texture picture through the given
 * BrushPictures. If either cannot be read, it returns no result. Otherwise it copies the card's
 * numbers onto a copy of the current brush, clears the type-dependent fields, and then sets fill,
 * shape, colours and extras according to the brush type. pencilBrush builds the pencil's fixed tip
 * from the current brush in the same copy-and-override way.
 */
#include "tools/painting/brush_settings.h"

#include "tools/painting/brush_pictures.h"

namespace kestrova {

// The comparison is against the untranslated KTR strings. The shape combo stores exactly these
// strings as item data, while displaying the translated text.
bool isBuiltInBrushShape(const QString& name) {
    return name == QLatin1String(kBrushShapeCircle) || name == QLatin1String(kBrushShapeRectangle) ||
           name == QLatin1String(kBrushShapeRoundRect);
}

BrushPictures standardBrushPictures() {
    return {brushShapesFolder(), brushTexturesFolder(), &loadBrushPicture};
}

namespace {

// Any name other than Rectangle or Round Rect yields Circle. It is only reached for built-in
// names, through setShape.
BrushShape builtInShape(const QString& name) {
    if (name == QLatin1String(kBrushShapeRectangle))
        return BrushShape::Rectangle;
    if (name == QLatin1String(kBrushShapeRoundRect))
        return BrushShape::RoundRectangle;
    return BrushShape::Circle;
}

// Yields a null image when brushPicturePath finds or accepts no file, or when no load function is
// set.
QImage readPicture(const BrushPictures& pictures, const QString& folder, const QString& name) {
    const QString path = brushPicturePath(folder, name);
    return path.isEmpty() || !pictures.load ? QImage() : pictures.load(path);
}

} // namespace

std::optional<BrushParams> brushFromToolState(const ToolState& s, const BrushPictures& pictures,
                                              const BrushParams& current) {
    // 1. and 2.: both pictures must be there, whatever the type.
    const bool pictureShape = !isBuiltInBrushShape(s.fCurrentBrushShape_Name);
    QImage shape;
    // Built-in shapes need no picture, so only picture shapes can fail here.
    if (pictureShape) {
        shape = readPicture(pictures, pictures.shapesFolder, s.fCurrentBrushShape_Name);
        if (shape.isNull())
            return std::nullopt;
    }
    // Because the texture is read for every type, an empty or unreadable texture name yields no
    // brush even for the solid type.
    const QImage texture = readPicture(pictures, pictures.texturesFolder, s.fCurrentBrushTexture_Name);
    if (texture.isNull())
        return std::nullopt;

    // 3.
    BrushParams b = current;
    // Shape, spacing and both pictures are reset first, so values left by a previous type do not
    // carry over. Each case below sets only what it needs.
    b.shape = BrushShape::Rectangle;
    b.width = s.fCurrentBrushWidth;
    b.height = s.fCurrentBrushHeight;
    b.feather = s.fCurrentBrushFeather;
    b.angle = s.fCurrentBrushAngle;
    b.opacity = s.fCurrentBrushOpacity;
    // An out-of-range operation index is clamped to the list's ends; for example, -1 becomes 0
    // (Normal).
    b.operation = BlendOp(std::clamp(s.fCurrentBrushOperation, 0, kBrushBlendOpCount - 1));
    b.spacing = 25;
    b.picture = QImage();
    b.texture = QImage();

    // 4.
    auto setShape = [&] {
        if (pictureShape) {
            b.shape = BrushShape::Picture;
            b.picture = shape;
        } else {
            b.shape = builtInShape(s.fCurrentBrushShape_Name);
        }
    };
    switch (s.fCurrentBrushType) {
    case BrushTypeGradient:
        b.fill = BrushFill::Gradient;
        setShape();
        b.colour = s.fCurrentBrushGradient_Color1;
        b.colour2 = s.fCurrentBrushGradient_Color2;
        b.gradient = gradientFromIndex(s.fCurrentBrushGradient_Type);
        break;
    case BrushTypeSpray:
        b.fill = BrushFill::Spray;
        // Spray ignores the shape name and always uses a circle, which is why the card disables
        // the shape controls for spray.
        b.shape = BrushShape::Circle;
        b.colour = s.fCurrentBrushColor;
        // The density is scaled by 5/100; for example, a card density of 40 becomes 40 × 5 / 100 =
        // 2.0.
        b.sprayDensity = s.fCurrentBrushSpray_Density * 5.0 / 100.0;
        break;
    case BrushTypeTextured:
        b.fill = BrushFill::Textured;
        setShape(); // the mask: the picture, or the built-in outline filling width × height
        b.texture = texture;
        b.colour = s.fCurrentBrushColor;
        // The step between dabs, in pixels (0: the usual quarter of the tip).
        if (s.fCurrentBrushTexture_Step > 0)
            b.spacing = s.fCurrentBrushTexture_Step * 100.0 / std::max(1, std::max(s.fCurrentBrushWidth, s.fCurrentBrushHeight));
        break;
    default:
        // The default branch covers Solid and any unknown type index.
        b.fill = BrushFill::Solid;
        setShape();
        b.colour = s.fCurrentBrushColor;
        break;
    }
    return b;
}

BrushParams pencilBrush(const ToolState& s, const BrushParams& current) {
    BrushParams b = current;
    b.fill = BrushFill::Solid;
    b.shape = BrushShape::Rectangle;
    // A pencil size of zero or below becomes 1, giving a square tip of that size.
    b.width = b.height = std::max(1, s.fCurrentPencilSize);
    b.colour = s.fCurrentBrushColor;
    b.feather = 0;
    b.angle = 0;
    b.opacity = 100;
    b.operation = BlendOp::Normal;
    b.spacing = 25;
    b.picture = QImage();
    b.texture = QImage();
    return b;
}

} // namespace kestrova
