#pragma once
// Joins JPEG streams of horizontal bands into one stream. Each band is a complete baseline stream
// of the same width, tables and sampling, encoded with a restart marker after every MCU row; the
// bands' MCU rows follow each other. The result keeps the first band's header (its frame height
// set to the whole picture), then every band's entropy-coded rows with the restart markers
// renumbered in sequence and one more marker between bands. Decoders see one picture with a
// restart interval of one MCU row.
#include <QByteArray>

#include <vector>

namespace kestrova {

// bandMcuRows[i]: MCU rows in band i. Empty result when a band is not the expected kind of stream.
QByteArray joinJpegBands(const std::vector<QByteArray>& bands, const std::vector<int>& bandMcuRows, int height);

} // namespace kestrova
