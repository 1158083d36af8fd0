#pragma once
// The catalogue of image formats. Codecs are added in one explicit list (registerBuiltinCodecs);
// a file's format is found from its bytes first and from its extension only when no signature
// matches, so a file whose extension lies still opens.
#include "engine/io/codec.h"

#include <memory>
#include <vector>

namespace kestrova {

class CodecRegistry {
public:
    // The process-wide registry holding every built-in codec.
    static const CodecRegistry& instance();

    void add(std::unique_ptr<Codec> codec);
    const std::vector<std::unique_ptr<Codec>>& codecs() const { return m_codecs; }

    const Codec* byId(const QString& id) const;
    // Extension with or without the dot, any case.
    const Codec* byExtension(const QString& extension) const;
    // The codec whose signature matches data; falls back to the extension of fileName.
    const Codec* detect(ByteSpan data, const QString& fileName) const;

private:
    std::vector<std::unique_ptr<Codec>> m_codecs;
};

// The explicit list of built-in codecs (codec_list.cpp).
void registerBuiltinCodecs(CodecRegistry& registry);

// Camera RAW extensions; a file is RAW when its lower-case extension is in this list.
bool isRawFileName(const QString& fileName);

// Loading and saving whole files. Errors read "<path>: <reason>". Files are read whole into
// memory within imageLimits() (a FIFO or device is refused); a damaged file still loads with
// DecodedImage::damage saying so.
IoResult<DecodedImage> loadImage(const QString& path, const LoadOptions& options = {});
IoResult<DecodedImage> loadImageFromData(ByteSpan data, const QString& nameHint,
                                         const LoadOptions& options = {});
IoResult<ImageHeader> readImageHeader(const QString& path);
// Writes image in the format the extension of path names. The file is replaced only once the
// whole image is encoded and written (never left half-written or empty). Metadata is written as
// far as it can be; what had to be left out comes back as warnings ("<path>: ...").
IoStatus saveImage(const QString& path, const DecodedImage& image, const FormatParams& params = {});
IoResult<QByteArray> encodeImage(const QString& formatId, const DecodedImage& image,
                                 const FormatParams& params = {});

} // namespace kestrova
