#pragma once
// PDF: written with Qt's PDF writer (one page holding the picture, page size and margins from the
// format parameters). Reading needs a PDF renderer, which this build does not have: the page count
// is read from the file, and loading reports that clearly.
#include "engine/io/codec.h"

namespace kestrova {

class PdfCodec final : public Codec {
public:
    const CodecInfo& info() const override;
    bool sniff(ByteSpan head) const override;
    IoResult<ImageHeader> readHeader(ByteSpan data) const override;
    IoResult<DecodedImage> read(ByteSpan data, const LoadOptions& options) const override;
    IoResult<QByteArray> write(const DecodedImage& image, const FormatParams& params) const override;
};

} // namespace kestrova
