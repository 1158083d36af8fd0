// info FILE: format, size, pages, DPI, bit depth and a metadata summary. A damaged file is
// described as read, with the damage as a warning (exit code 3 unless --allow-damaged).
#include "cli_commands.h"
#include "cli_input_options.h"

#include "engine/io/codec_registry.h"
#include "engine/io/file_input.h"
#include "engine/io/image_limits.h"
#include "engine/io/jpeg/jpeg_codec.h"
#include "engine/io/metadata/exif_fields.h"
#include "engine/io/metadata/iptc_fields.h"
#include "engine/io/unique_colors.h"

#include <QFileInfo>

namespace kestrova::cli {

// Reads the header first so the format and page count can be printed even when the full decode
// fails; all text is gathered in out and printed in one go.
int infoCommand(const QStringList& args) {
    if (args.size() != 1) {
        printError(QStringLiteral("usage: kestrova-cli info FILE"));
        return 2;
    }
    const QString path = args.first();
    auto header = readImageHeader(path);
    if (!header) {
        printError(header.error());
        return 1;
    }
    // A format id without a registered codec is shown by its id in both places.
    const Codec* codec = CodecRegistry::instance().byId(header->formatId);
    QString out;
    out += QStringLiteral("File: %1\n").arg(QFileInfo(path).absoluteFilePath());
    out += QStringLiteral("Format: %1 (%2)\n").arg(codec ? codec->info().name : header->formatId, header->formatId);
    out += QStringLiteral("Pages: %1\n").arg(header->pageCount);
    auto image = loadImage(path, LoadOptions{});
    // When the decode fails, what the header gave is still printed, then the error, and the exit
    // code is 1.
    if (!image) {
        if (header->size.isValid())
            out += QStringLiteral("Size: %1 x %2 pixels\n").arg(header->size.width()).arg(header->size.height());
        printOut(out);
        printError(image.error());
        return 1;
    }
    const DecodedImage& img = image.value();
    out += QStringLiteral("Size: %1 x %2 pixels\n").arg(img.originalSize.width()).arg(img.originalSize.height());
    // Both sizes are listed when the decoded bitmap differs from originalSize, e.g. 4000 x 3000
    // stored and 3000 x 4000 decoded.
    if (img.bitmap.size() != img.originalSize)
        out += QStringLiteral("Upright size: %1 x %2 pixels\n").arg(img.bitmap.width()).arg(img.bitmap.height());
    // A resolution is shown only when both axes are above 0.
    if (img.dpiX > 0 && img.dpiY > 0)
        out += QStringLiteral("Resolution: %1 x %2 DPI\n").arg(img.dpiX).arg(img.dpiY);
    else
        out += QStringLiteral("Resolution: not stored\n");
    out += QStringLiteral("Bit depth: %1 bits per sample x %2 samples\n").arg(img.bitsPerSample).arg(img.samplesPerPixel);
    out += QStringLiteral("Alpha: %1\n").arg(img.bitmap.hasAlpha() ? QStringLiteral("yes") : QStringLiteral("no"));
    out += QStringLiteral("Unique colors: %1\n").arg(countUniqueColors(img.bitmap));
    if (header->formatId == u"jpeg") {
        // The quality estimate needs the raw file bytes, read again under the same input size cap;
        // if they cannot be read, or the estimate is 0 or below, the line is left out.
        if (const IoResult<FileBytes> bytes = readFileBytes(path, maxInputFileBytes())) {
            const int q = estimateJpegQuality(bytes->span());
            if (q > 0)
                out += QStringLiteral("Estimated quality: %1%\n").arg(q);
        }
    }
    if (!img.metadata.icc.isEmpty())
        out += QStringLiteral("ICC profile: %1 bytes\n").arg(img.metadata.icc.size());
    if (hasExif(img.metadata)) {
        out += QStringLiteral("EXIF:\n");
        for (const ExifRow& r : exifRows(img.metadata))
            if (!r.value.isEmpty())
                out += QStringLiteral("  %1: %2\n").arg(r.label, r.value);
    }
    bool iptcTitle = false;
    // The IPTC heading is printed once, before the first field with a value, and not at all when
    // every field is empty.
    for (const IptcField& f : iptcStandardFields(img.metadata))
        if (!f.value.isEmpty()) {
            if (!iptcTitle)
                out += QStringLiteral("IPTC:\n");
            iptcTitle = true;
            out += QStringLiteral("  %1: %2\n").arg(f.name, f.value);
        }
    if (!img.metadata.xmp.isEmpty())
        out += QStringLiteral("XMP: %1 bytes\n").arg(img.metadata.xmp.size());
    if (!img.damage.isEmpty())
        out += QStringLiteral("Damaged: yes\n");
    printOut(out);
    // The report is printed first, then any damage as a warning; damage gives exit code 3 unless
    // --allow-damaged was given.
    return reportDamage(img.damage);
}

} // namespace kestrova::cli
