#pragma once
// PDF: pages are read and rendered with poppler, written with Qt's PDF writer (one page holding
// the picture, page size and margins from the format parameters).
//
// Reading renders the chosen page at 150 DPI (150 / scaleDenominator for a reduced-size load) with
// anti-aliasing; the bitmap's resolution is the render resolution, so the page keeps its printed
// size. Areas the page leaves unpainted become transparent: the page is rendered once on white and
// once on black paper, and the difference gives the coverage. Fully painted pages carry no alpha.
#include "engine/io/codec.h"

namespace kestrova {

class PdfCodec final : public Codec {
public:
    static constexpr double kRenderDpi = 150.0;

    const CodecInfo& info() const override;
    bool sniff(ByteSpan head) const override;
    IoResult<ImageHeader> readHeader(ByteSpan data) const override;
    IoResult<DecodedImage> read(ByteSpan data, const LoadOptions& options) const override;
    IoResult<QByteArray> write(const DecodedImage& image, const FormatParams& params) const override;
};

} // namespace kestrova
