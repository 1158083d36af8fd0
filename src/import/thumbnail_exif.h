#pragma once
// What a strip thumbnail needs from the first bytes of a JPEG file, read without any library: the
// place of the EXIF block, the size of the main picture, the orientation tag and where the EXIF
// thumbnail (IFD1, JPEGInterchangeFormat) lies. Everything is bounds-checked: the bytes come from
// any file in the folder.
#include "engine/io/io_result.h"

#include <QSize>

#include <cstdint>

namespace kestrova {

// The segments of a JPEG file's head, up to the start of the scan or the end of the bytes given.
struct JpegHeadLayout {
    bool isJpeg = false;          // starts with the SOI marker
    std::int64_t exifOffset = -1; // file offset of the TIFF header inside the APP1 "Exif" segment
    std::int64_t exifLength = 0;  // bytes of TIFF data in that segment (may reach past the head)
    QSize frameSize;              // main picture as stored (before orientation); empty when not seen
};
JpegHeadLayout scanJpegHead(ByteSpan head);

// Facts of an EXIF (TIFF) block.
struct ExifThumbnailFacts {
    int orientation = 0;               // 1..8 from IFD0; 0 when absent or out of range
    std::int64_t thumbnailOffset = -1; // from the TIFF header; -1 when there is no usable thumbnail
    std::int64_t thumbnailLength = 0;  // the whole thumbnail lies inside the block when offset >= 0
};
ExifThumbnailFacts parseExifThumbnail(ByteSpan tiff);

} // namespace kestrova
