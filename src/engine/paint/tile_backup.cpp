/*
 * Keeps a layer's pre-stroke pixels in 64 × 64 tiles, keyed by tile column and row and copied from
 * the layer the first time each is asked for. Readers (before, beforeAlpha, copy) take a pixel
 * from its tile when one exists and otherwise from the live layer, so a tile must be taken before
 * any write to its pixels, or those readers return the new values.
 */
#include "engine/paint/tile_backup.h"

#include <algorithm>
#include <cstring>

namespace kestrova {

// Bits per pixel divided by 8, so a format under a byte per pixel gets 0 and no colour bytes are
// kept.
TileBackup::TileBackup(const Bitmap& layer) : m_layer(layer), m_bpp(bitsPerPixel(layer.format()) / 8) {}

TileBackup::Tile& TileBackup::tileFor(int x, int y) {
    // Integer division picks the tile: pixel (130, 10) is in tile (2, 0).
    return tileAt(x / kTile, y / kTile);
}

void TileBackup::capture(const QRect& area) {
    // The callback does nothing; forEachTile takes the missing tiles on its own.
    forEachTile(area, [](Tile&, const QRect&) {});
}

TileBackup::Tile& TileBackup::tileAt(int tx, int ty) {
    auto it = m_tiles.find(key(tx, ty));
    if (it != m_tiles.end())
        return *it->second;
    auto tile = std::make_unique<Tile>();
    // Edge tiles are clipped to the layer: on a layer 100 wide, tile column 1 covers x 64..99,
    // width 36.
    tile->rect = QRect(tx * kTile, ty * kTile, kTile, kTile) & QRect(QPoint(0, 0), m_layer.size());
    const int w = tile->rect.width();
    const int h = tile->rect.height();
    tile->colour.resize(std::size_t(w) * m_bpp * h);
    tile->mask.assign(std::size_t(w) * h, 0);
    for (int y = 0; y < h && m_bpp > 0; ++y) // Bw1 (under a byte a pixel): its stroke keeps the bits
        std::memcpy(tile->colour.data() + std::size_t(y) * w * m_bpp,
                    m_layer.constRow(tile->rect.top() + y) + std::size_t(tile->rect.left()) * m_bpp,
                    std::size_t(w) * m_bpp);
    if (m_layer.hasAlpha()) {
        const ConstPlaneView a = m_layer.alphaView();
        tile->alpha.resize(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            std::memcpy(tile->alpha.data() + std::size_t(y) * w, a.row(tile->rect.top() + y) + tile->rect.left(), w);
    }
    return *m_tiles.emplace(key(tx, ty), std::move(tile)).first->second;
}

const TileBackup::Tile* TileBackup::find(int x, int y) const {
    auto it = m_tiles.find(key(x / kTile, y / kTile));
    return it == m_tiles.end() ? nullptr : it->second.get();
}

const std::uint8_t* TileBackup::before(int x, int y) const {
    if (const Tile* t = find(x, y))
        return t->colourAt(x, y, m_bpp);
    // A pixel with no tile has not been written yet, so the layer still holds its pre-stroke
    // value.
    return m_layer.constRow(y) + std::size_t(x) * m_bpp;
}

std::uint8_t TileBackup::beforeAlpha(int x, int y) const {
    // Without an alpha plane every pixel counts as opaque.
    if (!m_layer.hasAlpha())
        return 255;
    if (const Tile* t = find(x, y))
        return t->alphaAt(x, y);
    return m_layer.alphaView().row(y)[x];
}

Bitmap TileBackup::copy(const QRect& rect) const {
    if (rect.isEmpty())
        return {};
    Bitmap result(rect.width(), rect.height(), m_layer.format(), Bitmap::Uninitialized{});
    const bool alpha = m_layer.hasAlpha();
    if (alpha)
        result.ensureAlpha(Bitmap::Uninitialized{});
    const ConstPlaneView layerAlpha = m_layer.alphaView();
    PlaneView outAlpha = result.alphaView();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        std::uint8_t* o = result.row(y - rect.top());
        // Each row is split at tile boundaries because each span may come from a tile or from the
        // layer: left 60, right 70 gives spans 60..63 and 64..70.
        for (int tx = rect.left() / kTile; tx <= rect.right() / kTile; ++tx) {
            const int x0 = std::max(rect.left(), tx * kTile);
            const int x1 = std::min(rect.right() + 1, (tx + 1) * kTile);
            const std::uint8_t* s;
            const std::uint8_t* sa = nullptr;
            if (const Tile* t = find(x0, y)) {
                s = t->colourAt(x0, y, m_bpp);
                if (alpha)
                    sa = t->alpha.data() + std::size_t(y - t->rect.top()) * t->rect.width() + (x0 - t->rect.left());
            } else { // a tile the stroke never touched is unchanged on the layer
                s = m_layer.constRow(y) + std::size_t(x0) * m_bpp;
                if (alpha)
                    sa = layerAlpha.row(y) + x0;
            }
            if (m_bpp > 0)
                std::memcpy(o + std::size_t(x0 - rect.left()) * m_bpp, s, std::size_t(x1 - x0) * m_bpp);
            if (alpha)
                std::memcpy(outAlpha.row(y - rect.top()) + (x0 - rect.left()), sa, std::size_t(x1 - x0));
        }
    }
    return result;
}

std::size_t TileBackup::bytesHeld() const {
    std::size_t n = 0;
    for (const auto& [k, t] : m_tiles)
        n += t->colour.capacity() + t->alpha.capacity() + t->mask.capacity() + sizeof(Tile);
    return n;
}

} // namespace kestrova
