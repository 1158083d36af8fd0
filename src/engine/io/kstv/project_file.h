#pragma once
// A project file: the records of its variants, one after another. Writing goes to a temporary
// file in the same folder that replaces the target only when every record is written, so a
// failure never damages an existing project.
#include "engine/document/document.h"
#include "engine/io/kstv/kstv_record.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace kestrova {

struct ProjectReadResult {
    std::vector<std::unique_ptr<Document>> variants; // those read before any error
    QString error;                                   // empty on success
    bool ok() const { return error.isEmpty(); }
};

class ProjectFile {
public:
    // Writes the variants in order; afterwards the project stream offset is the file's size.
    static bool write(const QString& path, std::span<const Document* const> variants, QString* error,
                      const kstv::RecordOptions& options = {});
    // Every record, each as a new Document (settings from its description, `fileName` = path,
    // not modified, empty undo store).
    static ProjectReadResult readAll(const QString& path);
    // Record `index` (0-based) alone; the records before it are skipped without decoding pixels.
    static std::unique_ptr<Document> readRecord(const QString& path, int index, QString* error);
    // How many records the file holds, with each record's information (no pixels decoded).
    static int countRecords(const QString& path, QString* error, std::vector<kstv::RecordInfo>* infos = nullptr);
};

} // namespace kestrova
