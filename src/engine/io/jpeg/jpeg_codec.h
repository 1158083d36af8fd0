#pragma once
// JPEG through libjpeg-turbo: reduced-size decoding (1/2, 1/4, 1/8) for a fast first picture,
// large baseline files decoded in two bands on two cores, density (DPI) and ICC both ways.
#include "engine/io/codec.h"

#include <vector>

namespace kestrova {

class JpegCodec final : public Codec {
public:
    const CodecInfo& info() const override;
    bool sniff(ByteSpan head) const override;
    IoResult<ImageHeader> readHeader(ByteSpan data) const override;
    IoResult<DecodedImage> read(ByteSpan data, const LoadOptions& options) const override;
    IoResult<QByteArray> write(const DecodedImage& image, const FormatParams& params) const override;

private:
    // bandEnds: the fraction of the rows at which each band ends (the last is 1); the calling
    // thread decodes the first band, one more thread each of the others.
    static IoResult<DecodedImage> decodeParallel(ByteSpan data, int denom, const std::vector<double>& bandEnds,
                                                 DecodedImage& img);
};

// Quality (1..100) the file's quantisation tables correspond to on the IJG scale; -1 when the
// data holds no quantisation table.
int estimateJpegQuality(ByteSpan data);

} // namespace kestrova
