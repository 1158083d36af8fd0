#pragma once
// Texts of the status bar and the project tabs, as plain functions.
#include <QString>

#include <utility>

namespace kestrova {

class Document;

// "24 bit (16.7M colors)" and the like for a pixel depth in bits, in the interface language.
QString colourDepthDescription(int bitsPerPixel);
// Bits per sample × samples per pixel of the background layer (0 without one).
int backgroundBitsPerPixel(const Document& document);
// Caption and hint of a project tab from its first variant's file: project files (.kstv) and
// names without extension show the file name with extension and the full path as hint; other
// files show the name without folder and extension as both.
std::pair<QString, QString> pageCaptionAndHint(const QString& fileName);

} // namespace kestrova
