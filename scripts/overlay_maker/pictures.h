#pragma once
// The overlay pictures by effect number: each entry draws the picture of one effect (31 to 129);
// the file is named after the effect number minus 30.
#include <QImage>

#include <vector>

namespace overlays {

struct PictureEntry {
    int effect;
    QImage (*draw)();
};

std::vector<PictureEntry> mergeTextures();   // opaque pictures merged into the photo
std::vector<PictureEntry> alphaTextures();   // pictures with their own alpha, drawn over the photo
std::vector<PictureEntry> decorations();     // motifs on a background the effect keys out
std::vector<PictureEntry> frames();          // frames: red-as-alpha or with their own alpha

} // namespace overlays
