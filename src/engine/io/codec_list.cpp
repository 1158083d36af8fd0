// The built-in codecs, in the order their signatures are tried.
#include "engine/io/codec_registry.h"
#include "engine/io/dicom/dicom_codec.h"
#include "engine/io/gif/gif_codec.h"
#include "engine/io/jpeg/jpeg_codec.h"
#include "engine/io/jxr/hdp_codec.h"
#include "engine/io/magick/magick_codec.h"
#include "engine/io/pdf/pdf_codec.h"
#include "engine/io/png/png_codec.h"
#include "engine/io/raw/raw_codec.h"
#include "engine/io/tiff/tiff_codec.h"
#include "engine/io/webp/webp_codec.h"

namespace kestrova {

void registerBuiltinCodecs(CodecRegistry& r) {
    r.add(std::make_unique<JpegCodec>());
    r.add(std::make_unique<PngCodec>());
    r.add(std::make_unique<TiffCodec>());
    r.add(std::make_unique<GifCodec>());
    r.add(std::make_unique<WebpCodec>());
    r.add(std::make_unique<HdpCodec>());
    r.add(std::make_unique<PdfCodec>());
    r.add(std::make_unique<DicomCodec>());
    for (MagickFormat& f : magickFormats())
        r.add(std::make_unique<MagickCodec>(std::move(f)));
    // Last: its signatures overlap TIFF's; the registry prefers it only for RAW extensions.
    r.add(std::make_unique<RawCodec>());
}

} // namespace kestrova
