#pragma once
// The compositor's input: one plain CompositeLayer per layer of a variant, bottom (index 0, the
// background) first. The document model builds these from its layers; the compositor never sees
// the document.
//
// Geometry. `rect` is the layer's unrotated position and size on the canvas (PosX, PosY, Width,
// Height, in canvas pixels, reals). The layer's pixels (or its paint callback) are stretched to
// fill `rect`, then mirrored (flipHorizontal / flipVertical) and rotated by `rotation` degrees
// around the centre of `rect`; positive angles turn counter-clockwise on screen (so "Rotate
// Right" is −90).
//
// Masks. A layer with `isMask` set is not drawn itself (whatever `visible` says); it restricts the
// layer directly below it, or, when the mask belongs to a group (groupIndex != 0), every layer of
// that group below it down to the previous mask or a layer of another group. The mask value of a
// pixel is its grey level times its alpha (white shows, black and transparent hide); with
// `maskInverted` it is (255 − grey) times alpha (black shows). Canvas outside the mask layer's
// (rotated) rectangle counts as mask value 0. A mask restricts the layer's effects as well.
// (An empty white image mask therefore shows everything only when not inverted: the shape and
// text masks, drawn black, are the ones to invert.)
//
// Effects are drawn under the layer in this order: soft shadow (blurred copy of the layer's
// coverage, offset, tinted, scaled by intensity / 100), then the layer with its edges feathered
// (`featherEdges`, 0..255: the alpha ramps up over that many pixels from the layer's outline)
// and its inner glow (colour fading inwards from the outline over `radius` pixels). The shadow
// is blended normally under the layer with the layer's opacity; the layer keeps its own
// operation.
//
// Every layer is blended by its `operation` (see blend_op.h) with coverage = alpha × opacity ×
// masks. Layers of any PixelFormat are read; the result is 8-bit RGB.
#include "engine/compose/blend_op.h"
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <functional>
#include <span>

class QPainter;

namespace kestrova {

struct SoftShadowEffect {
    bool enabled = false;
    double radius = 10;    // blur radius in canvas pixels
    double offsetX = 10;   // canvas pixels, + right
    double offsetY = 10;   // canvas pixels, + down
    double intensity = 90; // per cent of the layer's coverage; above 100 darkens more
    QColor colour = Qt::black;
};

struct InnerGlowEffect {
    bool enabled = false;
    double radius = 10; // canvas pixels
    QColor colour = Qt::white;
};

struct CompositeLayer {
    Bitmap pixels;  // any PixelFormat; alpha plane optional (absent: opaque)
    // Optional smaller copy of `pixels` (same picture and alpha, any smaller size), kept by the
    // caller, e.g. from a pyramid level of the view: used instead of `pixels` when it still has
    // at least one pixel per output pixel. The full merge never needs it.
    Bitmap preview;
    QRectF rect;    // unrotated position and size on the canvas
    double rotation = 0; // degrees, counter-clockwise, around rect's centre
    bool flipHorizontal = false;
    bool flipVertical = false;
    double opacity = 1.0; // 0..1
    BlendOp operation = BlendOp::Normal;
    bool visible = true;
    bool isMask = false;
    bool maskInverted = false;
    int groupIndex = 0; // 0: not grouped

    SoftShadowEffect softShadow;
    InnerGlowEffect innerGlow;
    int featherEdges = 0; // 0..255

    // Vector and text layers: draws the layer into `target`, which is the layer's `rect` in canvas
    // coordinates; the painter's transform already maps the canvas to the output (scale, flip
    // and rotation included). Used instead of `pixels` when set, so that the layer stays sharp
    // at any scale. The painter starts on a transparent surface with antialiasing on. It may be
    // called from a worker thread, once per render.
    std::function<void(QPainter&, const QRectF& target)> paint;
};

struct RenderOptions {
    // True: transparent canvas where no layer covers it (the result carries alpha). False: the
    // layers are composited over `background` and the result is opaque.
    bool alphaCompositing = true;
    QColor background = Qt::white;
    // Smooth (bilinear, or area-averaging when scaled down) sampling of layer pixels; false uses
    // nearest neighbour (fast preview while panning).
    bool smooth = true;
};

// Full-resolution merge of every visible layer onto a canvas of canvasSize: with alpha
// compositing the result is Rgb24 plus an alpha plane (transparent where nothing covers the
// canvas); without, an opaque Rgb24 composited over white. Null on cancel or on a size past the
// Bitmap limits.
Bitmap mergeLayers(std::span<const CompositeLayer> layers, QSize canvasSize, bool alphaCompositing,
                   const OperationHooks& hooks = {});

// The view's rendering: the part canvasRect of the canvas, at `scale` output pixels per canvas
// pixel, as a QImage of format ARGB32_Premultiplied and size
// round(canvasRect.width() × scale) × round(canvasRect.height() × scale).
// Renders tiles on all cores; only the layers that touch canvasRect are read.
QImage renderRect(std::span<const CompositeLayer> layers, QRect canvasRect, double scale,
                  const RenderOptions& options = {}, const OperationHooks& hooks = {});
// The output pixels `pixels` of the rendering whose pixel (0, 0) starts at canvas point `origin`
// (renderRect(layers, R, scale) is this with origin R.topLeft() and pixels at 0, 0): for
// re-rendering part of a picture made earlier, pixel for pixel the same as a whole render.
QImage renderPixels(std::span<const CompositeLayer> layers, QPointF origin, double scale, QRect pixels,
                    const RenderOptions& options = {}, const OperationHooks& hooks = {});

} // namespace kestrova
