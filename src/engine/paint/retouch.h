#pragma once
// RetouchStroke: one press-drag-release of the retouch or heal tool on an image layer's pixels.
//
// Dabs sit along the path as the brush places them (every 25 % of the pressure-scaled tip's larger
// side, the remainder carrying over from one segment to the next). What a dab does depends on the
// mode:
//
// - Filter modes (blur, motion blur, auto sharpen, sharpen, unsharpen, smooth, pixelize,
//   brightness, saturation, wave): the mode's filter of the layer as it was before the stroke is
//   blended in by the highest tip coverage any dab gave a pixel, times the selection. Dabs over the
//   same pixels therefore never compound: a pixel ends at most fully filtered once. The filter
//   runs once per 64 × 64 tile, when the first dab reaches it, and the stroke keeps the filtered
//   tiles (as much memory again as the pixels it keeps for undo).
// - Smudge: the colour under the tip is picked up and carried along the drag (pressure 0..20 is
//   how much of it is kept from dab to dab and laid down; blur softens the carried colour). This
//   one works on the current pixels, so it builds up along the path as a finger would.
// - Inpaint (the heal tool): dabs only mark the pixels to repair; finish() fills them from their
//   surroundings (cv::inpaint, Navier-Stokes or Telea) over the marks' bounding rectangle grown by
//   the range, never the whole layer.
//
// Colour only is filtered: the alpha plane and Rgb32's fourth byte stay as they were, pixels
// outside the selection stay exactly as they were, and 16-bit layers are filtered at 16 bits.
//
//   RetouchStroke s(layer.bitmap(), params, &selection, layerOffset);
//   for (const StrokePoint& p : events) { s.addPoint(p); repaint(s.takeDirtyRect()); }
//   s.finish(); repaint(s.takeDirtyRect());
//   StrokeCommand::push(document, layerId, s, caption);
#include "engine/paint/brush_params.h"
#include "engine/paint/paint_stroke.h"
#include "engine/paint/tile_backup.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cv {
class Mat;
}

namespace kestrova {

class Selection;
struct TipGeometry;

enum class RetouchMode : std::uint8_t {
    Smudge,
    Blur,
    MotionBlur,
    AutoSharpen,
    Sharpen,
    Unsharpen,
    Smooth,
    Pixelize,
    Brightness,
    Saturation,
    Wave,
    Inpaint,
};

// Parameters as the tool cards hand them over (already scaled as the comments say). Values outside
// their ranges are clamped when the stroke starts (see RetouchParams::clamped).
struct RetouchParams {
    BrushShape shape = BrushShape::Circle; // Circle, Rectangle or RoundRectangle
    double width = 40, height = 40;        // pixels, at pressure 1
    double feather = 0;                    // pixels of soft edge inside the outline
    RetouchMode mode = RetouchMode::Blur;
    int smudgePressure = 5;        // 0..20: share of the carried colour kept and laid down, 20 = all
    double smudgeBlur = 1.0;       // 0..5: Gaussian sigma (px) softening the carried colour
    double blurRadius = 1.0;       // Gaussian sigma in pixels, ≥ 0.1 (clamped to 0.1..100)
    int motionBlurAngle = 0;       // degrees, counter-clockwise on screen
    int motionBlurRadius = 8;      // half length of the blur line, 1..50 px
    int motionBlurSigma = 7;       // Gaussian fall-off of the weights along the line, ≥ 1 px
    int autoSharpenIntensity = 50; // 0..100: sharpening gain, 100 = twice the detail added
    double autoSharpenRate = 0.5;  // 0..1: how much strong local contrast holds the gain back
    int sharpenIntensity = 10;     // 1..100: gain of the detail, tenths (10 = the detail once)
    int sharpenNeighbourhood = 4;  // radius of the mean the detail is taken against, 1..100 px
    double unsharpenAmount = 1.0;  // 0..5: gain of the detail
    double unsharpenThreshold = 0; // 0..1 of full scale: smaller differences are left alone
    int unsharpenRadius = 2;       // Gaussian sigma of the blurred copy, 1..100 px
    int smoothRadius = 2;          // 1..50 px: spatial radius of the edge-keeping smoothing
    int pixelizeBlockSize = 8;     // ≥ 1 px; blocks sit on a grid anchored at the layer's corner
    int brightnessAdjustment = 0;  // −255..255 added to every channel (8-bit scale)
    int saturationAmount = 0;      // −100..100 per cent more (or less) distance from the grey
    int waveAmplitude = 10;        // ≥ 1 px
    int wavePhase = 0;             // degrees
    int waveLength = 20;           // ≥ 1 px
    int inpaintMethod = 0;         // 0 Navier-Stokes, 1 Telea
    int inpaintRange = 5;          // inpaint neighbourhood radius, ≥ 1 px

