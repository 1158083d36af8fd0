#pragma once
// WebP through libwebp: still and animated files (frame n composed by the animation decoder),
// lossy or lossless output with multi-threaded encoding.
#include "engine/io/codec.h"

namespace kestrova {

class WebpCodec final : public Codec {
public:
    const CodecInfo& info() const override;
    bool sniff(ByteSpan head) const override;
    IoResult<ImageHeader> readHeader(ByteSpan data) const override;
    IoResult<DecodedImage> read(ByteSpan data, const LoadOptions& options) const override;
    IoResult<QByteArray> write(const DecodedImage& image, const FormatParams& params) const override;
};

} // namespace kestrova
