// The compositor: every visible layer blended in one pass per tile. Tiles of the output run on all
// cores; within a tile each layer (and each mask) is read once, row by row, into a small
// straight-alpha RGBA buffer and composited into the tile's accumulator by the operation's row
// function.
#include "engine/compose/composite_layer.h"
#include "engine/compose/layer_effects.h"
#include "engine/compose/layer_source.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

// Hot pixel loops: GCC's -O2 cost model vectorizes almost nothing; these kernels are written
// for the vectorizer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

namespace kestrova {

namespace {

using namespace compose;
using u8 = std::uint8_t;

// Tiles are 256 × 64 output pixels; forEachTile clips the last column and row to the area, so edge
// tiles can be narrower or shorter. A full tile's accumulator is 256 × 64 × 4 = 65536 bytes per
// thread.
constexpr int kTileWidth = 256;
constexpr int kTileHeight = 64;

// Rounded x / 255 for products of two bytes (0..65025), using shifts only. Example: 255 × 255 =
// 65025 becomes 65153, then (65153 + 254) >> 8 = 255; 128 × 255 = 32640 becomes 32768, then (32768
// + 128) >> 8 = 128.
constexpr int div255(int x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// A mask layer's source, and whether its luminance is inverted before it restricts the layer.
struct MaskRef {
    const LayerSource* source;
    bool inverted;
};

// One composited item: the source sampled row by row, the opacity as a byte, the operation's
// general and opaque-backdrop row functions, and the masks multiplied into its alpha. A layer with
// a soft shadow yields two entries that share opacity and masks.
struct Entry {
    const LayerSource* source;
    int opacity; // 0..255
    BlendRowFn row;
    BlendRowOpaqueFn rowOpaque;
    std::vector<MaskRef> masks;
};

// ANDing all alpha bytes keeps 255 only if every one is 255; n = 0 returns true.
bool allOpaque(const u8* rgba, int n) {
    int all = 255;
    for (int i = 0; i < n; ++i)
        all &= rgba[4 * i + 3];
    return all == 255;
}

// The plan owns every LayerSource, and entries and masks point into `sources`. unique_ptr keeps
// those pointers stable as the vector grows, so the plan must outlive any use of its entries.
struct Plan {
    OutputMapping mapping;
    std::vector<std::unique_ptr<LayerSource>> sources;
    std::vector<Entry> entries;
};

// For each layer, the mask layers that act on it: a mask restricts the layer directly below it
// and, when grouped, the layers of its group further down until a mask or another group.
std::vector<std::vector<int>> masksByLayer(std::span<const CompositeLayer> layers) {
    std::vector<std::vector<int>> result(layers.size());
    for (int i = 0; i < int(layers.size()); ++i) {
        if (!layers[i].isMask)
            continue;
        const int g = layers[i].groupIndex;
        // Walks downward from the mask. Another mask always stops the walk. The layer directly
        // below (j == i - 1) is always taken; further layers are taken only when the mask's
        // groupIndex is nonzero and equal to theirs. Example: layers 0 and 1 in group 3, mask 2 in
        // group 3 gives result[1] = {2} and result[0] = {2}; with the mask in group 0, only layer
        // 1 gets it.
        for (int j = i - 1; j >= 0; --j) {
            if (layers[j].isMask)
                break;
            if (j != i - 1 && (g == 0 || layers[j].groupIndex != g))
                break;
            result[j].push_back(i);
        }
    }
    return result;
}

Plan buildPlan(std::span<const CompositeLayer> layers, const OutputMapping& m, bool smooth) {
    Plan plan;
    plan.mapping = m;
    const auto masks = masksByLayer(layers);
    // Mask sources are made lazily and shared. A mask acting on several layers is rendered once
    // into plan.sources, over the whole output rect m.rect.
    std::vector<const LayerSource*> maskSources(layers.size(), nullptr);
    auto maskSource = [&](int i) {
        if (!maskSources[i]) {
            plan.sources.push_back(std::make_unique<LayerSource>(layers[i], m, m.rect, smooth));
            maskSources[i] = plan.sources.back().get();
        }
        return maskSources[i];
    };
    for (int i = 0; i < int(layers.size()); ++i) {
        const CompositeLayer& layer = layers[i];
        // Masks are never drawn themselves. Hidden layers add no entry, and neither do layers
        // whose opacity is not above 0; the negated comparison also skips NaN.
        if (layer.isMask || !layer.visible || !(layer.opacity > 0))
            continue;
        Entry e{};
        // Example: opacity 0.5 gives lround(127.5) = 128.
        e.opacity = int(std::lround(std::clamp(layer.opacity, 0.0, 1.0) * 255));
        e.row = blendOpInfo(layer.operation).compositeRow;
        e.rowOpaque = blendOpInfo(layer.operation).compositeRowOpaque;
        // Masks are resolved before the effects branch, so the shadow entry and the layer entry
        // get the same masks.
        for (int mi : masks[i])
            e.masks.push_back({maskSource(mi), layers[mi].maskInverted});

        if (!hasEffects(layer)) {
            plan.sources.push_back(std::make_unique<LayerSource>(layer, m, m.rect, smooth));
            e.source = plan.sources.back().get();
            // A layer whose source misses the output adds no entry, though maskSource may already
            // have built its masks.
            if (!e.source->bounds().isEmpty())
                plan.entries.push_back(std::move(e));
            continue;
        }
        // Effects read the layer's surroundings: render it over the visible area grown by the
        // effect reach (and shifted back by the shadow offset), then derive shadow and edges.
        const int margin = effectMargin(layer, m.scale);
        const QPoint off = shadowOffset(layer, m.scale);
        const QRect grown = m.rect.adjusted(-margin, -margin, margin, margin);
        // With a shadow offset `off`, the shadow at output p comes from layer pixels at p − off,
        // so the area shifted by −off is rendered as well. Example: rect x 0..99, margin 10, off 5
        // gives grown −10..109 and shifted −15..104, so the union is −15..109.
        const QRect needed = layer.softShadow.enabled ? grown.united(grown.translated(-off)) : grown;
        const LayerSource raw(layer, m, needed, smooth);
        if (raw.bounds().isEmpty())
            continue;
        // One transparent pixel around the layer, so that its outline is seen.
        RgbaBuffer pixels = raw.render(raw.bounds().adjusted(-1, -1, 1, 1).intersected(needed));
        // Derived before applyEdgeEffects, so feathering and glow never alter the shadow.
        RgbaBuffer shadow = softShadow(layer, m.scale, pixels);
        if (!shadow.isEmpty()) {
            // Copies e (opacity and masks) but always blends Normal. It is pushed before the
            // layer's own entry, so it lies beneath the layer.
            Entry s = e;
            s.row = blendOpInfo(BlendOp::Normal).compositeRow;
            s.rowOpaque = blendOpInfo(BlendOp::Normal).compositeRowOpaque;
            plan.sources.push_back(std::make_unique<LayerSource>(std::move(shadow)));
            s.source = plan.sources.back().get();
            plan.entries.push_back(std::move(s));
        }
        applyEdgeEffects(layer, m.scale, pixels);
        plan.sources.push_back(std::make_unique<LayerSource>(std::move(pixels)));
        e.source = plan.sources.back().get();
        plan.entries.push_back(std::move(e));
    }
    return plan;
}

// Renders the tile `tile` (output pixels) into acc (tile.width() × 4 bytes per row).
void renderTile(const Plan& plan, QRect tile, const u8 background[4], u8* acc, std::vector<u8>& src,
                std::vector<u8>& mask) {
    const int tw = tile.width();
    // An opaque background stays opaque under every operation.
    const bool opaqueBackdrop = background[3] == 255;
    for (int y = 0; y < tile.height(); ++y) {
        u8* row = acc + std::size_t(y) * tw * 4;
        // A transparent background zeroes the rows; otherwise each pixel takes the background's
        // four bytes.
        if (background[3] == 0) {
            std::memset(row, 0, std::size_t(tw) * 4);
        } else {
            for (int x = 0; x < tw; ++x)
                std::memcpy(row + x * 4, background, 4);
        }
    }
    // src and mask are per-thread scratch holding one row of the tile; resizing keeps their
    // capacity across tiles.
    src.resize(std::size_t(tw) * 4);
    mask.resize(std::size_t(tw) * 4);
    const OutputMapping& m = plan.mapping;
    for (const Entry& e : plan.entries) {
        // Entries apply in plan order, lower layer indices first, each clipped to the tile.
        const QRect r = e.source->bounds().intersected(tile);
        if (r.isEmpty())
            continue;
        const int n = r.width();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            u8* s = src.data();
            e.source->sampleRow(y, r.left(), n, s);
            // The canvas row under the centre of output row y, passed to the row functions.
            // Example: origin.y 10, scale 2, y 3 gives floor(10 + 3.5 / 2) = 11.
            const int canvasY = int(std::floor(m.origin.y() + (y + 0.5) / m.scale));
            u8* d = acc + (std::size_t(y - tile.top()) * tw + (r.left() - tile.left())) * 4;
            // Fast path: with no masks and a fully opaque destination (the whole backdrop, or just
            // these n pixels), the opaque row function applies the opacity itself. Otherwise
            // opacity and masks are first folded into the source alpha, then the general row
            // function runs.
            if (e.masks.empty() && (opaqueBackdrop || allOpaque(d, n))) {
                e.rowOpaque(s, d, n, canvasY, e.opacity);
                continue;
            }
            // Example: alpha 200 at opacity 128 gives div255(25600) = 100.
            if (e.opacity < 255)
                for (int x = 0; x < n; ++x)
                    s[x * 4 + 3] = u8(div255(s[x * 4 + 3] * e.opacity));
            for (const MaskRef& mr : e.masks) {
                mr.source->sampleRow(y, r.left(), n, mask.data());
                const u8* mp = mask.data();
                for (int x = 0; x < n; ++x, mp += 4) {
                    // Luminance weights 77 + 150 + 29 = 256, then scaled by the mask's alpha, so
                    // transparent mask pixels hide the layer. Example: opaque white gives grey 255
                    // and value 255, so alpha is unchanged; inverted, it gives value 0, so the
                    // layer vanishes there.
                    const int grey = (mp[0] * 77 + mp[1] * 150 + mp[2] * 29 + 128) >> 8;
                    const int value = div255((mr.inverted ? 255 - grey : grey) * mp[3]);
                    s[x * 4 + 3] = u8(div255(s[x * 4 + 3] * value));
                }
            }
            e.row(s, d, n, canvasY);
        }
    }
}

// Runs fn(tileRect, acc) over every tile of `area`, on all cores, in chunks between which
// progress is reported and cancellation checked. Returns false when cancelled.
template <class Fn>
bool forEachTile(QRect area, const OperationHooks& hooks, const Plan& plan, const u8 background[4], Fn&& fn) {
    // Rounded-up division. Example: a 1000 × 300 area gives 4 columns and 5 rows, 20 tiles.
    const int cols = (area.width() + kTileWidth - 1) / kTileWidth;
    const int rows = (area.height() + kTileHeight - 1) / kTileHeight;
    const int count = cols * rows;
    if (count == 0)
        return true;
    // Between chunks progress is reported and cancellation checked; each chunk keeps every core
    // busy with several tiles, so small renders (a view) are not cut into one-tile batches.
    const bool reporting = bool(hooks.progress) || bool(hooks.cancelled);
    const int threads = std::max(1, cv::getNumThreads());
    // Without hooks there is one chunk; otherwise count / (4 × threads), clamped to 1..20.
    // Example: 20 tiles on 8 threads gives 1 chunk; 2000 tiles on 8 threads gives 62, clamped to
    // 20.
    const int chunks = reporting ? std::clamp(count / (4 * threads), 1, 20) : 1;
    for (int c = 0; c < chunks; ++c) {
        if (hooks.isCancelled())
            return false;
        // Products are taken in 64 bits; the boundaries split 0..count exactly with no gap or
        // overlap. Example: count 20 in 3 chunks gives 0..6, 6..13 and 13..20.
        const int begin = int(std::int64_t(count) * c / chunks), end = int(std::int64_t(count) * (c + 1) / chunks);
        cv::parallel_for_(cv::Range(begin, end), [&](const cv::Range& range) {
            // Scratch is reused across tiles and calls on the same worker thread; renderTile
            // writes every pixel of the tile first, so stale contents never show.
            thread_local std::vector<u8> acc, src, mask;
            for (int t = range.start; t < range.end; ++t) {
                // Row-major tile index: t = 5 with 4 columns is column 1 of row 1.
                const int tx = t % cols, ty = t / cols;
                const QRect tile = QRect(area.left() + tx * kTileWidth, area.top() + ty * kTileHeight, kTileWidth,
                                         kTileHeight)
                                       .intersected(area);
                acc.resize(std::size_t(tile.width()) * tile.height() * 4);
                renderTile(plan, tile, background, acc.data(), src, mask);
                fn(tile, acc.data());
            }
        });
        // Progress after each chunk: with 3 chunks it reports 33, 66 and 100.
        hooks.report(int(100 * (c + 1) / chunks));
    }
    return true;
}

// With alpha compositing the backdrop is transparent zeros and `colour` is ignored. Otherwise it
// is the colour with alpha 255, which lets renderTile take the opaque fast path for every unmasked
// entry.
void backgroundBytes(bool alphaCompositing, const QColor& colour, u8 out[4]) {
    if (alphaCompositing) {
        std::memset(out, 0, 4);
        return;
    }
    out[0] = u8(colour.red());
    out[1] = u8(colour.green());
    out[2] = u8(colour.blue());
    out[3] = 255;
}

} // namespace

Bitmap mergeLayers(std::span<const CompositeLayer> layers, QSize canvasSize, bool alphaCompositing,
                   const OperationHooks& hooks) {
    if (!Bitmap::sizeIsAllowed(canvasSize.width(), canvasSize.height()))
        return {};
    Bitmap out(canvasSize.width(), canvasSize.height(), PixelFormat::Rgb24);
    if (out.isNull())
        return {};
    // With alpha compositing the bitmap gets an alpha plane for the tile callback to fill from the
    // accumulator; the callback writes alpha only where alphaView is not null.
    if (alphaCompositing)
        out.ensureAlpha(0);
    const OutputMapping m{QPointF(0, 0), 1.0, QRect(QPoint(0, 0), canvasSize)};
    const Plan plan = buildPlan(layers, m, true);
    u8 background[4];
    backgroundBytes(alphaCompositing, Qt::white, background);
    const ImageView colour = out.view();
    const PlaneView alpha = out.alphaView();
    // Tiles of one area never overlap, so the parallel callbacks write disjoint pixels of `out`.
    const bool ok = forEachTile(m.rect, hooks, plan, background, [&](QRect tile, const u8* acc) {
        for (int y = 0; y < tile.height(); ++y) {
            const u8* a = acc + std::size_t(y) * tile.width() * 4;
            u8* d = colour.row(tile.top() + y) + tile.left() * 3;
            u8* da = alpha.isNull() ? nullptr : alpha.row(tile.top() + y) + tile.left();
            for (int x = 0; x < tile.width(); ++x, a += 4, d += 3) {
                d[0] = a[0];
                d[1] = a[1];
                d[2] = a[2];
                if (da)
                    da[x] = a[3];
            }
        }
    });
    // On cancellation the partly written bitmap is discarded and a null one returned.
    if (!ok)
        return {};
    return out;
}

QImage renderRect(std::span<const CompositeLayer> layers, QRect canvasRect, double scale, const RenderOptions& options,
                  const OperationHooks& hooks) {
    if (canvasRect.isEmpty() || !(scale > 0))
        return {};
    // The output size is the canvas rect scaled and rounded, e.g. 1000 × 600 at 0.25 gives 250 ×
    // 150. It is checked in 64 bits before narrowing to int.
    const std::int64_t w = std::llround(canvasRect.width() * scale);
    const std::int64_t h = std::llround(canvasRect.height() * scale);
    if (!Bitmap::sizeIsAllowed(w, h))
        return {};
    return renderPixels(layers, QPointF(canvasRect.topLeft()), scale, QRect(0, 0, int(w), int(h)), options, hooks);
}

QImage renderPixels(std::span<const CompositeLayer> layers, QPointF origin, double scale, QRect pixels,
                    const RenderOptions& options, const OperationHooks& hooks) {
    if (pixels.isEmpty() || !(scale > 0) || !Bitmap::sizeIsAllowed(pixels.width(), pixels.height()))
        return {};
    QImage out(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    const OutputMapping m{origin, scale, pixels};
    const Plan plan = buildPlan(layers, m, options.smooth);
    u8 background[4];
    backgroundBytes(options.alphaCompositing, options.background, background);
    uchar* bits = out.bits();
    const qsizetype bpl = out.bytesPerLine();
    const bool ok = forEachTile(m.rect, hooks, plan, background, [&](QRect tile, const u8* acc) {
        for (int y = 0; y < tile.height(); ++y) {
            const u8* a = acc + std::size_t(y) * tile.width() * 4;
            // Tiles are in output coordinates and the image covers exactly `pixels`, so its
            // top-left is subtracted to find the image row and column; the straight-alpha
            // accumulator is premultiplied per pixel.
            auto* d = reinterpret_cast<QRgb*>(bits + bpl * (tile.top() - pixels.top() + y)) + (tile.left() - pixels.left());
            for (int x = 0; x < tile.width(); ++x, a += 4)
                d[x] = qPremultiply(qRgba(a[0], a[1], a[2], a[3]));
        }
    });
    if (!ok)
        return {};
    return out;
}

} // namespace kestrova
