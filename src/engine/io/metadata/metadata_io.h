#pragma once
// Reading and writing the metadata blocks of image files (through Exiv2, kept inside this folder).
#include "engine/io/image_metadata.h"
#include "engine/io/io_result.h"
#include "engine/util/resolution_unit.h"

#include <QByteArray>

#include <utility>

namespace kestrova {

// EXIF, IPTC, XMP and ICC of a file in memory; empty parts when the file has none or cannot be
// parsed. Image-structure tags (strip offsets, compression, ...) and maker-note internals are
// left out: they describe the source file, not the picture.
ImageMetadata readMetadata(ByteSpan file);

// file with its metadata replaced by meta (a format Exiv2 can write: JPEG, PNG, TIFF, WebP,
// JPEG 2000, PSD). When dpiX/dpiY (dots per inch) are positive the EXIF resolution is set to
// match, stated in `unit`.
IoResult<QByteArray> writeMetadata(const QByteArray& file, const ImageMetadata& meta, double dpiX,
                                   double dpiY, ResolutionUnit unit = ResolutionUnit::Inch);

// EXIF orientation 1..8, 0 when absent.
int exifOrientation(const ImageMetadata& meta);
void setExifOrientation(ImageMetadata& meta, int orientation);
// EXIF X and Y resolution in dots per inch (centimetre units converted), 0 when absent; `unit`
// (when given) receives the unit the EXIF states.
std::pair<double, double> exifResolution(const ImageMetadata& meta, ResolutionUnit* unit = nullptr);

} // namespace kestrova
