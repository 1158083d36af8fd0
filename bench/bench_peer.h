#pragma once
// What the engine benches comparing with a peer share (engine only, no widgets): the photo-like
// input and the report line `bench <name>: ours <ms> ms, <peer> <ms> ms, ratio <r>`.
#include "engine/pixels/bitmap.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kestrova::bench {

// A photo-like test picture: smooth shading, texture noise and hard edges.
inline Bitmap photoLikeInput(int w, int h) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    cv::Mat m = b.asMat();
    cv::Mat noise(h, w, CV_8UC3);
    cv::randu(noise, 0, 40);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = m.ptr<std::uint8_t>(y);
        const std::uint8_t* n = noise.ptr<std::uint8_t>(y);
        for (int x = 0; x < w; ++x) {
            const int r = 40 + (x * 150) / w + n[3 * x];
            const int g = 30 + (y * 160) / h + n[3 * x + 1];
            const int bl = ((x / 97 + y / 61) % 2 ? 170 : 60) + n[3 * x + 2];
            p[3 * x] = std::uint8_t(std::min(255, r));
            p[3 * x + 1] = std::uint8_t(std::min(255, g));
            p[3 * x + 2] = std::uint8_t(std::min(255, bl));
        }
    }
    return b;
}

inline void reportRatio(const char* name, double ours, const char* peer, double theirs) {
    std::printf("bench %s: ours %.1f ms, %s %.1f ms, ratio %.2f\n", name, ours, peer, theirs,
                theirs > 0 ? ours / theirs : 0.0);
    std::fflush(stdout);
}

} // namespace kestrova::bench
