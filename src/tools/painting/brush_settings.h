#pragma once
// The brush card's settings → the brush tool, as the Apply step of the brush card does it: the
// pictures named by the shape and texture lists are read from their folders, and a missing one
// leaves the brush as it was. Also the pencil's fixed settings. No widgets: the card calls these
// with the tool state and puts the result into the active view's brush tool.
#include "engine/paint/brush_params.h"
#include "services/settings/tool_state.h"
#include "services/translation/translator.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

// cmbBrushType items.
enum BrushType { BrushTypeSolid = 0, BrushTypeGradient = 1, BrushTypeSpray = 2, BrushTypeTextured = 3 };

// The three shapes of the list that are no pictures.
inline const char* const kBrushShapeCircle = KTR("Circle");
inline const char* const kBrushShapeRectangle = KTR("Rectangle");
inline const char* const kBrushShapeRoundRect = KTR("Round Rect");
bool isBuiltInBrushShape(const QString& name);

struct BrushPictures {
    QString shapesFolder;
    QString texturesFolder;
    // Reads a picture (null when it cannot be read).
    std::function<QImage(const QString& path)> load;
};
// The folders of the documents folder, read through the codecs.
BrushPictures standardBrushPictures();

// The brush the tool state describes, built on `current` (fields the brush card does not set
// stay as they are). None when the shape picture or the texture picture is missing or
// unreadable: the brush tool then stays as it was.
std::optional<BrushParams> brushFromToolState(const ToolState& state, const BrushPictures& pictures,
                                              const BrushParams& current);

// The pencil: a square tip of the pencil size in the brush colour, always opaque, normal blending,
// no feathering.
BrushParams pencilBrush(const ToolState& state, const BrushParams& current);

} // namespace kestrova
