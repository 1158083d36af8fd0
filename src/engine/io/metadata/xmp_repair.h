#pragma once
// Mending XMP packets that metadata libraries refuse although their content is clear: a
// property given twice in one description (as two attributes, two elements, or both).
#include <QByteArray>
#include <QStringList>

namespace kestrova {

// The packet with all but the last of each repeated property of an rdf:Description left out (the
// value that readers accepting repeats show), whether given as attributes or elements; the names
// of those left out go to dropped. Empty when the packet is not well-formed XML even then.
QByteArray dropRepeatedXmpProperties(const QByteArray& packet, QStringList* dropped);

} // namespace kestrova
