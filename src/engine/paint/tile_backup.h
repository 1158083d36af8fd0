#pragma once
// TileBackup: the pixels of a layer as they were before a stroke, kept in 64 × 64 tiles taken the
// first time the stroke is about to write them. They serve as the stroke's backdrop (a pixel is
// always recomposited from its original value, so overlapping dabs never build up) and, at the
// end, as the undo step's pixels: only tiles the stroke touched are ever copied.
#include "engine/pixels/bitmap.h"

#include <QRect>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kestrova {

class TileBackup {
public:
    static constexpr int kTile = 64;

    struct Tile {
        QRect rect;                       // layer pixels the tile covers (clipped to the layer)
        std::vector<std::uint8_t> colour; // samples before the stroke, row stride rect.width() × bpp
        std::vector<std::uint8_t> alpha;  // alpha before the stroke (empty without an alpha plane)
        std::vector<std::uint8_t> mask;   // per-pixel byte for the stroke's own use, zeroed

        const std::uint8_t* colourAt(int x, int y, int bpp) const {
            return colour.data() + (std::size_t(y - rect.top()) * rect.width() + (x - rect.left())) * bpp;
        }
        std::uint8_t alphaAt(int x, int y) const {
            return alpha.empty() ? 255 : alpha[std::size_t(y - rect.top()) * rect.width() + (x - rect.left())];
        }
    };

    // `layer` must outlive the backup.
    explicit TileBackup(const Bitmap& layer);

    int bytesPerPixel() const { return m_bpp; }
    // The tile holding layer pixel (x, y), taken now when it was not yet (x, y inside the layer).
    Tile& tileFor(int x, int y);
    // Takes every tile that `area` (layer pixels) overlaps.
    void capture(const QRect& area);
    // The tile holding (x, y) when it was taken, else none.
    const Tile* find(int x, int y) const;
    // Pixel (x, y) as it was before the stroke: from its tile, or from the layer when untouched.
    const std::uint8_t* before(int x, int y) const;
    std::uint8_t beforeAlpha(int x, int y) const;
    // `rect` (layer pixels) as it was before the stroke, alpha plane included when the layer has
    // one. Null for an empty rectangle.
    Bitmap copy(const QRect& rect) const;
    // Bytes held by the tiles.
    std::size_t bytesHeld() const;

    // Calls f(tile, part) for every tile `area` overlaps (taken now when needed), `part` being
    // the piece of `area` on that tile, tiles in row order.
    template <typename F>
    void forEachTile(const QRect& area, F&& f) {
        const QRect a = area & QRect(QPoint(0, 0), m_layer.size());
        if (a.isEmpty())
            return;
        for (int ty = a.top() / kTile; ty <= a.bottom() / kTile; ++ty)
            for (int tx = a.left() / kTile; tx <= a.right() / kTile; ++tx) {
                Tile& t = tileAt(tx, ty);
                f(t, t.rect & a);
            }
    }

private:
    Tile& tileAt(int tx, int ty);
    static std::uint64_t key(int tx, int ty) {
        return (std::uint64_t(std::uint32_t(ty)) << 32) | std::uint32_t(tx);
    }

    const Bitmap& m_layer;
    int m_bpp = 0;
    std::unordered_map<std::uint64_t, std::unique_ptr<Tile>> m_tiles;
};

} // namespace kestrova
