/*
 * Turns pointer samples into evenly spaced dabs. Each dab renders tip coverage and then, depending
 * on the mode, does one of three things: it filters pixels read through the backup and blends them
 * into the layer, it drags a carried colour patch (smudge), or it records marks that finish()
 * inpaints in one pass. m_backup keeps each touched tile's saved colours and a per-pixel mask
 * holding the highest coverage reached so far, so a pixel changes again only when a later dab
 * covers it more, and it is always mixed from the saved colour. Filtered tiles and pixelize block
 * means are cached for the whole stroke, so each is computed once however often dabs return.
 */
#include "engine/paint/retouch.h"

#include "engine/document/selection.h"
#include "engine/paint/brush_tip.h"
#include "engine/paint/retouch_filters.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <unordered_map>

namespace kestrova {

namespace {

constexpr double kSpacing = 0.25; // of the pressure-scaled tip's larger side
constexpr int kFull = 255 * 255;  // coverage × selection at full strength

// Rgb24 and Rgb32 both map to three 8-bit channels, because before() drops Rgb32's fourth byte.
int colourType(PixelFormat f) {
    switch (f) {
    case PixelFormat::Gray8:
        return CV_8UC1;
    case PixelFormat::Rgb48:
        return CV_16UC3;
    default:
        return CV_8UC3;
    }
}

// b + (r − b) × w / kFull, rounded half away from zero (32-bit arithmetic suffices for 8 bits).
template <typename T> T mixed(int b, int r, int w) {
    using Wide = std::conditional_t<sizeof(T) == 1, std::int32_t, std::int64_t>;
    // Example: b 100, r 200, w = kFull/2 = 32512. Then d = 3251200, adding 32512 gives 3283712,
    // and dividing by 65025 gives 50, so the result is 150. 16-bit samples need 64 bits because
    // 65535 × 65025 overflows int32.
    const Wide d = Wide(r - b) * w;
    return T(b + (d + (d >= 0 ? kFull / 2 : -kFull / 2)) / kFull);
}

} // namespace

// The colour the smudge carries: a patch of (2 hx + 1) × (2 hy + 1) samples around the tip
// centre, so whatever it picked up moves with the tip along the drag.
struct RetouchStroke::Smudge {
    // After every laying dab, carried moves towards the pixels the tip passed over.
    cv::Mat carried;                       // CV_32FC(channels)
    cv::Mat weights, cover, current, laid; // working buffers kept from dab to dab
    int hx = 0;
    int hy = 0;
    // Set by the first dab, which only picks colour up and paints nothing.
    bool picked = false;
};

// Per-stroke caches, so revisiting dabs never refilter a tile or re-average a block.
struct RetouchStroke::Cache {
    std::unordered_map<std::uint64_t, cv::Mat> filtered;      // tile (x, y) → its filtered pixels
    std::unordered_map<std::uint64_t, cv::Scalar> blockMeans; // pixelize block (x, y) → mean
};

// Returns a copy with every parameter forced into its supported range. Picture falls back to
// Circle because dab() never sets tip.picture.
RetouchParams RetouchParams::clamped() const {
    RetouchParams p = *this;
    p.width = std::max(width, 1.0);
    p.height = std::max(height, 1.0);
    p.feather = std::max(feather, 0.0);
    if (p.shape == BrushShape::Picture)
        p.shape = BrushShape::Circle;
    p.smudgePressure = std::clamp(smudgePressure, 0, 20);
    p.smudgeBlur = std::clamp(smudgeBlur, 0.0, 5.0);
    p.blurRadius = std::clamp(blurRadius, 0.1, 100.0);
    p.motionBlurRadius = std::clamp(motionBlurRadius, 1, 50);
    p.motionBlurSigma = std::clamp(motionBlurSigma, 1, 10000);
    p.autoSharpenIntensity = std::clamp(autoSharpenIntensity, 0, 100);
    p.autoSharpenRate = std::clamp(autoSharpenRate, 0.0, 1.0);
    p.sharpenIntensity = std::clamp(sharpenIntensity, 1, 100);
    p.sharpenNeighbourhood = std::clamp(sharpenNeighbourhood, 1, 100);
    p.unsharpenAmount = std::clamp(unsharpenAmount, 0.0, 5.0);
    p.unsharpenThreshold = std::clamp(unsharpenThreshold, 0.0, 1.0);
    p.unsharpenRadius = std::clamp(unsharpenRadius, 1, 100);
    p.smoothRadius = std::clamp(smoothRadius, 1, 50);
    p.pixelizeBlockSize = std::clamp(pixelizeBlockSize, 1, Bitmap::kMaxSide);
    p.brightnessAdjustment = std::clamp(brightnessAdjustment, -255, 255);
    p.saturationAmount = std::clamp(saturationAmount, -100, 100);
    p.waveAmplitude = std::clamp(waveAmplitude, 1, 10000);
    // Wraps negatives too: −30 % 360 is −30, adding 360 gives 330, and 330 % 360 stays 330.
    p.wavePhase = ((wavePhase % 360) + 360) % 360;
    p.waveLength = std::clamp(waveLength, 1, 100000);
    p.inpaintMethod = std::clamp(inpaintMethod, 0, 1);
    // cv::inpaint's cost grows with the square of the range; past 100 px nothing visibly changes.
    p.inpaintRange = std::clamp(inpaintRange, 1, 100);
    return p;
}

RetouchStroke::RetouchStroke(Bitmap& layer, RetouchParams params, const Selection* selection,
                             QPoint layerOffset)
    : m_layer(layer), m_params(params.clamped()), m_offset(layerOffset), m_backup(layer) {
    // An invalid stroke ignores every point and finish(), so it never touches the layer.
    m_valid = !layer.isNull() && supportsFormat(layer.format()) && m_params.mode <= RetouchMode::Inpaint;
    // A null or empty selection counts as none. selectionAt then returns 255, and the whole-run
    // fast paths in blendTile and smudgePixels stay usable.
    if (selection && !selection->isNull() && !selection->isEmpty())
        m_selection = selection;
    // Only smudge needs the carried-colour state; other modes leave m_smudge null and never reach
    // smudgeDab.
    if (m_params.mode == RetouchMode::Smudge)
        m_smudge = std::make_unique<Smudge>();
    m_cache = std::make_unique<Cache>();
}

RetouchStroke::~RetouchStroke() = default;

// Rgb32 is accepted; before(), blendTile and smudgePixels each skip its fourth byte.
bool RetouchStroke::supportsFormat(PixelFormat format) {
    return format == PixelFormat::Gray8 || format == PixelFormat::Rgb24 || format == PixelFormat::Rgb32 ||
           format == PixelFormat::Rgb48;
}

// Spaces dabs along each segment at 25 % of the pressure-scaled larger tip side (at least 1 px).
// m_carry carries the distance left over into the next segment, so spacing stays even across
// samples.
void RetouchStroke::addPoint(const StrokePoint& point) {
    if (!m_valid || m_finished)
        return;
    const double size = std::max(m_params.width, m_params.height);
    auto step = [&](double pressure) {
        return std::max(1.0, kSpacing * size * std::clamp(pressure, 0.0, 1.0));
    };
    if (!m_hasPoint) {
        m_hasPoint = true;
        m_last = point;
        dab(point.pos, point.pressure);
        m_carry = step(point.pressure);
        return;
    }
    const QPointF d = point.pos - m_last.pos;
    const double length = std::hypot(d.x(), d.y());
    double t = m_carry;
    // Example: size 40 at pressure 1 gives a step of 10. With carry 10 and a segment of length 25,
    // dabs fall at 10 and 20, t ends at 30, and 5 is carried over. t is always at least 1, so a
    // zero-length segment never divides by zero.
    while (t <= length) {
        const double f = t / length;
        const double pressure = m_last.pressure + (point.pressure - m_last.pressure) * f;
        dab(m_last.pos + d * f, pressure);
        t += step(pressure);
    }
    m_carry = t - length;
    m_last = point;
}

// Inpainting happens only here, once, over every mark the dabs collected; later points are
// ignored.
void RetouchStroke::finish() {
    if (!m_valid || m_finished)
        return;
    m_finished = true;
    if (m_params.mode == RetouchMode::Inpaint)
        inpaint();
}

QRect RetouchStroke::takeDirtyRect() {
    const QRect r = m_dirty;
    m_dirty = QRect();
    return r;
}

// Looks up the selection at the layer pixel shifted by m_offset; 255 (full strength) when there is
// no selection.
int RetouchStroke::selectionAt(int x, int y) const {
    return m_selection ? m_selection->valueAt(x + m_offset.x(), y + m_offset.y()) : 255;
}

// m_changed keeps growing for the undo step, while m_dirty is emptied by each takeDirtyRect().
void RetouchStroke::noteChanged(const QRect& r) {
    m_changed |= r;
    m_dirty |= r;
}

void RetouchStroke::dab(QPointF centre, double pressure) {
    // Counted even when pressure 0 makes the dab paint nothing. Pressure scales width and height
    // but not feather.
    ++m_dabs;
    const double p = std::clamp(pressure, 0.0, 1.0);
    if (p <= 0)
        return;
    TipGeometry tip;
    tip.shape = m_params.shape;
    tip.width = m_params.width * p;
    tip.height = m_params.height * p;
    tip.feather = m_params.feather;
    if (m_params.mode == RetouchMode::Smudge) {
        smudgeDab(centre, tip);
        return;
    }
    // Clipped to the layer, so renderTip computes only pixels that exist.
    const QRect area = tipBounds(tip, centre) & QRect(QPoint(0, 0), m_layer.size());
    if (area.isEmpty())
        return;
    renderTip(tip, centre, area, m_coverage);
    // Inpaint only records coverage now; its pixels change at finish().
    if (m_params.mode == RetouchMode::Inpaint)
        markDab(area, m_coverage);
    else
        filterDab(area, m_coverage);
}

// Builds a Mat of colourType from the backup, copying each row run by run within each tile,
// because m_backup.before(x, y) is contiguous only up to the tile's edge. With scratch set, the
// buffer comes from retouch::scratchMat instead of a fresh allocation.
cv::Mat RetouchStroke::before(const QRect& rect, bool scratch) const {
    const int type = colourType(m_layer.format());
    cv::Mat m = scratch ? retouch::scratchMat(0, rect.height(), rect.width(), type)
                        : cv::Mat(rect.height(), rect.width(), type);
    const int bpp = m_backup.bytesPerPixel();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        std::uint8_t* o = m.ptr<std::uint8_t>(y - rect.top());
        for (int x0 = rect.left(); x0 <= rect.right();) {
            // x1 is the next multiple of kTile after x0, or the rect's end if that comes first.
            const int x1 = std::min(rect.right() + 1, (x0 / TileBackup::kTile + 1) * TileBackup::kTile);
            const std::uint8_t* s = m_backup.before(x0, y);
            if (bpp == 4) { // Rgb32: leave the padding byte out
                std::uint8_t* d = o + std::size_t(x0 - rect.left()) * 3;
                for (int x = x0; x < x1; ++x, s += 4, d += 3)
                    std::memcpy(d, s, 3);
            } else {
                std::memcpy(o + std::size_t(x0 - rect.left()) * bpp, s, std::size_t(x1 - x0) * bpp);
            }
            x0 = x1;
        }
    }
    return m;
}

