#pragma once
// Running an effect of the catalogue (effect_catalogue.h) on a bitmap.
//
// Parameters are slider positions as the page shows them; each is clamped to its slider's range
// (an unused slider is ignored). Size-like values (radii, windows, offsets, brush sizes,
// amplitudes) are multiplied by the preview scale, so an effect run on a preview with scale 1 and
// then on the full image with scale = full width / preview width gives the same look.
//
// Results: the same size and format as the source, alpha plane kept, with these exceptions:
//  - Soft Shadow (1) and (2) (8, 9) enlarge the canvas to hold the shadow (by the radius on every
//    side, plus the offset to the right and bottom) and give the result an alpha plane;
//  - Reflection (26) doubles the height (the mirrored copy below, alpha falling from 200 at the
//    mirror line to 0 at the bottom) and gives the result an alpha plane;
//  - Distortion Correction (23) cuts the canvas to (100 − Scale) per cent of each side, centred;
//  - those four give Palette8, Cmyk32 and Bw1 sources back as Rgb24.
// A null result means cancelled, an unknown effect number, or an overlay picture that could not
// be read (then `*ctx.error`, when given, names the file).
#include "engine/pixels/bitmap.h"
#include "engine/proc/operation_hooks.h"

#include <QColor>
#include <QString>

#include <functional>

namespace kestrova {

struct EffectParams {
    int method = 0; // effect number 0..129
    int value1 = 0;
    int value2 = 0;
    int value3 = 0;
    QColor colour;
};

struct EffectContext {
    double scale = 1;      // preview scale s (full width / preview width when applying to the image)
    QString overlayFolder; // where "1.dt" .. "99.dt" live
    int fullWidth = 0;     // the full image's size (Warp's ranges); 0: the source's
    int fullHeight = 0;
    // Reads overlay picture n (1..99). When set it replaces reading "<overlayFolder>/<n>.dt" with
    // Qt's image readers (the program may route it through its own codecs). A null Bitmap means
    // the picture is missing or damaged.
    std::function<Bitmap(int n)> loadOverlay;
    // Receives the reason of a null result that is not a cancel (left alone otherwise): for an
    // overlay picture, "The overlay picture could not be read:" (a text of the translation table,
    // which the caller translates when it shows the message) and the file's path in quotes; for an
    // unknown number, "Invalid Operation".
    QString* error = nullptr;
};

// The slider values of `p` for `ctx`: each clamped to its effect's slider range, unused ones 0.
EffectParams clampedEffectParams(const EffectParams& p, const EffectContext& ctx);

Bitmap applyEffect(const Bitmap& source, const EffectParams& p, const EffectContext& ctx,
                   const OperationHooks& hooks = {});

// The effect's one-line description for the log of applied operations. Values are the slider
// positions (clamped, not scaled); overlay effects name themselves.
QString effectLogLine(const EffectParams& p, const EffectContext& ctx);

// Simple Sketch: cleared at the start of every applyEffect and set when it runs effect 2.
// applyEffect draws the sketch itself (Sobel edges, then the negative), so the returned bitmap is
// final: a caller that applies the result to a layer must not run edge detection and negative
// again when it finds the flag set, or the layer would show the effect twice. The flag only tells
// that the last execution was Simple Sketch.
bool simpleSketchFlag();

// The folder of the overlay pictures that the registered "effects" operation uses (the program
// sets it to its data folder at start-up).
void setEffectOverlayFolder(const QString& folder);
QString effectOverlayFolder();

// The "effects" operation of the operation table: method, value1..3 and colour, applied at the
// preview scale `scale` (1 on the preview; the dialog sets full size ÷ preview size when it
// applies to the image) with the overlay folder above.
struct EffectOpParams {
    int method = 0;
    int value1 = 4;
    int value2 = 0;
    int value3 = 0;
    QColor colour = QColor(0, 0, 0);
    double scale = 1;
};
void registerEffectsOperation();

} // namespace kestrova
