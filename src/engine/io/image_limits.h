#pragma once
// How much a file may make the program hold: the limits every reader checks against what a file
// declares (picture sizes, a project's layers, metadata blocks) before it allocates anything.
// Bitmap::kMaxSide and Bitmap::kMaxPixels stay the hard ceiling; these are the adjustable limits
// below it, one set for the whole process (the settings or the command line change them).
#include <QString>

#include <cstdint>

namespace kestrova {

struct ImageLimits {
    int maxSide = 65535;                           // either side of one picture, in pixels
    std::int64_t maxPixels = 500'000'000;          // pixels of one picture (or one layer)
    std::int64_t maxProjectPixels = 2'000'000'000; // pixels of every layer of a project file together
    std::int64_t maxMetadataBytes = 64 << 20;      // one metadata block or text chunk
};

// The limits in force (the defaults until setImageLimits is called). Safe from any thread.
ImageLimits imageLimits();
// Replaces the limits; values above the hard ceiling (Bitmap's) or below 1 are brought into range.
void setImageLimits(const ImageLimits& limits);

// Empty when a picture of width x height is within the limits; otherwise the reason, for
// example "image of 70000 x 10 pixels is larger than the limit of 65535 pixels a side".
QString checkImageSize(std::int64_t width, std::int64_t height);

// "500 megapixels", "1.5 megapixels"; below one megapixel the pixels themselves ("40000 pixels").
QString pixelCountText(std::int64_t pixels);

// The most bytes a file may have to be read whole: what the largest allowed picture needs at
// 16 bits per sample with alpha, plus room for metadata and further pages.
std::int64_t maxInputFileBytes();

// "damaged at byte N; the rest is filled" (without the byte when offset < 0, with the library's
// words in brackets when detail is given): the warning a decoder gives with the part of a
// picture it could read.
QString damageAt(std::int64_t offset, const QString& detail = {});

} // namespace kestrova
