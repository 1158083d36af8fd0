/*
 * Keeps the selection as a row-major byte mask the size of the canvas, and builds every shape tool
 * on one private step, combine. Rectangles build a block of 255s directly. Ellipses, polygons,
 * lassos and paths go through rasterize, which paints the path into an 8-bit alpha image covering
 * only its clipped bounding box and hands that image to combine, with the box as its area.
 * boundingRect and outlines read the mask back: the first by scanning rows, the second by
 * thresholding and tracing contours with OpenCV.
 */
#include "engine/document/selection.h"

#include <QImage>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

namespace kestrova {

Selection::Selection(QSize size) {
    // A refused size leaves m_size empty, so isNull holds and every shape call returns at once.
    if (!Bitmap::sizeIsAllowed(size.width(), size.height()))
        return;
    m_size = size;
    m_mask.assign(std::size_t(size.width()) * size.height(), 0);
}

bool Selection::isEmpty() const {
    // A null selection has an empty mask, so it also counts as empty.
    return std::all_of(m_mask.begin(), m_mask.end(), [](std::uint8_t v) { return v == 0; });
}

std::uint8_t Selection::valueAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_size.width() || y >= m_size.height())
        return 0;
    return m_mask[std::size_t(y) * m_size.width() + x];
}

ConstPlaneView Selection::mask() const {
    if (isNull())
        return {};
    return {m_mask.data(), m_size.width(), m_size.height(), m_size.width()};
}

PlaneView Selection::mask() {
    if (isNull())
        return {};
    return {m_mask.data(), m_size.width(), m_size.height(), m_size.width()};
}

void Selection::selectAll() { std::fill(m_mask.begin(), m_mask.end(), 255); }
void Selection::selectNone() { std::fill(m_mask.begin(), m_mask.end(), 0); }
void Selection::invert() {
    for (std::uint8_t& v : m_mask)
        v = std::uint8_t(255 - v);
}

// Replace clears the mask and then works as Add. Intersect first zeroes every pixel outside area
// and then takes the minimum inside it, so a pixel survives only where both masks have it.
// Subtract takes the minimum with 255 - s: for example, current 200 and shape 100 give 155. With
// an empty QRect no rows run, so Replace and Intersect still clear the mask while Add and Subtract
// change nothing.
void Selection::combine(const std::vector<std::uint8_t>& shape, const QRect& area, SelectionMode mode) {
    const int w = m_size.width();
    if (mode == SelectionMode::Replace)
        selectNone();
    if (mode == SelectionMode::Intersect) {
        // Everything outside the shape's area goes.
        for (int y = 0; y < m_size.height(); ++y) {
            std::uint8_t* row = m_mask.data() + std::size_t(y) * w;
            if (y < area.top() || y > area.bottom()) {
                std::memset(row, 0, std::size_t(w));
                continue;
            }
            std::memset(row, 0, std::size_t(std::max(0, area.left())));
            if (area.right() + 1 < w)
                std::memset(row + area.right() + 1, 0, std::size_t(w - area.right() - 1));
        }
    }
    // area must lie inside the canvas, and each caller clips it first; shape holds area.width()
    // bytes per row.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const std::uint8_t* s = shape.data() + std::size_t(y - area.top()) * area.width();
        std::uint8_t* d = m_mask.data() + std::size_t(y) * w + area.left();
        for (int x = 0; x < area.width(); ++x) {
            switch (mode) {
            case SelectionMode::Replace:
            case SelectionMode::Add: d[x] = std::max(d[x], s[x]); break;
            case SelectionMode::Subtract: d[x] = std::min<std::uint8_t>(d[x], std::uint8_t(255 - s[x])); break;
            case SelectionMode::Intersect: d[x] = std::min(d[x], s[x]); break;
            }
        }
    }
}

void Selection::selectRect(const QRect& rect, SelectionMode mode) {
    if (isNull())
        return;
    // normalized accepts rectangles dragged in any direction before clipping to the canvas.
    const QRect area = rect.normalized().intersected(QRect(QPoint(0, 0), m_size));
    std::vector<std::uint8_t> shape(std::size_t(std::max(0, area.width())) * std::max(0, area.height()), 255);
    // An empty intersection passes QRect(), so the zero-sized shape and the area agree.
    combine(shape, area.isEmpty() ? QRect() : area, mode);
}

