#pragma once
// The project stream offset: one process-wide position of the next variant record in a project
// file, shared by the record reader and writer. A read or write sequence starts by setting it to
// 0; after each record it holds the position where the next begins (0 when a read reached the
// end of the file). Used from the user-interface thread only. The layer pixels of the records
// read in one sequence (from setting the offset, or reading at offset 0, on) count together
// against the project limit of imageLimits().
#include "engine/document/document.h"
#include "engine/io/kstv/kstv_record.h"

#include <QString>

namespace kestrova {

qint64 projectStreamOffset();
void setProjectStreamOffset(qint64 offset);

// Writes one record of `document` to `path` with its description
// (SaveProjectParametersIntoFileDescription). With an offset below 1 the file is made anew;
// otherwise the record goes at the end of the existing file. Then the offset is the position
// after the record. False with `error` naming the file when it fails.
bool writeVariantRecord(const QString& path, const Document& document, QString* error,
                        const kstv::RecordOptions& options = {});

// Reads the record at the offset into `document`: its layers, resolution, metadata and
// description values replace the document's; with `append` only its layers are put on top. Then the offset is the position after
// the record, or 0 at the end of the file. On failure the offset is 0 and `error` names the file
// and the byte; a damaged record leaves `document` unchanged, while a description value that is
// not a number stops after the layers were read and the values before it were applied.
bool readVariantRecord(const QString& path, Document& document, bool append, QString* error,
                       kstv::RecordInfo* info = nullptr);

} // namespace kestrova
