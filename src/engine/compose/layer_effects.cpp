/*
 * Computes a layer's shadow and edge effects from its straight-alpha RGBA buffer, already rendered
 * in output pixels. hasEffects decides whether the compositor takes the effect path at all, and
 * effectMargin and shadowOffset size and shift the area it renders for them. softShadow blurs and
 * tints the coverage into a new, larger buffer. applyEdgeEffects changes the given buffer in
 * place, using each covered pixel's distance to the nearest uncovered one. The compositor calls
 * softShadow before applyEdgeEffects, so the shadow always follows the unfeathered coverage.
 */
#include "engine/compose/layer_effects.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace kestrova::compose {

namespace {
using u8 = std::uint8_t;

cv::Mat alphaOf(const RgbaBuffer& b) {
    // Wraps the buffer's bytes without copying them; extractChannel copies channel 3 into a new
    // single-channel Mat, so the buffer is only read.
    cv::Mat rgba(b.rect.height(), b.rect.width(), CV_8UC4, const_cast<u8*>(b.data.data()));
    cv::Mat a;
    cv::extractChannel(rgba, a, 3);
    return a;
}

// Distance in output pixels from each covered pixel to the nearest uncovered one.
cv::Mat insideDistance(const RgbaBuffer& b) {
    cv::Mat covered;
    // Any alpha above 0 counts as covered. distanceTransform gives each covered pixel its
    // Euclidean distance to the nearest uncovered pixel, so a covered pixel beside an uncovered
    // one gets 1.
    cv::threshold(alphaOf(b), covered, 0, 255, cv::THRESH_BINARY);
    cv::Mat dist;
    cv::distanceTransform(covered, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    return dist;
}
} // namespace

bool hasEffects(const CompositeLayer& layer) {
    return (layer.softShadow.enabled && layer.softShadow.intensity > 0) ||
           (layer.innerGlow.enabled && layer.innerGlow.radius > 0) || layer.featherEdges > 0;
}

QPoint shadowOffset(const CompositeLayer& layer, double scale) {
    return QPoint(int(std::lround(layer.softShadow.offsetX * scale)), int(std::lround(layer.softShadow.offsetY * scale)));
}

int effectMargin(const CompositeLayer& layer, double scale) {
    // At least 2 pixels. Feather and glow reach their radius and the shadow 1.5 × its radius, each
    // plus 2 pixels, capped at 4096. Example: feather 10 at scale 0.5 gives 7. The shadow offset
    // is not included here; buildPlan and softShadow add it separately.
    double m = 2;
    if (layer.featherEdges > 0)
        m = std::max(m, layer.featherEdges * scale + 2);
    if (layer.innerGlow.enabled)
        m = std::max(m, layer.innerGlow.radius * scale + 2);
    if (layer.softShadow.enabled)
        m = std::max(m, 1.5 * layer.softShadow.radius * scale + 2);
    return int(std::ceil(std::min(m, 4096.0)));
}

void applyEdgeEffects(const CompositeLayer& layer, double scale, RgbaBuffer& pixels) {
    const bool feather = layer.featherEdges > 0;
    const bool glow = layer.innerGlow.enabled && layer.innerGlow.radius > 0;
    if ((!feather && !glow) || pixels.isEmpty())
        return;
    const cv::Mat dist = insideDistance(pixels);
    // Floored at 1e-3 so the divisions below never divide by zero.
    const float featherPx = float(std::max(1e-3, layer.featherEdges * scale));
    const float glowPx = float(std::max(1e-3, layer.innerGlow.radius * scale));
    const QColor gc = layer.innerGlow.colour;
    const int gr = gc.red(), gg = gc.green(), gb = gc.blue(), ga = gc.alpha();
    for (int y = 0; y < pixels.rect.height(); ++y) {
        u8* p = pixels.data.data() + std::size_t(y) * pixels.rect.width() * 4;
        const float* d = dist.ptr<float>(y);
        for (int x = 0; x < pixels.rect.width(); ++x, p += 4) {
            // Uncovered pixels are skipped, so glow never colours transparent pixels.
            if (p[3] == 0)
                continue;
            if (glow) {
                // Strength is 1 up to distance 0.5 and falls linearly to 0 at radius + 0.5, scaled
                // by the glow colour's alpha. Example: radius 4 and distance 2.5 give 0.5, moving
                // the colour halfway to the glow colour.
                const float g = std::clamp(1.0f - (d[x] - 0.5f) / glowPx, 0.0f, 1.0f) * ga / 255.0f;
                if (g > 0) {
                    p[0] = u8(std::lround(p[0] + (gr - p[0]) * g));
                    p[1] = u8(std::lround(p[1] + (gg - p[1]) * g));
                    p[2] = u8(std::lround(p[2] + (gb - p[2]) * g));
                }
            }
            if (feather) {
                // Example: distance 1 with featherPx 10 gives f = 0.05, so alpha 200 becomes 10.
                const float f = std::clamp((d[x] - 0.5f) / featherPx, 0.0f, 1.0f);
                p[3] = u8(std::lround(p[3] * f));
            }
        }
    }
}

RgbaBuffer softShadow(const CompositeLayer& layer, double scale, const RgbaBuffer& pixels) {
    const SoftShadowEffect& s = layer.softShadow;
    if (!s.enabled || s.intensity <= 0 || pixels.isEmpty())
        return {};
    const int margin = effectMargin(layer, scale);
    const QPoint off = shadowOffset(layer, scale);
    // The shadow buffer is the layer buffer grown by the margin on every side, then moved by the
    // offset. The coverage is copied at (margin, margin), so the offset comes only from the rect's
    // translation.
    const QRect rect = pixels.rect.adjusted(-margin, -margin, margin, margin).translated(off);
    // Coverage placed into the grown rect, then blurred.
    cv::Mat cover = cv::Mat::zeros(rect.height(), rect.width(), CV_8UC1);
    alphaOf(pixels).copyTo(cover(cv::Rect(margin, margin, pixels.rect.width(), pixels.rect.height())));
    // sigma is half the radius in output pixels; below 0.3 the blur is skipped. BORDER_CONSTANT
    // treats everything outside as zero coverage.
    const double sigma = std::max(0.0, s.radius * scale / 2.0);
    if (sigma > 0.3)
        cv::GaussianBlur(cover, cover, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    RgbaBuffer out(rect);
    // Intensity is a percentage, times the colour's alpha. Example: intensity 50 with an opaque
    // colour turns full coverage 255 into lround(127.5) = 128; intensities above 100 are capped at
    // 255 below.
    const double gain = s.intensity / 100.0 * s.colour.alphaF();
    const u8 r = u8(s.colour.red()), g = u8(s.colour.green()), b = u8(s.colour.blue());
    for (int y = 0; y < rect.height(); ++y) {
        const u8* c = cover.ptr<u8>(y);
        u8* o = out.data.data() + std::size_t(y) * rect.width() * 4;
        for (int x = 0; x < rect.width(); ++x, o += 4) {
            o[0] = r;
            o[1] = g;
            o[2] = b;
            o[3] = u8(std::min(255L, std::lround(c[x] * gain)));
        }
    }
    return out;
}

} // namespace kestrova::compose