namespace {
std::uint64_t tileKey(int x, int y) {
    return (std::uint64_t(std::uint32_t(y / TileBackup::kTile)) << 32) | std::uint32_t(x / TileBackup::kTile);
}
} // namespace

// Only tiles where this dab raises some pixel above the mask get blended. Of those, the ones not
// yet cached are filtered together over their bounding rectangle.
void RetouchStroke::filterDab(const QRect& area, const std::vector<std::uint8_t>& cov) {
    // The tiles where the dab raises some pixel's coverage (the others need no filtering).
    thread_local std::vector<std::pair<Tile*, QRect>> rising;
    rising.clear();
    QRect missing;
    m_backup.forEachTile(area, [&](Tile& tile, const QRect& part) {
        const int tw = tile.rect.width();
        for (int y = part.top(); y <= part.bottom(); ++y) {
            const std::uint8_t* c =
                cov.data() + std::size_t(y - area.top()) * area.width() + (part.left() - area.left());
            const std::uint8_t* m =
                tile.mask.data() + std::size_t(y - tile.rect.top()) * tw + (part.left() - tile.rect.left());
            for (int i = 0; i < part.width(); ++i)
                if (c[i] > m[i]) {
                    // The lambda returns on the first rising pixel, so each tile part is listed
                    // once; blendTile then checks every pixel against the mask again.
                    rising.emplace_back(&tile, part);
                    if (!m_cache->filtered.count(tileKey(tile.rect.left(), tile.rect.top())))
                        missing |= tile.rect;
                    return;
                }
        }
    });
    // One filter call for all the tiles this dab reaches first (OpenCV's set-up per call costs
    // about as much as a small tile's filtering).
    if (!missing.isEmpty())
        filterTiles(missing);
    // at() always finds the tile, since each rising tile was either cached already or lies inside
    // missing.
    for (const auto& [tile, part] : rising)
        blendTile(*tile, part, m_cache->filtered.at(tileKey(tile->rect.left(), tile->rect.top())),
                  tile->rect.topLeft(), area, cov.data());
}

