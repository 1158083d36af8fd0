#pragma once
// One variant record of a project file:
//
//   offset 0   13 bytes  magic "IMAGEENLAYERS"
//          13  i32       stream version 12200
//          17  i32       compression of the layer pixels (kstv_pixels.h codes)
//          21  i32       number of layers stored
//          25  i32       widest layer width in pixels
//          29  i32       highest layer height in pixels
//          33  i32       n, the description length in UTF-16 units
//          37  2n        description, UTF-16LE
//      37+2n   u8        1: layer 0 (the background) is stored
//      38+2n   u8        1: a thumbnail follows
//      39+2n   [i32 t+4, t bytes JPEG of the merged picture]
//      then    the layers (kstv_layer.h), then the variant's extras: u64 size, f64 dpi x, f64 dpi y,
//              and the EXIF, IPTC, XMP and ICC blocks (each u32 size + bytes).
//
// All integers are little-endian.
#include "engine/document/document.h"
#include "engine/io/kstv/kstv_stream.h"

#include <QByteArray>
#include <QSize>

namespace kestrova::kstv {

inline constexpr char kMagic[] = "IMAGEENLAYERS";
inline constexpr int kMagicSize = 13;
inline constexpr std::int32_t kStreamVersion = 12200;
inline constexpr int kThumbnailSide = 160; // longer side of the stored thumbnail

struct RecordOptions {
    bool thumbnail = true;
    // Pixel compression (kstv_pixels.h codes): 3, predicted blocks shared across the file, by
    // default; 1 selects the zstd blocks of earlier files. The header states 0 for stored
    // pixels and 1 for any compression.
    std::uint8_t compression = 3;
};

// What a record says besides its layers.
struct RecordInfo {
    QString description;
    int layerCount = 0;
    QSize largestLayer;
    QByteArray thumbnail; // JPEG, empty when none
};

// Writes `document` as one record at the device's position.
void writeRecord(Output& out, const Document& document, const QString& description,
                 const RecordOptions& options);
// Reads one record at the input's position into `document`: its layers replace the document's,
// or are put on top of them when `append` is set (then the current layer and settings stay).
void readRecord(Input& in, Document& document, bool append, RecordInfo* info = nullptr);
// Moves past one record without decoding its pixels.
void skipRecord(Input& in, RecordInfo* info = nullptr);

} // namespace kestrova::kstv
