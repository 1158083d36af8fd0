#pragma once
// Image layers of a variant are kept in the background's pixel format (the working format), so
// that blending, painting and saving see one format.
#include "engine/pixels/pixel_format.h"

namespace kestrova {

class Document;

// The pixel format of the background when it is an image layer, else Rgb24.
PixelFormat workingPixelFormat(const Document& document);

// Converts image layer `index` to the background's pixel format, keeping its alpha. Returns
// whether it changed anything (not for other kinds, the background or a layer already right).
bool correctPixelFormatOfLayer(Document& document, int index);

} // namespace kestrova
