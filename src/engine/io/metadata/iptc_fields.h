#pragma once
// IPTC-IIM fields: the standard application-record fields an editor shows, and the raw list of
// every record.
#include "engine/io/image_metadata.h"

#include <QString>

#include <vector>

namespace kestrova {

struct IptcField {
    int record = 2;
    int dataSet = 0;
    QString name;  // "Caption/Abstract", or "(2, 120)" in the raw list
    QString value; // repeated data sets (keywords) joined by "; "
};

// The application-record fields in display order, with their values (empty when absent).
std::vector<IptcField> iptcStandardFields(const ImageMetadata& meta);
// Every data set of every record, in file order.
std::vector<IptcField> iptcRawFields(const ImageMetadata& meta);
// Replaces the standard fields by fields (matched by data set); repeatable ones are split at ";".
void setIptcStandardFields(ImageMetadata& meta, const std::vector<IptcField>& fields);
// Formats whose files carry IPTC here.
bool formatCarriesIptc(const QString& formatId);

} // namespace kestrova
