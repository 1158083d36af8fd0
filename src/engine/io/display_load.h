#pragma once
// Loading a picture for showing it small (thumbnails, previews): decoded at the smallest
// reduced size (1/2, 1/4, 1/8) whose longer side still reaches `minLongSide`, turned by its
// orientation; camera RAW files give their embedded picture (`rawSize`), or a half-size
// development when they carry none.
#include "engine/io/decoded_image.h"
#include "engine/io/io_result.h"

#include <QString>
#include <QStringList>

namespace kestrova {

IoResult<DecodedImage> loadForDisplay(const QString& path, int minLongSide, RawOutputSize rawSize);

// "*.ext" patterns of every readable format (and "*.kstv" projects when asked), for file
// dialogs.
QStringList readableFilePatterns(bool withProjects);

} // namespace kestrova