// Filters rect in one call, reading the larger source region from filterSource so pixels near the
// edges see their neighbours. The result is then cached tile by tile as ROI slices that share its
// data.
void RetouchStroke::filterTiles(const QRect& rect) {
    cv::Mat result;
    if (m_params.mode == RetouchMode::Pixelize) {
        result = pixelized(rect);
    } else {
        const QRect layerRect(QPoint(0, 0), m_layer.size());
        const int depth = CV_MAT_DEPTH(colourType(m_layer.format()));
        const QRect src = retouch::filterSource(m_params, rect, depth, layerRect);
        result = retouch::applyFilter(m_params, before(src, true), src, rect);
    }
    const int t = TileBackup::kTile;
    for (int y = rect.top(); y <= rect.bottom(); y += t)
        for (int x = rect.left(); x <= rect.right(); x += t) {
            const std::uint64_t key = tileKey(x, y);
            // A tile that is already cached keeps its first result.
            if (m_cache->filtered.count(key))
                continue;
            // Clipped to rect, so edge tiles get their shorter size.
            const QRect tile = QRect(x, y, t, t) & rect;
            m_cache->filtered.emplace(
                key, result(cv::Rect(x - rect.left(), y - rect.top(), tile.width(), tile.height())));
        }
}

// Fills rect with each overlapping block's rounded mean. Blocks are aligned to multiples of b from
// the layer origin and averaged over the whole block (clipped to the layer), so partial dabs agree
// on a block's colour. Example: b 8 and rect x 10..20 touch blocks 1 and 2, which are x 8..15 and
// 16..23.
cv::Mat RetouchStroke::pixelized(const QRect& rect) {
    const int b = m_params.pixelizeBlockSize;
    const QRect layerRect(QPoint(0, 0), m_layer.size());
    cv::Mat res(rect.height(), rect.width(), colourType(m_layer.format()));
    for (int by = rect.top() / b; by <= rect.bottom() / b; ++by)
        for (int bx = rect.left() / b; bx <= rect.right() / b; ++bx) {
            const QRect block = QRect(bx * b, by * b, b, b) & layerRect;
            // Block indices packed in tileKey's layout: row high, column low.
            const std::uint64_t key = (std::uint64_t(std::uint32_t(by)) << 32) | std::uint32_t(bx);
            auto it = m_cache->blockMeans.find(key);
            if (it == m_cache->blockMeans.end()) {
                const cv::Scalar mean = cv::mean(before(block));
                cv::Scalar r;
                for (int c = 0; c < 4; ++c)
                    r[c] = double(std::lround(mean[c]));
                it = m_cache->blockMeans.emplace(key, r).first;
            }
            const QRect part = (block & rect).translated(-rect.topLeft());
            res(cv::Rect(part.x(), part.y(), part.width(), part.height())).setTo(it->second);
        }
    return res;
}

