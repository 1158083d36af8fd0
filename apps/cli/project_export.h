#pragma once
// Export of a project's variants to image files: the naming rules and the flattening rules, as
// plain functions the command and the tests share.
#include "engine/io/decoded_image.h"

#include <QSize>
#include <QString>

namespace kestrova {
class Document;
}

namespace kestrova::cli {

// Target of variant `index`: folder/name.ext for the default variant (index 0),
// folder/name_VersionName.ext for the others. ext includes the dot.
QString variantTargetPath(const QString& folder, const QString& name, const QString& ext, int index,
                          const QString& versionName);

// "Keep both files": while path exists, cut ext off its end and append " New" + ext
// (a.jpg -> a New.jpg -> a New New.jpg).
QString keepBothPath(QString path, const QString& ext);

// New size for "px" (width × height as typed) or "%" (percent of the picture, rounded to the
// nearest integer with halves to even): 50 % of 1001 × 600 gives 500 × 300.
QSize exportSize(QSize picture, double width, double height, bool percent);

// The picture written for a variant: every layer merged into one (path layers left out), or for
// formats that keep layers, the layers themselves with the composite.
DecodedImage exportImage(const Document& variant, bool keepLayers);

} // namespace kestrova::cli
