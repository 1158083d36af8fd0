#pragma once
// Export of a project's variants to image files: the flattening rules. The naming rules are
// the program's own (engine/io/export/export_naming.h).
#include "engine/io/decoded_image.h"


namespace kestrova {
class Document;
}

namespace kestrova::cli {

// The picture written for a variant: every layer merged into one (path layers left out), or for
// formats that keep layers, the layers themselves with the composite.
DecodedImage exportImage(const Document& variant, bool keepLayers);

} // namespace kestrova::cli