// Blends result into the layer over part of one tile; result's (0, 0) lies at origin. With cov (a
// dab), only pixels whose coverage exceeds the mask change, and the mask is raised to that
// coverage. With cov null (from inpaint), the mask itself is the weight. The mix always starts
// from the tile's saved colour, so overlapping dabs never compound.
void RetouchStroke::blendTile(Tile& tile, const QRect& part, const cv::Mat& result, QPoint origin,
                              const QRect& area, const std::uint8_t* cov) {
    const PixelFormat format = m_layer.format();
    const int bpp = m_backup.bytesPerPixel();
    const int channels = format == PixelFormat::Gray8 ? 1 : 3;
    const bool wide = format == PixelFormat::Rgb48;
    const int tw = tile.rect.width();
    // Runs of fully covered, unselected-free pixels are copied whole from the result (its
    // samples are laid out as the layer's unless the layer is Rgb32).
    const bool runs = cov && !m_selection && bpp != 4;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const int ty = y - tile.rect.top();
        std::uint8_t* mask = tile.mask.data() + std::size_t(ty) * tw;
        const std::uint8_t* beforeRow = tile.colour.data() + std::size_t(ty) * tw * bpp;
        const std::uint8_t* c =
            cov ? cov + std::size_t(y - area.top()) * area.width() + (part.left() - area.left()) : nullptr;
        const std::uint8_t* res = result.ptr<std::uint8_t>(y - origin.y());
        std::uint8_t* out = m_layer.row(y);
        int lo = -1, hi = -1;
        for (int x = part.left(); x <= part.right(); ++x) {
            const int tx = x - tile.rect.left();
            // Copying is correct even where an earlier dab partly raised the mask: at coverage 255
            // with no selection, the mix equals the result.
            if (runs && c[x - part.left()] == 255 && mask[tx] < 255) {
                int end = x + 1;
                while (end <= part.right() && c[end - part.left()] == 255 &&
                       mask[end - tile.rect.left()] < 255)
                    ++end;
                std::memcpy(out + std::size_t(x) * bpp, res + std::size_t(x - origin.x()) * bpp,
                            std::size_t(end - x) * bpp);
                // The whole run's mask goes to 255, so later dabs skip these pixels.
                std::memset(mask + tx, 255, std::size_t(end - x));
                if (lo < 0)
                    lo = x;
                hi = end - 1;
                x = end - 1;
                continue;
            }
            int weight;
            if (c) { // a dab: only where it raises the stroke's coverage
                const int v = c[x - part.left()];
                // Example: an earlier dab left 180. A 120 here is skipped; a 200 re-mixes from the
                // saved colour at 200/255.
                if (v <= mask[tx])
                    continue;
                mask[tx] = std::uint8_t(v);
                weight = v;
            } else { // the marks of the heal
                weight = mask[tx];
            }
            if (m_selection)
                weight *= selectionAt(x, y);
            else
                weight *= 255;
            if (weight == 0)
                continue;
            const int rx = x - origin.x();
            if (wide) {
                const auto* b = reinterpret_cast<const std::uint16_t*>(beforeRow + std::size_t(tx) * bpp);
                const auto* r = reinterpret_cast<const std::uint16_t*>(res) + rx * 3;
                auto* o = reinterpret_cast<std::uint16_t*>(out + std::size_t(x) * bpp);
                for (int k = 0; k < 3; ++k)
                    o[k] = weight == kFull ? r[k] : mixed<std::uint16_t>(b[k], r[k], weight);
            } else {
                const std::uint8_t* b = beforeRow + std::size_t(tx) * bpp;
                const std::uint8_t* r = res + rx * channels;
                std::uint8_t* o = out + std::size_t(x) * bpp;
                if (weight == kFull) {
                    for (int k = 0; k < channels; ++k)
                        o[k] = r[k];
                } else {
                    for (int k = 0; k < channels; ++k)
                        o[k] = mixed<std::uint8_t>(b[k], r[k], weight);
                }
            }
            if (lo < 0)
                lo = x;
            hi = x;
        }
        // One changed rectangle per row, from the first to the last pixel written.
        if (lo >= 0)
            noteChanged(QRect(lo, y, hi - lo + 1, 1));
    }
}

