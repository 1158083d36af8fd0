// Every instruction set path this processor runs (baseline, SSE4.1, AVX2, AVX-512) gives the
// same pixels as the baseline path, for rotation and resampling, in every pixel format those
// kernels take.
#include "engine/proc/cpu_features.h"
#include "engine/proc/resample.h"
#include "engine/proc/rotate.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace kestrova;

namespace {

// Noise over a colour ramp: neighbouring samples differ, so a tap or weight taken from the
// wrong place shows; channels differ, so a swapped channel shows.
Bitmap noisy(int w, int h, PixelFormat format, bool alpha) {
    // The seed mixes width and format, so each source is the same on every run and every level
    // compares like with like.
    Bitmap b(w, h, format);
    std::mt19937 rng(1234u + unsigned(w) * 7u + unsigned(format));
    // Bytes per pixel: 1 for Gray8, 3 for Rgb24 and 4 for Rgb32 and Cmyk32; every byte, padding
    // included, gets a value.
    const int bytes = bitsPerPixel(format) / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < bytes; ++c) {
                // Byte 0 of each triple ramps across x up to about 200 and byte 1 down y up to
                // 180; byte 2 is a constant 40 + c·30, for example 100 at c = 2. Noise of 0..55 is
                // then added and capped at 255.
                const int ramp = (c % 3 == 0 ? x * 200 / w : c % 3 == 1 ? y * 180 / h : 40 + c * 30);
                b.row(y)[x * bytes + c] = std::uint8_t(std::min(255, ramp + int(rng() % 56)));
            }
    if (alpha) {
        b.ensureAlpha();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.alphaView().row(y)[x] = std::uint8_t(rng() % 4 == 0 ? 0 : 64 + (x * 3 + y) % 192);
    }
    return b;
}

// Index of the first differing byte of the samples or the alpha plane, or −1.
long firstDifference(const Bitmap& a, const Bitmap& b) {
    // A mismatch in shape, format or alpha presence returns 0, which still counts as a difference
    // because only −1 passes.
    if (a.size() != b.size() || a.format() != b.format() || a.hasAlpha() != b.hasAlpha())
        return 0;
    // Only width × bytes per row are compared, so row padding beyond the pixels is ignored.
    const std::size_t used = std::size_t(a.width()) * std::size_t(bitsPerPixel(a.format()) / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constRow(y), b.constRow(y), used) != 0)
            return long(y) * long(used);
        if (a.hasAlpha() &&
            std::memcmp(a.alphaView().row(y), b.alphaView().row(y), std::size_t(a.width())) != 0)
            return long(y) * long(used);
    }
    return -1;
}

// A named job that can be rerun; the name labels failures and run produces a fresh result under
// whatever level is forced at that moment.
struct Case {
    std::string name;
    std::function<Bitmap()> run;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    const PixelFormat formats[] = {PixelFormat::Rgb24, PixelFormat::Rgb32, PixelFormat::Cmyk32,
                                   PixelFormat::Gray8};
    for (PixelFormat f : formats) {
        // Odd sizes: the picture's last pixels sit where whole-vector loads would run past the
        // buffer.
        const Bitmap src = noisy(203, 131, f, false);
        // A smaller picture with an alpha plane, so the alpha path is taken with its own odd
        // sizes.
        const Bitmap srcA = noisy(97, 61, f, true);
        const std::string fn = std::to_string(int(f));
        for (double angle : {17.0, -33.5, 101.0})
            for (auto interp : {RotateInterpolation::Bicubic, RotateInterpolation::Bilinear}) {
                const std::string n = "rotate format " + fn + " angle " + std::to_string(angle) + " interp " +
                                      std::to_string(int(interp));
                // The closure copies src by value, so every rerun starts from the same source
                // picture.
                out.push_back({n, [=] { return rotate(src, {angle, interp, QColor(10, 200, 30)}); }});
                out.push_back({n + " alpha", [=] {
                                   return rotate(srcA, {angle, interp, QColor(0, 0, 255, 90)});
                               }});
            }
        const struct {
            int w, h;
            ResampleFilter filter;
        } sizes[] = {{101, 65, ResampleFilter::Bicubic},
                     {67, 43, ResampleFilter::Lanczos3},
                     {150, 120, ResampleFilter::Mitchell},
                     {407, 95, ResampleFilter::Bicubic}};
        for (const auto& s : sizes) {
            const std::string n = "resample format " + fn + " to " + std::to_string(s.w) + "x" +
                                  std::to_string(s.h) + " filter " + std::to_string(int(s.filter));
            out.push_back({n, [=] { return resample(src, {QSize(s.w, s.h), s.filter}); }});
            out.push_back({n + " alpha", [=] {
                               // The alpha source is resampled to half the target size, so it is
                               // also shrunk relative to its own 97×61.
                               return resample(srcA, {QSize(s.w / 2, s.h / 2), s.filter});
                           }});
        }
    }
    return out;
}

// The destructor calls forceCpuLevel(−1), so a level cap is lifted even when an ASSERT leaves the
// test early.
struct LevelReset {
    ~LevelReset() { forceCpuLevel(-1); }
};

} // namespace

// Forcing −1 removes the cap, and the resulting level may not exceed the detected one. A Baseline
// cap must report Baseline with no AVX2, and a cap above the processor's level leaves the detected
// level.
TEST(CpuDispatch, LevelIsDetectedAndCanBeCapped) {
    LevelReset reset;
    const CpuLevel detected = detectedCpuLevel();
    forceCpuLevel(-1);
    EXPECT_LE(int(cpuLevel()), int(detected));
    forceCpuLevel(CpuLevel::Baseline);
    EXPECT_EQ(cpuLevel(), CpuLevel::Baseline);
    EXPECT_FALSE(cpuHasAvx2());
    forceCpuLevel(CpuLevel::Avx512); // a cap above the processor's level changes nothing
    EXPECT_EQ(cpuLevel(), detected);
    std::printf("processor level: %s\n", cpuLevelName(detected));
}

// Reference pictures are made once at Baseline, and each higher level must reproduce every one
// byte for byte.
TEST(CpuDispatch, EveryPathMatchesTheBaselineBitForBit) {
    LevelReset reset;
    const std::vector<Case> all = cases();
    forceCpuLevel(CpuLevel::Baseline);
    std::vector<Bitmap> reference;
    for (const Case& c : all) {
        reference.push_back(c.run());
        ASSERT_FALSE(reference.back().isNull()) << c.name;
    }
    // The loop forces each level from 1 up to the detected level's value; the ASSERT checks the
    // cap took effect before the cases run.
    for (int level = 1; level <= int(detectedCpuLevel()); ++level) {
        forceCpuLevel(level);
        ASSERT_EQ(int(cpuLevel()), level);
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(firstDifference(all[i].run(), reference[i]), -1)
                << all[i].name << " at level " << cpuLevelName(CpuLevel(level));
    }
}
