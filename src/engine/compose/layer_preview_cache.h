#pragma once
// LayerPreviewCache: halved copies of layer pixels (a pyramid: 1/2, 1/4, 1/8 … of each side), so
// that a view zoomed out reads a small copy instead of shrinking every full-size layer again for
// each frame. Levels are made on first demand, each from the one above it by area averaging.
//
// Entries are keyed by the caller's layer identity and remember the version of the Bitmap they
// were made from (not a shared copy, which would make the layer's next write copy all its
// pixels): a layer whose pixels were edited or replaced has another version, and its stale levels
// are dropped at the next request unless the editor reported the changed rectangle. Thread-safe: renders on worker threads and the UI thread may ask
// at the same time.
#include "engine/compose/composite_layer.h"
#include "engine/pixels/bitmap.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrova {

class LayerPreviewCache {
public:
    using Key = std::uint64_t;

    // Levels stop before a side would fall below this many pixels.
    static constexpr int kMinSide = 16;

    // The pyramid level that still has at least one pixel per output pixel when `source` pixels
    // are drawn at `outputPerSourcePixel` output pixels each (0 = the source itself), limited to
    // the levels a source of `size` has.
    static int levelFor(double outputPerSourcePixel, QSize size);
    // Size of level `level` of a source of `size` (each halving rounds up).
    static QSize levelSize(QSize size, int level);

    // Level `level` of `source` (level 0 is `source`), made now from the nearest level above it
    // when missing. Null only when `source` is null.
    Bitmap level(Key key, const Bitmap& source, int level);
    // The level the compositor wants for drawing `source` at outputPerSourcePixel (see levelFor).
    Bitmap levelForScale(Key key, const Bitmap& source, double outputPerSourcePixel);
    // Hands the right level to the compositor: sets layer.preview for rendering at `scale` output
    // pixels per canvas pixel (left null when the full pixels are needed). Painted layers are
    // left alone.
    void preparePreview(Key key, CompositeLayer& layer, double scale);

    // Keeps only the entries of `current` layers (identity and present pixels): levels of
    // removed layers and of pixels since changed are freed.
    void retainOnly(std::span<const std::pair<Key, Bitmap>> current);
    // The pixels of `source` (the layer `key`) changed inside `changed` (source pixels) only: the
    // levels are made again there and stay valid. Returns false when the entry was dropped
    // instead (no entry, a format the levels are not made from directly).
    bool updateRegion(Key key, const Bitmap& source, const QRect& changed);
    void clear();
    // Bytes held by the levels (the sources are the layers' own).
    std::size_t byteCount() const;
    // How many levels below the source are made for `key` (for tests).
    int builtLevels(Key key) const;

private:
    struct Entry {
        Bitmap::Version source;     // the pixels the levels were made from
        std::vector<Bitmap> levels; // levels[i] is level i + 1
    };

    mutable std::mutex m_mutex;
    std::unordered_map<Key, Entry> m_entries;
};

} // namespace kestrova
