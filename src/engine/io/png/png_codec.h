#pragma once
// PNG through libpng: every colour type and bit depth on input (16-bit colour kept as Rgb48),
// alpha into the alpha plane, resolution (pHYs) and ICC both ways.
#include "engine/io/codec.h"

namespace kestrova {

class PngCodec final : public Codec {
public:
    const CodecInfo& info() const override;
    bool sniff(ByteSpan head) const override;
    IoResult<ImageHeader> readHeader(ByteSpan data) const override;
    IoResult<DecodedImage> read(ByteSpan data, const LoadOptions& options) const override;
    IoResult<QByteArray> write(const DecodedImage& image, const FormatParams& params) const override;
};

} // namespace kestrova
