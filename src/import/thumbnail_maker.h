#pragma once
// One strip thumbnail made the cheapest way the file allows: the embedded preview of a camera
// RAW file, or a reduced-size decode (JPEG at 1/2, 1/4 or 1/8 from the DCT data) turned by the
// file's orientation, then shrunk to fit side x side. A null image when the file cannot be read.
#include <QImage>
#include <QString>

namespace kestrova {
QImage makeStripThumbnail(const QString& path, int side);
} // namespace kestrova
