/*
 * Paints a brush tip along a pointer path onto a layer, keeping the layer's pixels from before the
 * stroke in a TileBackup so they can be restored and blended against. addPoint spaces dabs along
 * each segment, dab builds the tip from the pressure and tilt and renders its coverage, and
 * paintRow (or cloneRow in clone mode) updates each tile row the tip covers. Every tile keeps a
 * mask of the highest coverage each pixel has had so far, and a pixel is recomposited from its
 * pre-stroke value only when that coverage rises, so overlapping dabs never build up. Each changed
 * run of pixels grows both the changed rectangle, which beforePixels copies, and the dirty
 * rectangle, which takeDirtyRect hands out and clears. Bw1 layers read their pre-stroke bits from
 * m_packed, which is taken from the layer at construction.
 */
#include "engine/paint/stroke.h"

#include "engine/document/selection.h"
#include "engine/pixels/convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace kestrova {

namespace {

// Whole bytes only: the integer division rounds down, so packed formats are addressed by bit and
// never through this count.
int bytesPerPixel(PixelFormat f) {
    return bitsPerPixel(f) / 8;
}

// coverage × opacity × selection at their highest.
constexpr std::int64_t kFull = 255LL * 255 * 255;

// Scrambles a 64-bit value into well-mixed bits; the spray test hashes pixel position with the dab
// count through it, so the choice of sprayed pixels is repeatable and needs no stored random
// state.
std::uint64_t mix(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Packed rows hold the leftmost pixel in the high bit: x = 10 reads byte 1 with mask 0x80 >> 2 =
// 0x20.
bool bitAt(const Bitmap& b, int x, int y) {
    return b.constRow(y)[x >> 3] & (0x80 >> (x & 7));
}

// Sets or clears only pixel x's bit and leaves the other seven pixels of the byte as they were.
void setBit(std::uint8_t* row, int x, bool on) {
    const auto m = std::uint8_t(0x80 >> (x & 7));
    row[x >> 3] = on ? std::uint8_t(row[x >> 3] | m) : std::uint8_t(row[x >> 3] & ~m);
}

// Pixel of a byte-sized `format` → 8-bit R, G, B.
void toRgb8(PixelFormat format, const QVector<QRgb>& palette, const std::uint8_t* p, std::uint8_t* out) {
    // An index beyond the palette reads as black. CMYK gives (255 − ink) × (255 − K) / 255,
    // rounded, so K = 255 yields black whatever the inks. Rgb48 keeps the high byte of each sample
    // (0xABCD → 0xAB). Every other format copies its first three bytes.
    switch (format) {
    case PixelFormat::Gray8:
        out[0] = out[1] = out[2] = p[0];
        break;
    case PixelFormat::Palette8: {
        const QRgb c = p[0] < palette.size() ? palette[p[0]] : 0;
        out[0] = std::uint8_t(qRed(c));
        out[1] = std::uint8_t(qGreen(c));
        out[2] = std::uint8_t(qBlue(c));
        break;
    }
    case PixelFormat::Cmyk32: {
        const int k = 255 - p[3];
        for (int c = 0; c < 3; ++c)
            out[c] = std::uint8_t(((255 - p[c]) * k + 127) / 255);
        break;
    }
    case PixelFormat::Rgb48: {
        const auto* s = reinterpret_cast<const std::uint16_t*>(p);
        out[0] = std::uint8_t(s[0] >> 8);
        out[1] = std::uint8_t(s[1] >> 8);
        out[2] = std::uint8_t(s[2] >> 8);
        break;
    }
    default:
        std::memcpy(out, p, 3);
        break;
    }
}

// Only the tip's geometry and picture reach the clone stroke; every other brush setting keeps its
// default.
BrushParams cloneParams(const TipGeometry& tip) {
    BrushParams p;
    p.shape = tip.shape;
    p.width = tip.width;
    p.height = tip.height;
    p.feather = tip.feather;
    p.angle = tip.angle;
    if (tip.picture)
        p.picture = *tip.picture;
    return p;
}

} // namespace

// A null or empty selection is dropped, so m_selection is null and the per-pixel selection lookups
// are skipped. Erasers take the eraser colour and opacity; on a layer with alpha they lower alpha,
// otherwise they paint that colour.
Stroke::Stroke(Bitmap& layer, BrushParams params, const Selection* selection, QPoint layerOffset)
    : m_layer(layer), m_params(std::move(params)), m_offset(layerOffset), m_backup(layer) {
    if (selection && !selection->isNull() && !selection->isEmpty())
        m_selection = selection;
    if (m_params.fill == BrushFill::Eraser || m_params.fill == BrushFill::SmartEraser) {
        m_opacity = int(roundHalfToEven(std::clamp(m_params.eraserOpacity, 0.0, 1.0) * 255.0));
        m_paintColour = m_params.eraserColour.rgb();
        m_operation = BlendOp::Normal;
        m_mode = layer.hasAlpha() ? Mode::EraseAlpha : Mode::Paint;
        const double t = std::clamp(m_params.tolerance, 0.0, 1.0) * 255.0;
        // The squared RGB distance allowed by the smart eraser: a colour off by t in each channel
        // sits exactly at the limit. Tolerance 0.1 gives t = 25.5 and a limit of 1950.75.
        m_toleranceSq = 3 * t * t;
    } else {
        m_opacity = opacityByte(m_params.opacity);
        m_paintColour = m_params.colour.rgb();
        m_operation = m_params.operation;
    }
    // The operation index is checked against the table size before blendOpInfo is ever asked for
    // it in paintRow.
    m_valid = !layer.isNull() && supportsFormat(layer.format()) && int(m_operation) < kBrushBlendOpCount;
    if (m_params.shape == BrushShape::Picture)
        m_pictureMask = tipPictureMask(m_params.picture);
    if (m_params.fill == BrushFill::Textured && !m_params.texture.isNull())
        m_texture = m_params.texture.convertToFormat(QImage::Format_RGB32);
    // Bw1 tiles keep no colour bytes (paintRow reads none), so the pre-stroke bits are read from
    // this copy instead.
    if (m_valid && layer.format() == PixelFormat::Bw1)
        m_packed = layer;
}

Stroke::Stroke(CloneTag, Bitmap& layer, const TipGeometry& tip, QPoint sourceOffset,
               const Selection* selection, QPoint layerOffset)
    : Stroke(layer, cloneParams(tip), selection, layerOffset) {
    // Set after the delegated constructor has picked Paint or EraseAlpha, so clone mode overrides
    // that choice.
    m_mode = Mode::Clone;
    m_cloneOffset = sourceOffset;
}

Stroke::~Stroke() = default;

bool Stroke::supportsFormat(PixelFormat format) {
    return format != PixelFormat::None;
}

// The palette is attached so the copied indices keep their colours. For Bw1 the bits are rewritten
// from m_packed, since the tiles hold none.
Bitmap Stroke::beforePixels() const {
    Bitmap out = m_backup.copy(m_changed);
    if (out.isNull())
        return out;
    if (m_layer.format() == PixelFormat::Palette8)
        out.setPalette(m_layer.palette());
    if (m_layer.format() == PixelFormat::Bw1)
        for (int y = 0; y < out.height(); ++y) {
            std::uint8_t* row = out.row(y);
            for (int x = 0; x < out.width(); ++x)
                setBit(row, x, bitAt(m_packed, m_changed.left() + x, m_changed.top() + y));
        }
    return out;
}

std::size_t Stroke::bytesHeld() const {
    return m_backup.bytesHeld() + (m_packed.isNull() ? 0 : m_packed.byteCount());
}

// The first point dabs at once and sets the carry to one full step. Later points place dabs at
// distance t from the previous point and step again with the interpolated pressure. Spacing 25,
// size 40 and pressure 1 give a step of 10: a 23-pixel segment with carry 10 dabs at 10 and 20 and
// carries 7 into the next segment. The step is never below 1, so the carry is always positive and
// a zero-length segment places no dab and never divides by zero.
void Stroke::addPoint(const StrokePoint& point) {
    if (!m_valid)
        return;
    const double size = std::max(m_params.width, m_params.height);
    auto step = [&](double pressure) {
        return std::max(1.0, m_params.spacing / 100.0 * size * std::clamp(pressure, 0.0, 1.0));
    };
    if (!m_hasPoint) {
        m_hasPoint = true;
        m_last = point;
        dab(point.pos, point.pressure, point.tiltX, point.tiltY);
        m_carry = step(point.pressure);
        return;
    }
    const QPointF d = point.pos - m_last.pos;
    const double length = std::hypot(d.x(), d.y());
    double t = m_carry;
    while (t <= length) {
        const double f = t / length;
        const double pressure = m_last.pressure + (point.pressure - m_last.pressure) * f;
        dab(m_last.pos + d * f, pressure, m_last.tiltX + (point.tiltX - m_last.tiltX) * f,
            m_last.tiltY + (point.tiltY - m_last.tiltY) * f);
        t += step(pressure);
    }
    m_carry = t - length;
    m_last = point;
}

// Clears what it returns, so each repaint gets only the pixels changed since the last call.
QRect Stroke::takeDirtyRect() {
    const QRect r = m_dirty;
    m_dirty = QRect();
    return r;
}

void Stroke::dab(QPointF centre, double pressure, double tiltX, double tiltY) {
    // Counted before any early return, so zero-pressure and off-layer dabs still advance the count
    // that seeds the spray pattern.
    ++m_dabs;
    const double p = std::clamp(pressure, 0.0, 1.0);
    if (p <= 0)
        return;
    TipGeometry tip;
    // A spray always sprays from a round tip.
    tip.shape = m_params.fill == BrushFill::Spray ? BrushShape::Circle : m_params.shape;
    tip.width = m_params.width * p;
    tip.height = m_params.height * p;
    tip.feather = m_params.fill == BrushFill::SmartEraser ? 0 : m_params.feather;
    tip.angle = m_params.fill == BrushFill::Spray ? 0 : m_params.angle;
    tip.picture = &m_pictureMask;
    // Tilt stretches a round tip along its lean: a 30° tilt gives 1.5 times the longer side,
    // capped at 2.5 times for 90°. The height takes the shorter side, and tiltY is negated because
    // screen y points down.
    if (tip.shape == BrushShape::Circle && (tiltX != 0 || tiltY != 0)) {
        // A tilted pen touches along the direction it leans to (screen y points down, angles
        // are counter-clockwise).
        const double t = std::min(std::hypot(tiltX, tiltY), 90.0);
        const double longer = std::max(tip.width, tip.height);
        tip.height = std::min(tip.width, tip.height);
        tip.width = longer * (1 + t / 60.0);
        tip.angle = std::atan2(-tiltY, tiltX) * 180.0 / std::numbers::pi;
    }
    const QRect area = tipBounds(tip, centre) & QRect(QPoint(0, 0), m_layer.size());
    if (area.isEmpty())
        return;
    // Samples the pre-stroke colour under the centre pixel, so every pixel this dab erases is
    // matched against one fixed colour.
    if (m_params.fill == BrushFill::SmartEraser) {
        const QPoint c(int(std::floor(centre.x())), int(std::floor(centre.y())));
        if (!QRect(QPoint(0, 0), m_layer.size()).contains(c))
            return; // nothing under the centre to match
        beforeRgb8(c.x(), c.y(), m_sample);
    }
    // Coverage is laid out row by row over `area`, so each tile part starts at its row and column
    // offset within `area`.
    renderTip(tip, centre, area, m_coverage);
    m_backup.forEachTile(area, [&](Tile& tile, const QRect& sub) {
        for (int y = sub.top(); y <= sub.bottom(); ++y)
            paintRow(tile, y, sub.left(), sub.right() + 1,
                     m_coverage.data() + std::size_t(y - area.top()) * area.width() +
                         (sub.left() - area.left()),
                     centre, tip);
    });
}

void Stroke::beforeRgb8(int x, int y, std::uint8_t* out) const {
    if (m_layer.format() == PixelFormat::Bw1) {
        out[0] = out[1] = out[2] = bitAt(m_packed, x, y) ? 255 : 0;
        return;
    }
    toRgb8(m_layer.format(), m_layer.palette(), m_backup.before(x, y), out);
}

// Squared RGB distance over at most 256 entries; the strict comparison keeps the lowest index on
// ties. Results are cached per colour for the rest of the stroke.
std::uint8_t Stroke::nearestPaletteIndex(const std::uint8_t* rgb) {
    const QRgb key = qRgb(rgb[0], rgb[1], rgb[2]);
    if (auto it = m_paletteCache.find(key); it != m_paletteCache.end())
        return it->second;
    const QVector<QRgb>& palette = m_layer.palette();
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < std::min<int>(int(palette.size()), 256); ++i) {
        const int dr = qRed(palette[i]) - rgb[0];
        const int dg = qGreen(palette[i]) - rgb[1];
        const int db = qBlue(palette[i]) - rgb[2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    m_paletteCache.emplace(key, std::uint8_t(best));
    return std::uint8_t(best);
}

// Writes an 8-bit R, G, B result into layer row `row` at `x` (every format but Rgb48).
void Stroke::storeRgb8(std::uint8_t* row, int x, const std::uint8_t* r) {
    switch (m_layer.format()) {
    case PixelFormat::Gray8:
        // Weights 11, 16 and 5 out of 32 with +16 for rounding: white gives (255 × 32 + 16) / 32 =
        // 255.
        row[x] = std::uint8_t((r[0] * 11 + r[1] * 16 + r[2] * 5 + 16) / 32);
        break;
    case PixelFormat::Palette8:
        if (!m_layer.palette().isEmpty())
            row[x] = nearestPaletteIndex(r);
        break;
    case PixelFormat::Bw1:
        setBit(row, x, grayOf(r[0], r[1], r[2]) >= 128);
        break;
    case PixelFormat::Cmyk32: {
        std::uint8_t* o = row + std::size_t(x) * 4;
        // The reverse of toRgb8's CMYK read: K = 255 − max channel and inks scaled against that
        // max. Black (max 0) gives zero inks with K = 255.
        const int mx = std::max({int(r[0]), int(r[1]), int(r[2])});
        for (int c = 0; c < 3; ++c)
            o[c] = mx == 0 ? 0 : std::uint8_t(((mx - r[c]) * 255 + mx / 2) / mx);
        o[3] = std::uint8_t(255 - mx);
        break;
    }
    default: // Rgb24, Rgb32 (its fourth byte stays as it was)
        std::memcpy(row + std::size_t(x) * bytesPerPixel(m_layer.format()), r, 3);
        break;
    }
}

// `first` and `last` record the tile columns actually written; flush adds that run to both the
// changed and the dirty rectangles.
void Stroke::paintRow(Tile& tile, int y, int x0, int x1, const std::uint8_t* cov, QPointF centre,
                      const TipGeometry& tip) {
    const int left = tile.rect.left();
    int first = -1;
    int last = -1;
    auto record = [&](int tx) {
        if (first < 0)
            first = tx;
        last = tx;
    };
    auto flush = [&] {
        if (first < 0)
            return;
        const QRect changed(QPoint(left + first, y), QPoint(left + last, y));
        m_changed |= changed;
        m_dirty |= changed;
    };
    if (m_mode == Mode::Clone) {
        cloneRow(tile, y, x0, x1, cov, first, last);
        flush();
        return;
    }
    const PixelFormat format = m_layer.format();
    const bool packed = format == PixelFormat::Bw1;
    const bool rgbBytes = format == PixelFormat::Rgb24 || format == PixelFormat::Rgb32; // R, G, B as they are
    const int bpp = bytesPerPixel(format);
    const int tw = tile.rect.width();
    const int ty = y - tile.rect.top();
    std::uint8_t* mask = tile.mask.data() + std::size_t(ty) * tw;
    const std::uint8_t* before = packed ? nullptr : tile.colour.data() + std::size_t(ty) * tw * bpp;
    const std::uint8_t* beforeAlpha = tile.alpha.empty() ? nullptr : tile.alpha.data() + std::size_t(ty) * tw;
    const QVector<QRgb>& palette = m_layer.palette();
    const bool smart = m_params.fill == BrushFill::SmartEraser;
    const double a = -tip.angle * std::numbers::pi / 180.0;
    const double ca = std::cos(a);
    const double sa = std::sin(a);
    // Density 50 or more sprays every pixel; the chance is compared against the hash's low 32
    // bits, scaled to 2^32.
    const double sprayChance = std::clamp(m_params.sprayDensity * 0.02, 0.0, 1.0);
    const std::uint64_t sprayLimit = std::uint64_t(sprayChance * 4294967296.0);

    // Pixels whose coverage rose: composite them (indices into the tile row, source and backdrop).
    thread_local std::vector<int> idx;
    thread_local std::vector<std::uint8_t> src;
    thread_local std::vector<std::uint8_t> dst;
    const std::size_t room = std::size_t(x1 - x0);
    if (idx.size() < room) {
        idx.resize(room);
        src.resize(4 * room);
        dst.resize(4 * room);
    }
    std::uint8_t* outAlpha = nullptr;
    int n = 0;
    for (int x = x0; x < x1; ++x) {
        int c = cov[x - x0];
        if (c == 0)
            continue;
        // Decided before the mask is touched, so a pixel the spray skips can still be painted by a
        // later dab.
        if (m_params.fill == BrushFill::Spray &&
            (mix((std::uint64_t(std::uint32_t(x)) << 32 | std::uint32_t(y)) ^ mix(std::uint64_t(m_dabs))) &
             0xFFFFFFFFull) >= sprayLimit)
            continue;
        const int tx = x - left;
        // Only a coverage rise repaints a pixel; the backdrop is always the pre-stroke value, so
        // the rise replaces the earlier result rather than adding to it.
        if (c <= mask[tx])
            continue;
        std::uint8_t* b = &dst[4 * std::size_t(n)];
        if (smart || m_mode == Mode::Paint) {
            if (packed)
                b[0] = b[1] = b[2] = bitAt(m_packed, x, y) ? 255 : 0;
            else if (rgbBytes)
                std::memcpy(b, before + std::size_t(tx) * bpp, 3);
            else
                toRgb8(format, palette, before + std::size_t(tx) * bpp, b);
        }
        if (smart) {
            const int dr = b[0] - m_sample[0];
            const int dg = b[1] - m_sample[1];
            const int db = b[2] - m_sample[2];
            if (double(dr * dr + dg * dg + db * db) > m_toleranceSq)
                continue; // another colour: a later dab centred on it may still erase it
        }
        // Raised only after the smart-eraser test, so a rejected pixel stays open to later dabs.
        mask[tx] = std::uint8_t(c);
        int sel = 255;
        if (m_selection)
            sel = m_selection->valueAt(x + m_offset.x(), y + m_offset.y());
        if (m_mode == Mode::EraseAlpha) {
            // Lowers the pre-stroke alpha, so overlaps never compound. Alpha 200 under full
            // coverage, opacity and selection becomes 0; at half the amount it becomes 100,
            // rounded half up.
            const std::int64_t amount = std::int64_t(c) * m_opacity * sel;
            if (amount == 0)
                continue;
            if (!outAlpha)
                outAlpha = m_layer.alphaView().row(y);
            // alpha × (1 − amount / kFull), rounded half up.
            outAlpha[left + tx] =
                std::uint8_t((2 * beforeAlpha[tx] * (kFull - amount) + kFull) / (2 * kFull));
            record(tx);
            continue;
        }
        // Rounded quotient by 255²: full coverage, opacity and selection give exactly 255.
        const int alpha = (c * m_opacity * sel + 32512) / 65025;
        QRgb colour = m_paintColour;
        if (m_params.fill == BrushFill::Gradient || m_params.fill == BrushFill::Textured) {
            const double px = x + 0.5 - centre.x();
            const double py = y + 0.5 - centre.y();
            // The pixel's place in the tip's turned box, 0..1 across each side and 0.5 at the
            // centre.
            const double u = (px * ca + py * sa) / std::max(tip.width, 1e-9) + 0.5;
            const double v = (-px * sa + py * ca) / std::max(tip.height, 1e-9) + 0.5;
            if (m_params.fill == BrushFill::Gradient) {
                // The gradient spans the tip's own box (turned with the tip).
                const QRectF box(0, 0, tip.width, tip.height);
                const double t = gradientMix(m_params.gradient, box, QPointF(u * tip.width, v * tip.height));
                colour = mixColours(m_params.colour.rgb(), m_params.colour2.rgb(), t);
            } else if (!m_texture.isNull()) {
                const int sx = std::clamp(int(u * m_texture.width()), 0, m_texture.width() - 1);
                const int sy = std::clamp(int(v * m_texture.height()), 0, m_texture.height() - 1);
                colour = reinterpret_cast<const QRgb*>(m_texture.constScanLine(sy))[sx];
            }
        }
        idx[n] = tx;
        std::uint8_t* sp = &src[4 * std::size_t(n)];
        sp[0] = std::uint8_t(qRed(colour));
        sp[1] = std::uint8_t(qGreen(colour));
        sp[2] = std::uint8_t(qBlue(colour));
        sp[3] = std::uint8_t(alpha);
        b[3] = beforeAlpha ? beforeAlpha[tx] : 255;
        ++n;
    }
    if (m_mode == Mode::EraseAlpha) {
        flush();
        return;
    }
    if (n == 0)
        return;
    // Composites the n gathered pixels; the results replace dst, alpha included. The row is passed
    // in canvas coordinates.
    blendOpInfo(m_operation).compositeRow(src.data(), dst.data(), n, y + m_offset.y());

    std::uint8_t* out = m_layer.row(y);
    outAlpha = beforeAlpha ? m_layer.alphaView().row(y) : nullptr;
    for (int i = 0; i < n; ++i) {
        const int tx = idx[i];
        const std::uint8_t* r = &dst[4 * i];
        // Rgb48 is written at 16 bits from the pre-stroke samples rather than through the 8-bit
        // result.
        if (format == PixelFormat::Rgb48) {
            const auto* b16 = reinterpret_cast<const std::uint16_t*>(before + std::size_t(tx) * bpp);
            auto* o16 = reinterpret_cast<std::uint16_t*>(out + std::size_t(left + tx) * bpp);
            if (m_operation == BlendOp::Normal) {
                // Straight 16-bit "over": keeps the backdrop's precision and the colour's exact value.
                const double as = src[4 * i + 3] / 255.0;
                const double ab = (beforeAlpha ? beforeAlpha[tx] : 255) / 255.0;
                const double ao = as + ab * (1 - as);
                const int cs[3] = {src[4 * i] * 257, src[4 * i + 1] * 257, src[4 * i + 2] * 257};
                for (int k = 0; k < 3; ++k)
                    o16[k] = ao <= 0 ? b16[k]
                                     : std::uint16_t(std::lround((as * cs[k] + (1 - as) * ab * b16[k]) / ao));
            } else {
                // Other operations: the 8-bit result's change, added at 16-bit precision.
                for (int k = 0; k < 3; ++k)
                    o16[k] = std::uint16_t(std::clamp(b16[k] + (r[k] - (b16[k] >> 8)) * 257, 0, 65535));
            }
        } else if (rgbBytes) {
            std::memcpy(out + std::size_t(left + tx) * bpp, r, 3); // Rgb32's fourth byte stays
        } else {
            storeRgb8(out, left + tx, r);
        }
        if (outAlpha)
            outAlpha[left + tx] = r[3];
    }
    // Indices were gathered left to right, so the first and last are the run's ends.
    first = idx[0];
    last = idx[n - 1];
    flush();
}

// Clone: each covered pixel moves towards the pre-stroke pixel m_cloneOffset away, by coverage ×
// selection; colour is mixed weighted by alpha, so a transparent pixel's hidden colour never
// bleeds in. Full coverage copies the source exactly.
void Stroke::cloneRow(Tile& tile, int y, int x0, int x1, const std::uint8_t* cov, int& first, int& last) {
    // Reads sources from the pre-stroke pixels, so the clone never copies its own fresh paint.
    const PixelFormat format = m_layer.format();
    const bool packed = format == PixelFormat::Bw1;
    const int bpp = bytesPerPixel(format);
    const int left = tile.rect.left();
    const int tw = tile.rect.width();
    const int ty = y - tile.rect.top();
    std::uint8_t* mask = tile.mask.data() + std::size_t(ty) * tw;
    const std::uint8_t* before = packed ? nullptr : tile.colour.data() + std::size_t(ty) * tw * bpp;
    const std::uint8_t* beforeAlpha = tile.alpha.empty() ? nullptr : tile.alpha.data() + std::size_t(ty) * tw;
    const QRect bounds(QPoint(0, 0), m_layer.size());
    const int sy = y + m_cloneOffset.y();
    // A source row off the layer skips the whole row without raising the mask, so a later dab can
    // still reach these pixels.
    if (sy < 0 || sy >= bounds.height())
        return;
    std::uint8_t* out = nullptr;
    std::uint8_t* outAlpha = nullptr;
    for (int x = x0; x < x1; ++x) {
        const int c = cov[x - x0];
        const int tx = x - left;
        const int sx = x + m_cloneOffset.x();
        // A source column off the layer leaves the mask as it was too.
        if (c == 0 || c <= mask[tx] || sx < 0 || sx >= bounds.width())
            continue;
        mask[tx] = std::uint8_t(c);
        const int sel = m_selection ? m_selection->valueAt(x + m_offset.x(), y + m_offset.y()) : 255;
        const int w = c * sel;
        if (w == 0)
            continue;
        if (!out) {
            out = m_layer.row(y);
            outAlpha = beforeAlpha ? m_layer.alphaView().row(y) : nullptr;
        }
        const std::uint8_t as = m_backup.beforeAlpha(sx, sy);
        const std::uint8_t ab = beforeAlpha ? beforeAlpha[tx] : 255;
        // Full coverage and selection copy the source bytes and alpha exactly, with no rounding.
        if (w == 255 * 255) {
            if (packed)
                setBit(out, x, bitAt(m_packed, sx, sy));
            else
                std::memcpy(out + std::size_t(x) * bpp, m_backup.before(sx, sy), std::size_t(bpp));
            if (outAlpha)
                outAlpha[x] = as;
        } else {
            // Colour weights are scaled by each side's alpha, while alpha itself mixes linearly.
            // With f = 0.5, backdrop alpha 0 and source alpha 200, alpha becomes 100 and the
            // colour is the source's alone.
            const double f = w / 65025.0;
            double wb = 1 - f;
            double ws = f;
            if (outAlpha) {
                wb *= ab;
                ws *= as;
                outAlpha[x] = std::uint8_t(std::lround(ab + (as - ab) * f));
            }
            const double sum = wb + ws;
            // Both alphas are zero, so there is no colour to weigh: the backdrop's colour is kept.
            if (sum <= 0) {
                wb = 1;
                ws = 0;
            } else {
                wb /= sum;
                ws /= sum;
            }
            // Indices and bits can't be averaged, so both pixels are mixed as RGB and stored back
            // as the nearest index or a thresholded bit.
            if (format == PixelFormat::Palette8 || packed) {
                std::uint8_t b[3], s[3], r[3];
                beforeRgb8(x, y, b);
                beforeRgb8(sx, sy, s);
                for (int k = 0; k < 3; ++k)
                    r[k] = std::uint8_t(std::lround(b[k] * wb + s[k] * ws));
                storeRgb8(out, x, r);
            } else if (format == PixelFormat::Rgb48) {
                const auto* b16 = reinterpret_cast<const std::uint16_t*>(before + std::size_t(tx) * bpp);
                const auto* s16 = reinterpret_cast<const std::uint16_t*>(m_backup.before(sx, sy));
                auto* o16 = reinterpret_cast<std::uint16_t*>(out + std::size_t(x) * bpp);
                for (int k = 0; k < 3; ++k)
                    o16[k] = std::uint16_t(std::lround(b16[k] * wb + s16[k] * ws));
            } else {
                const std::uint8_t* b = before + std::size_t(tx) * bpp;
                const std::uint8_t* s = m_backup.before(sx, sy);
                const int samples = format == PixelFormat::Rgb32 ? 3 : bpp; // Rgb32's pad byte stays
                std::uint8_t* o = out + std::size_t(x) * bpp;
                for (int k = 0; k < samples; ++k)
                    o[k] = std::uint8_t(std::lround(b[k] * wb + s[k] * ws));
            }
        }
        if (first < 0)
            first = tx;
        last = tx;
    }
}

} // namespace kestrova
