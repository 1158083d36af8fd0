#pragma once
// Operations of the Layer menu on a variant: transforms of the selected layers, masks, merging,
// cropping the canvas to layers, conversion, arrangement and position. Each is a plain function
// of the document: it records its undo step under `caption` before it changes anything (the
// caller passes the translated text) and returns whether it changed the document. An operation
// that finds nothing to work on (no layer selected, only locked layers above the background,
// layers without size or pixels) records nothing and returns false; callers decide whether to
// say so. Locked layers above the background are left alone; the background, locked by
// default, is still transformed when selected. Nothing here touches a view: callers repaint.
#include "engine/document/layer.h"
#include "engine/document/vector_style.h"
#include "engine/pixels/bitmap.h"
#include "engine/proc/flip.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace kestrova {

class Document;

namespace layerops {

// ---- transforms of the selected layers -------------------------------------------------------

// Vector and text layers toggle their Flip property (horizontal: None or Vertical become
// Horizontal, Horizontal becomes None; vertical: Vertical becomes None, any other Vertical).
// Image layers get their rotation turned into their pixels first, then their pixels mirrored.
bool flipSelected(Document& document, FlipDirection direction, const QString& caption);
// Layers above the background turn by −90 (right) or +90 (left) degrees; a selected background
// turns its pixels (no interpolation) and the canvas takes the turned size.
bool rotateSelected90(Document& document, bool right, const QString& caption);
// Image layers lose the fully transparent rows and columns around their content; the layer's
// box shrinks so the remaining pixels stay where they were on the canvas. A layer without an
// alpha plane, fully transparent or without such a border is left as it is.
bool cropTransparentBorders(Document& document, const QString& caption);
// Image layers get rounded corners (antialiased, in the alpha plane): corner width and height
// are round(value × width / 200) and round(value × height / 200) of each layer's pixels.
// value must be 0..100; 0 changes nothing.
bool roundCorners(Document& document, int value, const QString& caption);
// The corner value typed by the user: an integer 0..100 (spaces around allowed), else none.
std::optional<int> parseRoundingValue(const QString& text);

// Turns an image layer's rotation into its pixels: the pixels are stretched to the box, turned,
// and the box becomes the turned picture's bounding box around the same centre. No undo step.
void fixRotationIntoPixels(Layer& layer);

// ---- masks ------------------------------------------------------------------------------------

// What masks are called and what the text mask says (translated by the caller).
struct MaskTexts {
    QString maskName;                   // the name of a mask layer, without the trailing space
    QString maskText;                   // text of the text mask
    QString fontFamily = "Arial Black"; // font of the text mask
    bool bold = false;                  // for a fallback font standing in for a heavy one
};

// Marks layer index (≥ 1) as a mask of the layer below: hidden, named maskName + " ", inverted
// for shape and text layers, and with alignSize given the position and size of the layer below.
// No undo step.
void setLayerAsMask(Document& document, int index, bool alignSize, const QString& maskName);

enum class MaskKind { Empty, Gradient, Shape, Text, Image };
// Above each selected layer (from the top down) a new mask of the layer's size, grouped with it
// under a new group number. Empty: an 8-bit grey layer filled white. Gradient: a rectangle from
// black (top) to white (bottom). Shape: a black heart. Text: maskText in black, 144 pt,
// centred. Image: `image` stretched over the layer. The selection stays as it was.
bool addMasks(Document& document, MaskKind kind, const MaskTexts& texts, const QString& caption,
              const Bitmap& image = {});
// Every selected layer above the background that is no mask or path becomes a mask of the
// layer below it (without alignment).
bool setSelectedAsMasks(Document& document, const QString& maskName, const QString& caption);
// The current layer, a mask, becomes an ordinary visible layer grouped with the layer below it
// under a new group number; its name is cleared when it was the mask name. It stays the only
// selected layer.
bool unsetThisMask(Document& document, const QString& maskName, const QString& caption);

// ---- the whole stack --------------------------------------------------------------------------

// All layers composited (alpha kept) into a new locked background in the old background's pixel
// format; path layers stay, hidden, above it. When layer 1 is a mask a transparent layer is put
// under the background first, so the mask keeps acting on the old background. Afterwards no
// layer is selected and the background is current.
bool mergeAllLayers(Document& document, const QString& caption);
// The canvas becomes the bounding box of the selected layers (cropToSelected) or of all layers
// including the old canvas (revealAll); the background is cut or extended (added area opaque
// white) and every other layer keeps its place in the picture.
bool cropCanvasToLayers(Document& document, bool selectedOnly, const QString& caption);
// The selected layers (at least two) become one image layer in the working pixel format: with
// the background among them the merged picture replaces the background; otherwise it covers
// the selected layers' bounding box at the place of the lowest of them. The merged layer is
// selected alone and current.
bool mergeSelectedLayers(Document& document, const QString& caption);
// The canvas rectangle cropCanvasToLayers would make (canvas coordinates), null when no layer
// counts.
QRect layersBounds(const Document& document, bool selectedOnly);

// Selected vector and text layers become image layers of the working pixel format.
bool convertSelectedToImage(Document& document, const QString& caption);

// How a path looks once it is an ordinary polyline (the polyline tool's settings).
struct PolylineLook {
    QColor borderColour = Qt::black;
    double borderWidth = 1;
    bool filled = false;
    QColor colour1 = Qt::white;
    QColor colour2 = Qt::black;
    GradientDirection gradient = GradientDirection::None;
    bool closed = false;
};
// Selected shape layers become closed polylines along their outline (the outermost outline of
// shapes made of several), keeping box, fill and border; selected paths become plain polylines
// that look as `pathLook` says, with a solid line, normal blending and no name.
bool convertSelectedToPolyline(Document& document, const PolylineLook& pathLook, const QString& caption);

// True when a layer other than an image layer is concerned (selected ones, or all).
bool hasNonImageLayers(const Document& document, bool onlySelected);
// Rasterizes the concerned non-image layers; then every concerned layer that is flipped gets
// its pixels mirrored instead. With !onlySelected every image layer also gets its pixels
// stretched to its box and its rotation turned into them first.
bool rasterizeLayers(Document& document, bool onlySelected, const QString& caption);

// ---- arrangement, selection, position ---------------------------------------------------------

enum class Arrange { BringToFront, BringForward, SendBackward, SendToBack };
// Moves the selected layers above the background; they never go below index 1 and keep their
// order among themselves.
bool arrangeSelected(Document& document, Arrange how, const QString& caption);

// A copy of the current layer of `source` on top of `target` (image layers take the target's
// working format), selected alone and current.
bool duplicateCurrentInto(const Document& source, Document& target, const QString& caption);

// The selected layers above the background (ascending).
std::vector<int> selectedAboveBackground(const Document& document);
// The position shared by every selected layer above the background, or none (also when none is
// selected).
std::optional<QPoint> commonPosition(const Document& document);
// Text a position field accepts: trimmed, not empty, only 0-9, '-' and '+'.
bool isPositionText(const QString& text);
// The value of an accepted position field ("+12" → 12, "--3" → none).
std::optional<int> positionValue(const QString& text);
// Every selected unlocked layer above the background moves to (x, y).
bool changePosition(Document& document, int x, int y, const QString& caption);

} // namespace layerops
} // namespace kestrova
