#pragma once
// Camera RAW files developed through LibRaw with the settings of the RAW import dialog, or their
// embedded preview JPEG / thumbnail.
#include "engine/io/codec.h"
#include "engine/io/raw/raw_settings.h"

namespace kestrova {

class RawCodec final : public Codec {
public:
    const CodecInfo& info() const override;
    // Signatures of RAW containers; TIFF-based RAW files (DNG, NEF, CR2, ...) also match the TIFF
    // signature, so the registry picks this codec for them only by their RAW extension.
    bool sniff(ByteSpan head) const override;
    IoResult<ImageHeader> readHeader(ByteSpan data) const override;
    IoResult<DecodedImage> read(ByteSpan data, const LoadOptions& options) const override;
};

// Camera facts of a RAW file, with width and height of the picture the settings develop.
IoResult<RawCameraInfo> readRawCameraInfo(ByteSpan data, const RawSettings& settings);

} // namespace kestrova
