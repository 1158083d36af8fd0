#pragma once
// GIF: frames decoded with giflib and composed with their disposal methods, so frame n shows what
// a viewer shows; written through the long-tail encoder (colour reduction with dithering).
#include "engine/io/codec.h"

namespace kestrova {

class GifCodec final : public Codec {
public:
    const CodecInfo& info() const override;
    bool sniff(ByteSpan head) const override;
    IoResult<ImageHeader> readHeader(ByteSpan data) const override;
    IoResult<DecodedImage> read(ByteSpan data, const LoadOptions& options) const override;
    IoResult<QByteArray> write(const DecodedImage& image, const FormatParams& params) const override;
};

} // namespace kestrova
