#pragma once
// Writing one variant to an ordinary image file, shared by the window's export commands and the
// command-line tool: the flattening rules (path layers are never written, a mask over the
// background makes the background transparent, layers merged into one except for layered
// formats), the optional new size and the format's parameters. The variant itself is never
// changed. Failures come back as reasons, not texts: the caller words them in its language.
#include "engine/io/decoded_image.h"
#include "engine/io/format_params.h"
#include "engine/proc/operation_hooks.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrova {

class Document;

// The new size asked for: "No Change", or width × height in pixels or per cent of the picture.
struct ExportResize {
    bool noChange = true;
    bool percent = false; // "%" instead of "px"
    double width = 0;     // pixels, or per cent of the picture's width
    double height = 0;
};

enum class ExportProblem {
    None,
    NoLayers,    // the variant has no layer to write
    BadSize,     // the picture cannot have the size asked for (see ExportStatus::size)
    WriteFailed, // the encoder or the file system refused (see ExportStatus::writerError)
};

struct ExportStatus {
    ExportProblem problem = ExportProblem::None;
    QSize size;          // BadSize: the size that could not be made
    QString writerError; // WriteFailed: the writer's message, naming the file
    QStringList warnings; // written, but with these notes (metadata left out, ...), naming the file
    bool ok() const { return problem == ExportProblem::None; }
};

struct ExportedImage {
    DecodedImage image;
    ExportStatus status;
};

// The picture written for `variant` in the format of `extension` (".png", ...): a merged
// picture, or for layered formats the layers (cropped to the canvas) with their composite,
// resized as asked with halves rounded to even. `hooks` can cancel the merge and the resampling
// (the result then fails with BadSize of the size being made).
ExportedImage flattenVariant(const Document& variant, const QString& extension, const ExportResize& resize,
                             const OperationHooks& hooks = {});

// Writes `variant` to `target` in the format its extension names, with `params` at the
// variant's resolution. The file appears complete or not at all.
ExportStatus exportVariant(const QString& target, const Document& variant, const ExportResize& resize,
                           FormatParams params);

// The message for a failed export of `target`. The English texts of the reasons pass through
// `translate` (the window's translation; none for English).
QString exportProblemMessage(const ExportStatus& status, const QString& target,
                             const std::function<QString(const QString&)>& translate = {});

} // namespace kestrova