// Each dab after the first lays the carried patch on the layer and then moves the carried colour
// towards what lay beneath it. The patch is carried's footprint around floor(centre). Example:
// width 30 gives hx = 17, so 35 samples across.
void RetouchStroke::smudgeDab(QPointF centre, const TipGeometry& tip) {
    Smudge& s = *m_smudge;
    if (s.carried.empty()) {
        // Set once from the unscaled size, so every later patch matches carried's dimensions
        // whatever the pressure.
        s.hx = int(std::ceil(m_params.width / 2)) + 2;
        s.hy = int(std::ceil(m_params.height / 2)) + 2;
    }
    const QRect patch(int(std::floor(centre.x())) - s.hx, int(std::floor(centre.y())) - s.hy, 2 * s.hx + 1,
                      2 * s.hy + 1);
    const QRect area = patch & QRect(QPoint(0, 0), m_layer.size());
    // A patch entirely off the layer does nothing, not even the first pick-up.
    if (area.isEmpty())
        return;
    const PixelFormat format = m_layer.format();
    const int bpp = m_backup.bytesPerPixel();
    const int channels = format == PixelFormat::Gray8 ? 1 : 3;
    const bool wide = format == PixelFormat::Rgb48;
    auto sample = [&](const std::uint8_t* p, int k) -> float {
        return wide ? float(reinterpret_cast<const std::uint16_t*>(p)[k]) : float(p[k]);
    };
    // The first dab paints nothing; it only fills carried.
    if (!s.picked) {
        // Pick up the colour under the tip; beyond the layer the edge repeats.
        cv::Mat patchMat(patch.height(), patch.width(), CV_32FC(channels));
        for (int py = 0; py < patch.height(); ++py) {
            const int y = std::clamp(patch.top() + py, 0, m_layer.height() - 1);
            const std::uint8_t* row = m_layer.constRow(y);
            float* d = patchMat.ptr<float>(py);
            for (int px = 0; px < patch.width(); ++px) {
                const int x = std::clamp(patch.left() + px, 0, m_layer.width() - 1);
                for (int k = 0; k < channels; ++k)
                    d[px * channels + k] = sample(row + std::size_t(x) * bpp, k);
            }
        }
        s.carried = patchMat;
        s.picked = true;
        return;
    }
    // Share of the carried colour kept from dab to dab and laid down at full coverage.
    const float keep = float(m_params.smudgePressure / 20.0);
    // Example: smudgePressure 15 gives keep 0.75, so where coverage is full the layer takes 75 %
    // carried colour and carried keeps 75 % of itself.
    if (keep == 0)
        return; // nothing is carried
    renderTip(tip, centre, area, m_coverage);
    m_backup.capture(area); // the pixels about to change, for undo
    if (format == PixelFormat::Gray8)
        smudgePixels<std::uint8_t, 1>(patch, area, keep);
    else if (wide)
        smudgePixels<std::uint16_t, 3>(patch, area, keep);
    else
        smudgePixels<std::uint8_t, 3>(patch, area, keep);
    // Blurring carried after each dab spreads its colour out as it is dragged.
    if (m_params.smudgeBlur > 0)
        cv::GaussianBlur(s.carried, s.carried, cv::Size(0, 0), m_params.smudgeBlur, 0, cv::BORDER_REPLICATE);
}

