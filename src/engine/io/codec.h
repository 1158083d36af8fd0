#pragma once
// One image file format family: how to recognise it, read its header, decode and encode it.
// Codecs work on bytes in memory so that the registry, the tests and the fuzz targets drive them
// alike; the registry maps files and writes atomically.
#include "engine/io/decoded_image.h"
#include "engine/io/format_params.h"
#include "engine/io/io_result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kestrova {

struct CodecInfo {
    QString id;             // stable short name: "jpeg", "png", ...
    QString name;           // human name: "JPEG", "Portable Network Graphics"
    QStringList extensions; // lower case, without dot; the first is the one used when writing
    bool canRead = true;
    bool canWrite = true;
    bool multiPage = false;
    bool carriesMetadata = false; // EXIF/IPTC/XMP are written through the metadata writer
    bool keepsLayers = false;     // written with its layers (not flattened)
    bool writesPages = false;     // writes DecodedImage::morePages as further pages or frames
};

class Codec {
public:
    virtual ~Codec() = default;
    virtual const CodecInfo& info() const = 0;
    // True when the first bytes of a file are this format's signature. head may be short.
    virtual bool sniff(ByteSpan head) const = 0;
    virtual IoResult<ImageHeader> readHeader(ByteSpan data) const = 0;
    virtual IoResult<DecodedImage> read(ByteSpan data, const LoadOptions& options) const = 0;
    // Encodes image (bitmap, or layers where the format keeps them) with the format's parameters.
    virtual IoResult<QByteArray> write(const DecodedImage& image, const FormatParams& params) const {
        return IoResult<QByteArray>::failure(QStringLiteral("%1 files cannot be written").arg(info().name));
    }
};

} // namespace kestrova
