#pragma once
// HD Photo / JPEG XR through the jxrlib command-line tools (JxrEncApp, JxrDecApp), run on files
// in a private temporary folder.
#include "engine/io/codec.h"

namespace kestrova {

class HdpCodec final : public Codec {
public:
    const CodecInfo& info() const override;
    bool sniff(ByteSpan head) const override;
    IoResult<ImageHeader> readHeader(ByteSpan data) const override;
    IoResult<DecodedImage> read(ByteSpan data, const LoadOptions& options) const override;
    IoResult<QByteArray> write(const DecodedImage& image, const FormatParams& params) const override;
};

} // namespace kestrova