// Weights are keep × coverage × selection. Each sample becomes cur + (in − cur) × weight, and
// carried becomes keep × carried + (1 − keep) × the pre-dab pixels over the whole area. Example:
// keep 0.75, full coverage, in 200, cur 100 gives a pixel of 175, and carried becomes 175 too.
template <typename T, int Channels>
void RetouchStroke::smudgePixels(const QRect& patch, const QRect& area, float keep) {
    const int bpp = m_backup.bytesPerPixel();
    const float top = float(std::numeric_limits<T>::max());
    const float fresh = 1 - keep;
    Smudge& s = *m_smudge;
    // Per pixel: keep × coverage × selection.
    cv::Mat& weights = s.weights;
    if (!m_selection && bpp != 4) {
        const cv::Mat cov(area.height(), area.width(), CV_8UC1, m_coverage.data());
        // Bounding box of the nonzero coverage, recorded as one changed rectangle.
        const cv::Rect touched = cv::boundingRect(cov);
        if (touched.empty())
            return;
        noteChanged(QRect(area.left() + touched.x, area.top() + touched.y, touched.width, touched.height));
        // Example: coverage 128 with keep 0.5 gives a weight of about 0.251.
        cov.convertTo(weights, CV_32F, keep / 255.0);
    } else {
        weights.create(area.height(), area.width(), CV_32FC1);
    }
    // This loop runs only with a selection or for Rgb32. It builds the weights and records each
    // row's changed span.
    for (int y = area.top(); y <= area.bottom() && (m_selection || bpp == 4); ++y) {
        float* weight = weights.ptr<float>(y - area.top());
        const std::uint8_t* c = m_coverage.data() + std::size_t(y - area.top()) * area.width();
        int lo = -1, hi = -1;
        for (int i = 0; i < area.width(); ++i) {
            float k = 0;
            if (c[i] != 0) {
                const int sel = m_selection ? selectionAt(area.left() + i, y) : 255;
                k = keep * float(c[i] * sel) * (1.0f / kFull);
                if (k > 0) {
                    if (lo < 0)
                        lo = area.left() + i;
                    hi = area.left() + i;
                }
            }
            weight[i] = k;
        }
        if (bpp == 4) { // Rgb32: per pixel, skipping the padding byte
            float* car = s.carried.ptr<float>(y - patch.top()) + (area.left() - patch.left()) * Channels;
            T* p = reinterpret_cast<T*>(m_layer.row(y) + std::size_t(area.left()) * bpp);
            for (int i = 0; i < area.width(); ++i)
                for (int ch = 0; ch < Channels; ++ch) {
                    const int j = i * Channels + ch;
                    T& sample = p[i * bpp + ch];
                    const float cur = float(sample);
                    const float in = car[j];
                    // carried is updated from the sample before this dab writes it, the same order
                    // as the whole-area pass.
                    car[j] = in * keep + cur * fresh;
                    // Adding 0.5 before truncation rounds to the nearest value; the result is then
                    // clamped to 0..max.
                    sample = T(std::min(std::max(cur + (in - cur) * weight[i] + 0.5f, 0.0f), top));
                }
        }
        if (lo >= 0)
            noteChanged(QRect(lo, y, hi - lo + 1, 1));
    }
    if (bpp == 4)
        return;
    // The other formats in whole-area passes (OpenCV's vectorised arithmetic): where the weight
    // is 0 a sample is written back unchanged.
    cv::Mat layerArea = m_layer.asMat()(cv::Rect(area.x(), area.y(), area.width(), area.height()));
    cv::Mat in = s.carried(
        cv::Rect(area.left() - patch.left(), area.top() - patch.top(), area.width(), area.height()));
    cv::Mat& cur = s.current;
    cv::Mat& laid = s.laid;
    layerArea.convertTo(cur, CV_32F);
    if (sizeof(T) == 1) {
        // cv::blendLinear divides by the weights' sum plus 1e-5: harmless to 8-bit rounding.
        cv::subtract(cv::Scalar::all(1.0), weights, s.cover);
        cv::blendLinear(in, cur, weights, s.cover, laid);
    } else {
        // 16 bits would feel that 1e-5: cur + (in − cur) × weight instead.
        if (Channels == 3) {
            // cv::multiply needs matching channel counts, so the single weight plane is repeated
            // three times.
            const cv::Mat planes[3] = {weights, weights, weights};
            cv::merge(planes, 3, s.cover);
        } else {
            s.cover = weights;
        }
        cv::subtract(in, cur, laid);
        cv::multiply(laid, s.cover, laid);
        laid += cur;
    }
    // convertTo rounds and saturates back to the layer's sample type.
    laid.convertTo(layerArea, layerArea.type());
    // in is a view into carried, so this updates carried in place from cur, the pre-dab pixels.
    cv::addWeighted(in, keep, cur, fresh, 0, in);
}

