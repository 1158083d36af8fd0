/*
 * Reads and writes whole project files made of consecutive variant records. write sends every
 * variant through one Output into an AtomicFile with a single BlockIndex, so identical pixel
 * blocks are shared across variants, and it commits only after the last record. readAll and
 * readRecord decode through readVariantRecord and steer it with the thread's project stream
 * offset. readAll loops until that offset returns to 0, while readRecord first walks to the wanted
 * record with skipRecord. countRecords walks the file with skipRecord alone and decodes no pixels.
 */
#include "engine/io/kstv/project_file.h"

#include "engine/io/file_input.h"
#include "engine/io/kstv/kstv_pixels.h"
#include "engine/io/kstv/project_description.h"
#include "engine/io/kstv/project_stream.h"
#include "engine/util/atomic_file.h"

#include <QFile>

namespace kestrova {

namespace {
QString describe(const QString& path, const kstv::KstvError& e) {
    return QStringLiteral("%1: %2 at byte %3").arg(path, e.reason).arg(e.offset);
}

void finishLoaded(Document& document, const QString& path) {
    document.settings().fileName = path;
    document.undoStore().clear();
    document.setModified(false);
}
} // namespace

bool ProjectFile::write(const QString& path, std::span<const Document* const> variants, QString* error,
                        const kstv::RecordOptions& options) {
    // The reset comes first, so a failed write leaves the offset at 0 and not at the end of an
    // earlier file. Setting the offset also clears the thread's pixel count.
    setProjectStreamOffset(0);
    AtomicFile file(path);
    try {
        if (!file.open())
            throw kstv::KstvError{QStringLiteral("cannot create file (%1)").arg(file.errorString()), 0};
        kstv::Output out(file.device());
        // Pixel blocks repeated in later layers and variants are written once.
        kstv::BlockIndex blocks;
        // out keeps only a pointer to blocks, and both live until the end of this try block.
        out.setBlockIndex(&blocks);
        for (const Document* document : variants)
            kstv::writeRecord(out, *document, SaveProjectParametersIntoFileDescription(*document), options);
        // The end is read before commit so that a commit failure can be reported at the end of the
        // written data.
        const qint64 end = file.device().pos();
        if (!file.commit())
            throw kstv::KstvError{QStringLiteral("cannot write file (%1)").arg(file.errorString()), end};
        // A non-zero offset makes a following writeVariantRecord append to this file instead of
        // replacing it.
        setProjectStreamOffset(end);
    } catch (const kstv::KstvError& e) {
        // Dropping the temporary file leaves any existing project at path as it was.
        file.discard();
        if (error)
            *error = describe(path, e);
        return false;
    }
    return true;
}

ProjectReadResult ProjectFile::readAll(const QString& path) {
    ProjectReadResult result;
    // With the offset at 0, the first call reads the first record and restarts the pixel count.
    // Each successful read leaves the offset at the next record, or at 0 after the last one.
    setProjectStreamOffset(0);
    do {
        auto document = std::make_unique<Document>();
        // On failure the loop stops with the message kept, and the variants already read stay in
        // the result.
        if (!readVariantRecord(path, *document, false, &result.error))
            break;
        finishLoaded(*document, path);
        result.variants.push_back(std::move(document));
    } while (projectStreamOffset() != 0);
    return result;
}

std::unique_ptr<Document> ProjectFile::readRecord(const QString& path, int index, QString* error) {
    QFile file;
    if (const QString reason = openRegularFile(path, file); !reason.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: cannot open file (%2)").arg(path, reason);
        return nullptr;
    }
    try {
        kstv::Input in(file, file.size());
        // For example, index 2 in a file with one record: at i=0 the record is skipped, and at i=1
        // no bytes are left, so the error says the project has only 1 variants.
        for (int i = 0; i < index; ++i) {
            if (in.bytesLeft() == 0)
                throw kstv::KstvError{QStringLiteral("the project has only %1 variants").arg(i), in.pos()};
            kstv::skipRecord(in);
        }
        // A negative index skips nothing and fails here, and so does an index equal to the record
        // count.
        if (index < 0 || in.bytesLeft() == 0)
            throw kstv::KstvError{QStringLiteral("no variant %1 in the project").arg(index), in.pos()};
    } catch (const kstv::KstvError& e) {
        if (error)
            *error = describe(path, e);
        return nullptr;
    }
    // The position after the skipped records becomes the start for readVariantRecord, which opens
    // the file itself. Setting it also clears the pixel count, so the chosen record gets the whole
    // project budget.
    setProjectStreamOffset(file.pos());
    file.close();
    auto document = std::make_unique<Document>();
    if (!readVariantRecord(path, *document, false, error))
        return nullptr;
    finishLoaded(*document, path);
    return document;
}

int ProjectFile::countRecords(const QString& path, QString* error, std::vector<kstv::RecordInfo>* infos) {
    QFile file;
    if (const QString reason = openRegularFile(path, file); !reason.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: cannot open file (%2)").arg(path, reason);
        return -1;
    }
    int count = 0;
    try {
        kstv::Input in(file, file.size());
        // A record running past the end throws from skipRecord and the count becomes -1, while
        // infos keeps the entries pushed before.
        while (in.bytesLeft() > 0) {
            kstv::RecordInfo info;
            kstv::skipRecord(in, &info);
            if (infos)
                infos->push_back(std::move(info));
            ++count;
        }
    } catch (const kstv::KstvError& e) {
        if (error)
            *error = describe(path, e);
        return -1;
    }
    return count;
}

} // namespace kestrova
