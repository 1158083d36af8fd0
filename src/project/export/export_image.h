#pragma once
// Writing one variant to an ordinary image file: the flattening rules (path layers are never
// written, a mask over the background makes the background transparent, layers merged into one
// except for layered formats), the optional new size and the format's parameters. The variant
// itself is never changed.
#include "engine/io/decoded_image.h"
#include "engine/io/format_params.h"
#include "engine/io/io_result.h"

#include <QString>

namespace kestrova {

class Document;

// The new size asked for in the export dialog.
struct ExportResize {
    bool noChange = true;
    bool percent = false; // "%" instead of "px"
    double width = 0;     // pixels, or per cent of the picture's width
    double height = 0;
};

// The picture that is written for `variant` in the format of `extension` (".png", ...):
// a merged picture, or for layered formats the layers with their composite, resized as asked.
// Fails when the new size is not a size a picture can have.
IoResult<DecodedImage> exportVariantImage(const Document& variant, const QString& extension,
                                          const ExportResize& resize);

// Writes `variant` to `target` in the format its extension names, with `params` at the variant's
// resolution. The error names the file and the reason.
IoStatus writeVariantImage(const QString& target, const Document& variant, const ExportResize& resize,
                           FormatParams params);

} // namespace kestrova
