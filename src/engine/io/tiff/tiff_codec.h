#pragma once
// TIFF through libtiff: multi-page, every photometric libtiff decodes, 16-bit RGB kept; written
// with a choice of compression and bit depth, resolution and ICC.
#include "engine/io/codec.h"

namespace kestrova {

class TiffCodec final : public Codec {
public:
    const CodecInfo& info() const override;
    bool sniff(ByteSpan head) const override;
    IoResult<ImageHeader> readHeader(ByteSpan data) const override;
    IoResult<DecodedImage> read(ByteSpan data, const LoadOptions& options) const override;
    IoResult<QByteArray> write(const DecodedImage& image, const FormatParams& params) const override;
};

} // namespace kestrova
