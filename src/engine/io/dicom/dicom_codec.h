#pragma once
// DICOM through DCMTK: uncompressed images (8/16-bit grey, RGB, several frames) are read with
// dcmdata, compressed ones through the long-tail decoder; written as a Secondary Capture image
// (explicit VR little endian, 8-bit RGB or MONOCHROME2).
#include "engine/io/codec.h"

namespace kestrova {

class DicomCodec final : public Codec {
public:
    const CodecInfo& info() const override;
    bool sniff(ByteSpan head) const override;
    IoResult<ImageHeader> readHeader(ByteSpan data) const override;
    IoResult<DecodedImage> read(ByteSpan data, const LoadOptions& options) const override;
    IoResult<QByteArray> write(const DecodedImage& image, const FormatParams& params) const override;
};

} // namespace kestrova