void Selection::rasterize(const QPainterPath& path, SelectionMode mode, bool antialias) {
    if (isNull())
        return;
    // The extra pixel on each side keeps antialiased edge pixels inside the painted area.
    const QRect area = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1).intersected(QRect(QPoint(0, 0), m_size));
    if (area.isEmpty()) {
        combine({}, QRect(), mode);
        return;
    }
    QImage img(area.size(), QImage::Format_Alpha8);
    img.fill(0);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, antialias);
        // Shifting by the area's corner puts canvas coordinates in path onto the matching pixels
        // of the small image.
        p.translate(-area.left(), -area.top());
        p.fillPath(path, QColor(0, 0, 0, 255));
    }
    std::vector<std::uint8_t> shape(std::size_t(area.width()) * area.height());
    // Rows are copied one at a time because QImage pads each scanline, so its stride can exceed
    // area.width().
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(shape.data() + std::size_t(y) * area.width(), img.constScanLine(y), std::size_t(area.width()));
    combine(shape, area, mode);
}

void Selection::selectEllipse(const QRectF& bounds, SelectionMode mode, bool antialias) {
    QPainterPath p;
    p.addEllipse(bounds.normalized());
    rasterize(p, mode, antialias);
}

void Selection::selectPolygon(const QPolygonF& points, SelectionMode mode, bool antialias) {
    if (points.size() < 3) { // no area: a replace still clears, as the user drew nothing
        if (mode == SelectionMode::Replace || mode == SelectionMode::Intersect)
            combine({}, QRect(), mode);
        return;
    }
    QPainterPath p;
    p.setFillRule(Qt::OddEvenFill);
    p.addPolygon(points);
    p.closeSubpath();
    rasterize(p, mode, antialias);
}

void Selection::selectLasso(const QPolygonF& points, SelectionMode mode, bool antialias) {
    // addPolygon plus closeSubpath in selectPolygon already joins the last point to the first, as
    // a lasso needs.
    selectPolygon(points, mode, antialias);
}

void Selection::selectPath(const QPainterPath& path, SelectionMode mode, bool antialias) {
    rasterize(path, mode, antialias);
}

void Selection::selectMask(ConstPlaneView mask, SelectionMode mode) {
    // A mask of any other size is silently ignored. Rows are read through row(), so the mask's
    // stride may differ from its width.
    if (isNull() || mask.isNull() || mask.width != m_size.width() || mask.height != m_size.height())
        return;
    std::vector<std::uint8_t> shape(m_mask.size());
    for (int y = 0; y < mask.height; ++y)
        std::memcpy(shape.data() + std::size_t(y) * mask.width, mask.row(y), std::size_t(mask.width));
    combine(shape, QRect(QPoint(0, 0), m_size), mode);
}

QRect Selection::boundingRect() const {
    if (isNull())
        return {};
    const int w = m_size.width();
    // left starts at w so min works on the first hit, and top at -1 means no selected row has been
    // found yet.
    int left = w, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < m_size.height(); ++y) {
        const std::uint8_t* row = m_mask.data() + std::size_t(y) * w;
        int first = 0;
        while (first < w && row[first] == 0)
            ++first;
        if (first == w)
            continue;
        // The right-hand scan cannot pass first, because row[first] is non-zero.
        int last = w - 1;
        while (row[last] == 0)
            --last;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return {};
    // The two-point QRect includes both corners, so right and bottom are inclusive.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::vector<QPolygon> Selection::outlines() const {
    std::vector<QPolygon> result;
    if (isNull())
        return result;
    // The Mat wraps the mask without copying it. threshold only reads it and writes a separate
    // bin.
    cv::Mat m(m_size.height(), m_size.width(), CV_8UC1, const_cast<std::uint8_t*>(m_mask.data()));
    cv::Mat bin;
    // Values above 127 become 255 and all others 0, so 128 and up count as selected.
    cv::threshold(m, bin, 127, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    // RETR_LIST returns outer boundaries and holes in one flat list, and CHAIN_APPROX_SIMPLE keeps
    // only the end points of straight runs.
    cv::findContours(bin, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    for (const auto& c : contours) {
        QPolygon poly;
        poly.reserve(int(c.size()));
        for (const cv::Point& p : c)
            poly << QPoint(p.x, p.y);
        result.push_back(poly);
    }
    return result;
}

} // namespace kestrova
