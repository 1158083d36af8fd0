#pragma once
// The EXIF rows of the image information dialog: the 61 labelled fields, how each is shown and
// whether (and how) an edited value is stored back.
#include "engine/io/image_metadata.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kestrova {

struct ExifRow {
    QString label; // "Make", "Exposure Time", ...
    QString value; // empty when the tag is absent
    bool writable = false;
};

QStringList exifRowLabels();
bool hasExif(const ImageMetadata& meta);
// All 61 rows in table order.
std::vector<ExifRow> exifRows(const ImageMetadata& meta);
// Stores the writable rows of rows (matched by label). An empty value removes the tag; a number
// that cannot be read takes the table's default (0 or -1), and a default that is not a valid
// value of the tag (-1, an orientation of 0) removes it.
void writeExifRows(ImageMetadata& meta, const std::vector<ExifRow>& rows);
void clearExif(ImageMetadata& meta);

// "1/250" style fraction of an exposure time in seconds (common factors 10..2 removed).
QString exposureFraction(double seconds);

} // namespace kestrova
