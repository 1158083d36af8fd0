#pragma once
// The long-tail formats through Magick++ (ImageMagick 6): one codec object per format, described
// by a row of a table (magick_formats.cpp), plus the shared encode/decode used by other codecs.
#include "engine/io/codec.h"

namespace kestrova {

using SniffFunction = bool (*)(ByteSpan head);

struct MagickFormat {
    CodecInfo info;
    const char* magick;   // ImageMagick's format name: "TGA", "PCX", ...
    SniffFunction sniff;  // null: recognised by extension only (formats without a signature)
};

class MagickCodec final : public Codec {
public:
    explicit MagickCodec(MagickFormat format) : m_format(std::move(format)) {}
    const CodecInfo& info() const override { return m_format.info; }
    bool sniff(ByteSpan head) const override { return m_format.sniff && m_format.sniff(head); }
    IoResult<ImageHeader> readHeader(ByteSpan data) const override;
    IoResult<DecodedImage> read(ByteSpan data, const LoadOptions& options) const override;
    IoResult<QByteArray> write(const DecodedImage& image, const FormatParams& params) const override;

private:
    MagickFormat m_format;
};

// The table of long-tail formats.
std::vector<MagickFormat> magickFormats();

IoResult<QByteArray> magickEncode(const QString& magickFormat, const DecodedImage& image, const FormatParams& params);
IoResult<DecodedImage> magickDecode(const QString& magickFormat, ByteSpan data, const LoadOptions& options);

// ImageMagick's private folder ($TMPDIR/kestrova-magick-<uid>-<pid>-XXXXXX, mode 0700): its
// temporary files go there, and the policy in it, read before the system's, lets ImageMagick take
// pictures up to our own limits (Bitmap::kMaxSide, kMaxPixels). Made when ImageMagick is first
// used and removed when the program ends; empty when it could not be made (the system's limits
// then apply and larger pictures are refused with a reason).
QString magickTemporaryFolder();
// Removes ImageMagick's leftovers from that folder, and nothing anywhere else.
void removeMagickTemporaryFiles();
// Removes the private folders of this user's earlier runs that are no longer running; returns
// how many went. Called before the folder is made.
int removeStaleMagickFolders();

} // namespace kestrova
