#pragma once
// Metadata that travels with a document from the file it came from to the files it is saved to.
// Kept as the standard binary blocks so that nothing outside src/engine/io needs a metadata
// library; metadata/exif_fields.h and metadata/iptc_fields.h read and edit them.
#include <QByteArray>

namespace kestrova {

struct ImageMetadata {
    QByteArray exif; // TIFF-structured EXIF block (byte-order mark, IFD0, Exif, GPS sub-IFDs)
    QByteArray iptc; // IPTC-IIM records
    QByteArray xmp;  // XMP packet, UTF-8
    QByteArray icc;  // ICC colour profile

    bool isEmpty() const { return exif.isEmpty() && iptc.isEmpty() && xmp.isEmpty() && icc.isEmpty(); }
    bool operator==(const ImageMetadata&) const = default;
};

} // namespace kestrova
