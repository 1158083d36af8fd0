#pragma once
// The image selection of a variant: an 8-bit mask over the canvas (0 = not selected, 255 =
// selected, values between for soft, antialiased edges). Shapes combine with what is already
// selected by a SelectionMode: replace, add (Shift), subtract (Ctrl) or intersect.
#include "engine/pixels/bitmap.h"
#include "engine/pixels/image_view.h"

#include <QPainterPath>
#include <QPolygon>
#include <QPolygonF>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

namespace kestrova {

enum class SelectionMode : std::uint8_t { Replace, Add, Subtract, Intersect };

class Selection {
public:
    Selection() = default;
    // An empty selection over a canvas of `size` (nothing selected). Sizes past the Bitmap limits
    // give a null selection.
    explicit Selection(QSize size);

    bool isNull() const { return m_size.isEmpty(); }
    QSize size() const { return m_size; }
    // True when no pixel is selected.
    bool isEmpty() const;
    std::uint8_t valueAt(int x, int y) const; // 0 outside the canvas
    ConstPlaneView mask() const;
    PlaneView mask();

    void selectAll();
    void selectNone();
    void invert();

    void selectRect(const QRect& rect, SelectionMode mode = SelectionMode::Replace);
    void selectEllipse(const QRectF& bounds, SelectionMode mode = SelectionMode::Replace, bool antialias = true);
    // Closed polygon (the polygonal tool); the even-odd rule decides self-intersections.
    void selectPolygon(const QPolygonF& points, SelectionMode mode = SelectionMode::Replace, bool antialias = true);
    // Freehand outline (the lasso): closed from its last point back to the first.
    void selectLasso(const QPolygonF& points, SelectionMode mode = SelectionMode::Replace, bool antialias = true);
    void selectPath(const QPainterPath& path, SelectionMode mode = SelectionMode::Replace, bool antialias = true);
    // A ready mask of the selection's size (e.g. from object detection).
    void selectMask(ConstPlaneView mask, SelectionMode mode = SelectionMode::Replace);

    // Magic wand: selects the pixels of `image` (drawn at `offset` on the canvas) whose colour
    // differs from the colour at canvas point `seed` by at most tolerance (0..100, per cent of the
    // full range, largest channel difference, alpha included); contiguous selects only the region
    // connected to the seed (4-neighbourhood). A seed outside the image changes nothing.
    void magicWand(const Bitmap& image, QPoint seed, int tolerance, SelectionMode mode = SelectionMode::Replace,
                   bool contiguous = true, QPoint offset = {});

    // Detect Object: the foreground object inside the selection's bounding rectangle of `image`
    // (whose pixel (0, 0) lies at `offset` on the canvas), found by GrabCut with `iterations`
    // rounds, becomes the selection. A rectangle covering the whole image is first shrunk by one
    // pixel on every side (GrabCut needs background around it). Large rectangles are segmented
    // on a copy reduced to about a megapixel and the mask scaled back. Returns false (selection
    // unchanged) when there is no selection or it does not meet the image.
    bool detectObject(const Bitmap& image, QPoint offset = {}, int iterations = 5);

    // Smallest rectangle holding every selected pixel; empty when nothing is selected.
    QRect boundingRect() const;
    // Outlines of the selected areas (mask ≥ 128), outer boundaries and holes, in canvas pixels.
    std::vector<QPolygon> outlines() const;

    bool operator==(const Selection& other) const { return m_size == other.m_size && m_mask == other.m_mask; }

private:
    // Combines `shape` (a mask over `area`, row stride area.width()) into the selection.
    void combine(const std::vector<std::uint8_t>& shape, const QRect& area, SelectionMode mode);
    void rasterize(const QPainterPath& path, SelectionMode mode, bool antialias);

    QSize m_size;
    std::vector<std::uint8_t> m_mask; // width × height, row stride = width
};

// Keeps an operation's result only where the selection is: result where the selection is 255,
// original where it is 0, blended in between (alpha planes included). `original` and `result`
// have the same size and format; `offset` is the position of their top-left pixel on the
// selection's canvas. With a null or empty selection the result is returned unchanged (an
// operation without a selection applies everywhere). Mismatched inputs return `original`.
Bitmap restrictToSelection(const Bitmap& original, const Bitmap& result, const Selection& selection,
                           QPoint offset = {});

} // namespace kestrova
