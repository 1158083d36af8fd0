#pragma once
// Turning files into variants: a decoded picture becomes a Document (its layers for layered
// formats), and a .kstv project yields its records one after another through the project stream
// offset.
#include "engine/io/decoded_image.h"

#include <QString>

#include <memory>

namespace kestrova {

class Document;

// A document holding the decoded picture as its background (or the file's layers, bottom
// first), with the file's resolution and metadata.
std::unique_ptr<Document> documentFromDecoded(DecodedImage image);

// True for project files (by extension, any case).
bool isProjectFileName(const QString& path);

struct VariantLoad {
    std::unique_ptr<Document> document; // never null: an empty document when loading failed
    bool ok = false;
    QString error;
    // Loaded, but the file is damaged and the picture holds only what could be read
    // ("<path>: damaged at byte N; the rest is filled"); show it once per file.
    QString warning;
};

// Loads one variant: the record at the project stream offset of a project file, or page
// `pageIndex` of an image file developed with `raw` when it is a camera RAW file.
VariantLoad loadVariant(const QString& path, int pageIndex, const RawSettings& raw);

} // namespace kestrova