    // The parameters with every value in its range (radii, sizes, intensities and amplitudes
    // below 1 raised to 1, as the cards do for stored values from older settings).
    RetouchParams clamped() const;
};

class RetouchStroke : public PaintStroke {
public:
    // `layer` must outlive the stroke. `selection` (may be null; a null or empty selection works
    // everywhere) is over the canvas, on which the layer's top-left pixel sits at `layerOffset`.
    // Layers of Gray8, Rgb24, Rgb32 and Rgb48 (with or without alpha) are worked in their own
    // format; other formats make the stroke invalid.
    RetouchStroke(Bitmap& layer, RetouchParams params, const Selection* selection = nullptr,
                  QPoint layerOffset = {});
    ~RetouchStroke() override;
    RetouchStroke(const RetouchStroke&) = delete;
    RetouchStroke& operator=(const RetouchStroke&) = delete;

    static bool supportsFormat(PixelFormat format);
    bool isValid() const override { return m_valid; }
    void addPoint(const StrokePoint& point) override;
    // Inpaint mode: repairs the marked pixels. Other modes: nothing to do. Calling it twice, or
    // adding points afterwards, changes nothing more.
    void finish() override;
    QRect takeDirtyRect() override;
    QRect changedRect() const override { return m_changed; }
    Bitmap beforePixels() const override { return m_backup.copy(m_changed); }

    const RetouchParams& params() const { return m_params; }
    // Dabs placed so far (those entirely off the layer included).
    int dabCount() const { return m_dabs; }
    // Inpaint mode: bounding rectangle of the pixels marked for repair so far (layer pixels), for
    // the view to outline while the pointer is down. Empty in other modes.
    QRect markedRect() const { return m_marked; }

private:
    struct Smudge;
    struct Cache;
    using Tile = TileBackup::Tile;
    void dab(QPointF centre, double pressure);
    void filterDab(const QRect& area, const std::vector<std::uint8_t>& cov);
    void smudgeDab(QPointF centre, const TipGeometry& tip);
    template <typename T, int Channels> void smudgePixels(const QRect& patch, const QRect& area, float keep);
    void markDab(const QRect& area, const std::vector<std::uint8_t>& cov);
    void inpaint();
    // The colour samples of `rect` (inside the layer) as they were before the stroke: CV_8UC1,
    // CV_8UC3 (Rgb32's fourth byte left out) or CV_16UC3; with `scratch`, in the per-thread
    // scratch slot 0 (valid until the next such call).
    cv::Mat before(const QRect& rect, bool scratch = false) const;
    // Computes the mode's filter of the pixels of `rect` (whole tiles) as they were before the
    // stroke and keeps it per tile, for every tile of `rect` not yet kept: each pixel is filtered
    // once per stroke, however many dabs cover it.
    void filterTiles(const QRect& rect);
    cv::Mat pixelized(const QRect& rect);
    // Writes `result` (colour samples as before(), its top-left pixel at `origin`) over the pixels
    // of `part` (inside `tile`) whose coverage `cov` (over `area`) rises past their stroke
    // coverage so far, blended by that coverage times the selection; with no `cov`, over the
    // pixels marked in the tile, by their mark times the selection.
    void blendTile(Tile& tile, const QRect& part, const cv::Mat& result, QPoint origin, const QRect& area,
                   const std::uint8_t* cov);
    int selectionAt(int x, int y) const;
    void noteChanged(const QRect& r);

    Bitmap& m_layer;
    RetouchParams m_params;
    const Selection* m_selection = nullptr;
    QPoint m_offset;
    bool m_valid = false;
    bool m_finished = false;
    bool m_hasPoint = false;
    StrokePoint m_last;
    double m_carry = 0;
    int m_dabs = 0;
    QRect m_changed;
    QRect m_dirty;
    QRect m_marked;
    std::vector<std::uint8_t> m_coverage;
    TileBackup m_backup;
    std::unique_ptr<Smudge> m_smudge;
    std::unique_ptr<Cache> m_cache;
};

} // namespace kestrova
