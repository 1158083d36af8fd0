// Fuzz target of the head scan and EXIF thumbnail parse of the strip thumbnails: for any bytes,
// every read stays inside them, and a thumbnail that is found lies wholly within its block.
#include "import/thumbnail_exif.cpp" // no GUI library needed here

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kestrova::ByteSpan bytes(data, size);
    const kestrova::JpegHeadLayout layout = kestrova::scanJpegHead(bytes);
    if (layout.exifOffset >= 0 && (layout.exifOffset > std::int64_t(size) || layout.exifLength <= 0))
        std::abort();
    // The block as the thumbnail maker hands it over (the part within the bytes), and the
    // whole input as a block of its own.
    for (const kestrova::ByteSpan block :
         {layout.exifOffset >= 0 ? bytes.subspan(std::size_t(layout.exifOffset),
                                                 std::min<std::size_t>(std::size_t(layout.exifLength),
                                                                       size - std::size_t(layout.exifOffset)))
                                 : kestrova::ByteSpan(),
          bytes}) {
        const kestrova::ExifThumbnailFacts facts = kestrova::parseExifThumbnail(block);
        if (facts.orientation < 0 || facts.orientation > 8)
            std::abort();
        if (facts.thumbnailOffset >= 0 &&
            (facts.thumbnailLength <= 0 ||
             std::uint64_t(facts.thumbnailOffset) + std::uint64_t(facts.thumbnailLength) > block.size()))
            std::abort();
    }
    return 0;
}
