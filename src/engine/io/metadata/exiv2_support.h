#pragma once
// Conversions between our metadata blobs and Exiv2's containers. Only for files of this folder.
#include "engine/io/image_metadata.h"

#include <exiv2/exiv2.hpp>

namespace kestrova::exiv2 {

// Exiv2 keeps process-wide state (XMP toolkit); call before any use from any thread.
void initialise();
Exiv2::ExifData decodeExif(const QByteArray& blob);
QByteArray encodeExif(const Exiv2::ExifData& data);
Exiv2::IptcData decodeIptc(const QByteArray& blob);
QByteArray encodeIptc(const Exiv2::IptcData& data);

} // namespace kestrova::exiv2
