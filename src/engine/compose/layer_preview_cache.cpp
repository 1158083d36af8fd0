#include "engine/compose/layer_preview_cache.h"

#include "engine/pixels/convert.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// Formats the compositor reads directly keep their format; the others become Rgb24 first, so
// that area averaging works on real colour samples (not palette indices, packed bits or ink).
Bitmap averagingSource(const Bitmap& source) {
    switch (source.format()) {
    case PixelFormat::Gray8:
    case PixelFormat::Rgb24:
    case PixelFormat::Rgb32: return source;
    default: return convertPixelFormat(source, PixelFormat::Rgb24);
    }
}

Bitmap halve(const Bitmap& above) {
    const QSize size = LayerPreviewCache::levelSize(above.size(), 1);
    Bitmap out(size.width(), size.height(), above.format(), Bitmap::Uninitialized{});
    if (out.isNull())
        return {};
    cv::Mat dst = out.asMat();
    cv::resize(above.asMat(), dst, dst.size(), 0, 0, cv::INTER_AREA);
    if (above.hasAlpha()) {
        out.ensureAlpha(Bitmap::Uninitialized{});
        cv::Mat adst = out.alphaAsMat();
        cv::resize(above.alphaAsMat(), adst, adst.size(), 0, 0, cv::INTER_AREA);
    }
    return out;
}

int maxLevel(QSize size) {
    int level = 0;
    while (true) {
        const QSize next = LayerPreviewCache::levelSize(size, level + 1);
        if (next.width() < LayerPreviewCache::kMinSide || next.height() < LayerPreviewCache::kMinSide)
            return level;
        ++level;
    }
}

} // namespace

QSize LayerPreviewCache::levelSize(QSize size, int level) {
    int w = size.width(), h = size.height();
    for (int i = 0; i < level; ++i) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    return {w, h};
}

int LayerPreviewCache::levelFor(double outputPerSourcePixel, QSize size) {
    if (!(outputPerSourcePixel > 0) || outputPerSourcePixel >= 0.5)
        return 0;
    // Level L has 2^-L of the source's pixels per side: keep at least one per output pixel.
    const int wanted = int(std::floor(std::log2(1.0 / outputPerSourcePixel) + 1e-9));
    return std::clamp(wanted, 0, maxLevel(size));
}

Bitmap LayerPreviewCache::level(Key key, const Bitmap& source, int level) {
    if (source.isNull())
        return {};
    level = std::clamp(level, 0, maxLevel(source.size()));
    if (level == 0)
        return source;

    Bitmap start;
    std::size_t made = 0;
    {
        std::lock_guard lock(m_mutex);
        Entry& e = m_entries[key];
        if (!source.isVersion(e.source))
            e = Entry{source.version(), {}};
        if (int(e.levels.size()) >= level)
            return e.levels[std::size_t(level - 1)];
        made = e.levels.size();
        start = made == 0 ? source : e.levels.back();
    }
    // Made outside the lock: other layers and the UI thread are not held up meanwhile.
    std::vector<Bitmap> built;
    Bitmap above = made == 0 ? averagingSource(start) : start;
    for (int l = int(made) + 1; l <= level; ++l) {
        above = halve(above);
        if (above.isNull())
            return source; // out of memory: the full pixels still draw correctly
        built.push_back(above);
    }
    std::lock_guard lock(m_mutex);
    Entry& e = m_entries[key];
    if (!source.isVersion(e.source))
        e = Entry{source.version(), {}};
    if (e.levels.size() == made)
        e.levels.insert(e.levels.end(), built.begin(), built.end());
    return built.back();
}

Bitmap LayerPreviewCache::levelForScale(Key key, const Bitmap& source, double outputPerSourcePixel) {
    return level(key, source, levelFor(outputPerSourcePixel, source.size()));
}

void LayerPreviewCache::preparePreview(Key key, CompositeLayer& layer, double scale) {
    if (layer.paint || layer.pixels.isNull())
        return;
    const double sourceArea = double(layer.pixels.width()) * layer.pixels.height();
    const double k = scale * std::sqrt(std::abs(layer.rect.width() * layer.rect.height()) / sourceArea);
    const int l = levelFor(k, layer.pixels.size());
    layer.preview = l == 0 ? Bitmap() : level(key, layer.pixels, l);
}

void LayerPreviewCache::retainOnly(std::span<const std::pair<Key, Bitmap>> current) {
    std::unordered_map<Key, const Bitmap*> keep;
    for (const auto& [key, pixels] : current)
        keep.emplace(key, &pixels);
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const auto& item) {
        const auto it = keep.find(item.first);
        return it == keep.end() || !it->second->isVersion(item.second.source);
    });
}

bool LayerPreviewCache::updateRegion(Key key, const Bitmap& source, const QRect& changed) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    Entry& e = it->second;
    if (source.isVersion(e.source))
        return true; // unchanged
    const PixelFormat f = source.format();
    const bool direct = f == PixelFormat::Gray8 || f == PixelFormat::Rgb24 || f == PixelFormat::Rgb32;
    if (!direct || e.levels.empty() || e.levels.front().format() != f ||
        e.levels.front().hasAlpha() != source.hasAlpha() || e.levels.front().size() != levelSize(source.size(), 1)) {
        m_entries.erase(it);
        return false;
    }
    // Each level is made again where it shows the changed pixels, from the level above: halving
    // is an exact 2 × 2 average, so the part made again equals what a whole rebuild would make.
    // Below a level of odd size the halves do not line up with 2 × 2 blocks; those levels go and
    // are made anew on demand (they are small).
    QRect r = changed.intersected(QRect(QPoint(0, 0), source.size()));
    const Bitmap* above = &source;
    std::size_t kept = 0;
    for (; kept < e.levels.size() && !r.isEmpty(); ++kept) {
        const QSize aboveSize = above->size();
        if (aboveSize.width() % 2 || aboveSize.height() % 2)
            break;
        const int x0 = r.left() & ~1, y0 = r.top() & ~1;
        const int x1 = std::min(aboveSize.width(), (r.right() + 2) & ~1);
        const int y1 = std::min(aboveSize.height(), (r.bottom() + 2) & ~1);
        const cv::Rect from(x0, y0, x1 - x0, y1 - y0);
        const cv::Rect to(x0 / 2, y0 / 2, (x1 - x0) / 2, (y1 - y0) / 2);
        Bitmap& level = e.levels[kept];
        cv::Mat dst = level.asMat()(to);
        cv::resize(above->asMat()(from), dst, dst.size(), 0, 0, cv::INTER_AREA);
        if (above->hasAlpha()) {
            cv::Mat adst = level.alphaAsMat()(to);
            cv::resize(above->alphaAsMat()(from), adst, adst.size(), 0, 0, cv::INTER_AREA);
        }
        r = QRect(to.x, to.y, to.width, to.height);
        above = &level;
    }
    e.levels.resize(kept);
    e.source = source.version();
    return true;
}

void LayerPreviewCache::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

std::size_t LayerPreviewCache::byteCount() const {
    std::lock_guard lock(m_mutex);
    std::size_t bytes = 0;
    for (const auto& [key, e] : m_entries)
        for (const Bitmap& b : e.levels)
            bytes += b.byteCount();
    return bytes;
}

int LayerPreviewCache::builtLevels(Key key) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? 0 : int(it->second.levels.size());
}

} // namespace kestrova