// Raises each tile's mask to this dab's coverage, taking the maximum so a mark never drops, and
// widens m_marked by each row's touched span. The layer itself is left unchanged.
void RetouchStroke::markDab(const QRect& area, const std::vector<std::uint8_t>& cov) {
    m_backup.forEachTile(area, [&](Tile& tile, const QRect& part) {
        const int tw = tile.rect.width();
        for (int y = part.top(); y <= part.bottom(); ++y) {
            const std::uint8_t* c =
                cov.data() + std::size_t(y - area.top()) * area.width() + (part.left() - area.left());
            std::uint8_t* m =
                tile.mask.data() + std::size_t(y - tile.rect.top()) * tw + (part.left() - tile.rect.left());
            int lo = -1, hi = -1;
            for (int i = 0; i < part.width(); ++i) {
                if (c[i] == 0)
                    continue;
                m[i] = std::max(m[i], c[i]);
                if (lo < 0)
                    lo = i;
                hi = i;
            }
            if (lo >= 0)
                m_marked |= QRect(part.left() + lo, y, hi - lo + 1, 1);
        }
    });
}

// Inpaints the pixels read through the backup over the marked rectangle, widened by range + 3 and
// clipped to the layer. It then blends the result back through blendTile, using each mark's mask
// value times the selection as the weight.
void RetouchStroke::inpaint() {
    if (m_marked.isEmpty())
        return;
    const int range = m_params.inpaintRange;
    // The marks plus the neighbourhood inpainting reads (range) and a few pixels to spare.
    const QRect region =
        m_marked.adjusted(-range - 3, -range - 3, range + 3, range + 3) & QRect(QPoint(0, 0), m_layer.size());
    const cv::Mat src = before(region);
    cv::Mat mask = cv::Mat::zeros(region.height(), region.width(), CV_8UC1);
    bool any = false;
    for (int y = m_marked.top(); y <= m_marked.bottom(); ++y) {
        std::uint8_t* mrow = mask.ptr<std::uint8_t>(y - region.top());
        for (int x = m_marked.left(); x <= m_marked.right(); ++x) {
            const Tile* t = m_backup.find(x, y);
            // Any nonzero mark enters the binary mask. Unselected and unmarked pixels stay outside
            // it and serve as known surroundings.
            if (!t || t->mask[std::size_t(y - t->rect.top()) * t->rect.width() + (x - t->rect.left())] == 0 ||
                selectionAt(x, y) == 0)
                continue;
            mrow[x - region.left()] = 255;
            any = true;
        }
    }
    if (!any)
        return;
    const int method = m_params.inpaintMethod == 1 ? cv::INPAINT_TELEA : cv::INPAINT_NS;
    cv::Mat result;
    if (src.depth() == CV_16U) { // inpainting takes 16-bit samples one channel at a time
        std::vector<cv::Mat> planes;
        cv::split(src, planes);
        for (cv::Mat& p : planes) {
            cv::Mat r;
            cv::inpaint(p, mask, r, range, method);
            p = r;
        }
        cv::merge(planes, result);
    } else {
        cv::inpaint(src, mask, result, range, method);
    }
    // With null coverage, blendTile weights by the mask. Example: a mark of 128 at full selection
    // takes about half the inpainted colour.
    m_backup.forEachTile(m_marked, [&](Tile& tile, const QRect& part) {
        blendTile(tile, part, result, region.topLeft(), QRect(), nullptr);
    });
}

} // namespace kestrova
