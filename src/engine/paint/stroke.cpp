#include "engine/paint/stroke.h"

#include "engine/document/selection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace kestrova {

namespace {

int bytesPerPixel(PixelFormat f) {
    return bitsPerPixel(f) / 8;
}

std::uint64_t mix(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Backdrop pixel of `format` → 8-bit R, G, B.
void toRgb8(PixelFormat format, const std::uint8_t* p, std::uint8_t* out) {
    switch (format) {
    case PixelFormat::Gray8:
        out[0] = out[1] = out[2] = p[0];
        break;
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

} // namespace

Stroke::Stroke(Bitmap& layer, BrushParams params, const Selection* selection, QPoint layerOffset)
    : m_layer(layer), m_params(std::move(params)), m_offset(layerOffset), m_backup(layer) {
    m_valid =
        !layer.isNull() && supportsFormat(layer.format()) && int(m_params.operation) < kBrushBlendOpCount;
    if (selection && !selection->isNull() && !selection->isEmpty())
        m_selection = selection;
    m_opacity = opacityByte(m_params.opacity);
    if (m_params.shape == BrushShape::Picture)
        m_pictureMask = tipPictureMask(m_params.picture);
    if (m_params.fill == BrushFill::Textured && !m_params.texture.isNull())
        m_texture = m_params.texture.convertToFormat(QImage::Format_RGB32);
}

Stroke::~Stroke() = default;

bool Stroke::supportsFormat(PixelFormat format) {
    return format == PixelFormat::Gray8 || format == PixelFormat::Rgb24 || format == PixelFormat::Rgb32 ||
           format == PixelFormat::Rgb48;
}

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
        dab(point.pos, point.pressure);
        m_carry = step(point.pressure);
        return;
    }
    const QPointF d = point.pos - m_last.pos;
    const double length = std::hypot(d.x(), d.y());
    double t = m_carry;
    while (t <= length) {
        const double f = t / length;
        const double pressure = m_last.pressure + (point.pressure - m_last.pressure) * f;
        dab(m_last.pos + d * f, pressure);
        t += step(pressure);
    }
    m_carry = t - length;
    m_last = point;
}

QRect Stroke::takeDirtyRect() {
    const QRect r = m_dirty;
    m_dirty = QRect();
    return r;
}

void Stroke::dab(QPointF centre, double pressure) {
    ++m_dabs;
    const double p = std::clamp(pressure, 0.0, 1.0);
    if (p <= 0)
        return;
    TipGeometry tip;
    // A spray always sprays from a round tip.
    tip.shape = m_params.fill == BrushFill::Spray ? BrushShape::Circle : m_params.shape;
    tip.width = m_params.width * p;
    tip.height = m_params.height * p;
    tip.feather = m_params.feather;
    tip.angle = m_params.fill == BrushFill::Spray ? 0 : m_params.angle;
    tip.picture = &m_pictureMask;
    const QRect area = tipBounds(tip, centre) & QRect(QPoint(0, 0), m_layer.size());
    if (area.isEmpty())
        return;
    renderTip(tip, centre, area, m_coverage);
    m_backup.forEachTile(area, [&](Tile& tile, const QRect& sub) {
        for (int y = sub.top(); y <= sub.bottom(); ++y)
            paintRow(tile, y, sub.left(), sub.right() + 1,
                     m_coverage.data() + std::size_t(y - area.top()) * area.width() + (sub.left() - area.left()),
                     centre, tip);
    });
}

void Stroke::paintRow(Tile& tile, int y, int x0, int x1, const std::uint8_t* cov, QPointF centre,
                      const TipGeometry& tip) {
    const PixelFormat format = m_layer.format();
    const int bpp = bytesPerPixel(format);
    const int tw = tile.rect.width();
    const int ty = y - tile.rect.top();
    std::uint8_t* mask = tile.mask.data() + std::size_t(ty) * tw;
    const std::uint8_t* before = tile.colour.data() + std::size_t(ty) * tw * bpp;
    const std::uint8_t* beforeAlpha = tile.alpha.empty() ? nullptr : tile.alpha.data() + std::size_t(ty) * tw;
    const double a = -tip.angle * std::numbers::pi / 180.0;
    const double ca = std::cos(a);
    const double sa = std::sin(a);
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
    int n = 0;
    const QRgb solid = m_params.colour.rgb();
    for (int x = x0; x < x1; ++x) {
        int c = cov[x - x0];
        if (c == 0)
            continue;
        if (m_params.fill == BrushFill::Spray &&
            (mix((std::uint64_t(std::uint32_t(x)) << 32 | std::uint32_t(y)) ^ mix(std::uint64_t(m_dabs))) &
             0xFFFFFFFFull) >= sprayLimit)
            continue;
        const int tx = x - tile.rect.left();
        if (c <= mask[tx])
            continue;
        mask[tx] = std::uint8_t(c);
        int sel = 255;
        if (m_selection)
            sel = m_selection->valueAt(x + m_offset.x(), y + m_offset.y());
        const int alpha = (c * m_opacity * sel + 32512) / 65025;
        QRgb colour = solid;
        if (m_params.fill == BrushFill::Gradient || m_params.fill == BrushFill::Textured) {
            const double px = x + 0.5 - centre.x();
            const double py = y + 0.5 - centre.y();
            const double u = (px * ca + py * sa) / std::max(tip.width, 1e-9) + 0.5;
            const double v = (-px * sa + py * ca) / std::max(tip.height, 1e-9) + 0.5;
            if (m_params.fill == BrushFill::Gradient) {
                const double t = std::clamp(u, 0.0, 1.0);
                const QColor c1 = m_params.colour;
                const QColor c2 = m_params.colour2;
                colour = qRgb(int(std::lround(c1.red() + (c2.red() - c1.red()) * t)),
                              int(std::lround(c1.green() + (c2.green() - c1.green()) * t)),
                              int(std::lround(c1.blue() + (c2.blue() - c1.blue()) * t)));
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
        std::uint8_t* b = &dst[4 * std::size_t(n)];
        toRgb8(format, before + std::size_t(tx) * bpp, b);
        b[3] = beforeAlpha ? beforeAlpha[tx] : 255;
        ++n;
    }
    if (n == 0)
        return;
    blendOpInfo(m_params.operation).compositeRow(src.data(), dst.data(), n, y + m_offset.y());

    std::uint8_t* out = m_layer.row(y);
    std::uint8_t* outAlpha = beforeAlpha ? m_layer.alphaView().row(y) : nullptr;
    const int left = tile.rect.left();
    for (int i = 0; i < n; ++i) {
        const int tx = idx[i];
        const std::uint8_t* r = &dst[4 * i];
        std::uint8_t* o = out + std::size_t(left + tx) * bpp;
        const std::uint8_t* b = before + std::size_t(tx) * bpp;
        switch (format) {
        case PixelFormat::Gray8:
            o[0] = std::uint8_t((r[0] * 11 + r[1] * 16 + r[2] * 5 + 16) / 32);
            break;
        case PixelFormat::Rgb48: {
            const auto* b16 = reinterpret_cast<const std::uint16_t*>(b);
            auto* o16 = reinterpret_cast<std::uint16_t*>(o);
            if (m_params.operation == BlendOp::Normal) {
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
            break;
        }
        default:
            std::memcpy(o, r, 3);
            break; // Rgb24, Rgb32 (its fourth byte stays as it was)
        }
        if (outAlpha)
            outAlpha[left + tx] = r[3];
    }
    const QRect changed(QPoint(left + idx[0], y), QPoint(left + idx[n - 1], y));
    m_changed |= changed;
    m_dirty |= changed;
}

} // namespace kestrova
