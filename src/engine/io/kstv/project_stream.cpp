/*
 * Keeps a per-thread cursor into a project file and reads or writes one variant record at it. An
 * offset of 0 means the start of a new file. writeVariantRecord creates the file at 0 and appends
 * at its end otherwise. readVariantRecord decodes the record at the offset and moves the offset to
 * the next record, or back to 0 after the last one. So callers set the offset with
 * setProjectStreamOffset, then call in sequence on one thread. A second per-thread counter adds up
 * layer pixels across the records of one read sequence, so the project limit covers all variants
 * together.
 */
#include "engine/io/kstv/project_stream.h"

#include "engine/io/file_input.h"
#include "engine/io/image_limits.h"
#include "engine/io/kstv/project_description.h"
#include "engine/util/atomic_file.h"

#include <QFile>

namespace kestrova {

namespace {
// Per thread: a sequence of reads or writes runs on one thread, and the thumbnails of a folder
// read projects on worker threads while the window opens or saves one.
thread_local qint64 g_projectStreamOffset = 0;
// Layer pixels of the records read since the read sequence began, against the project limit.
thread_local std::int64_t g_projectPixelsRead = 0;

QString describe(const QString& path, const kstv::KstvError& e) {
    return QStringLiteral("%1: %2 at byte %3").arg(path, e.reason).arg(e.offset);
}
} // namespace

qint64 projectStreamOffset() { return g_projectStreamOffset; }
void setProjectStreamOffset(qint64 offset) {
    // Moving the cursor starts a new sequence, so the pixel count is reset with it.
    g_projectStreamOffset = offset;
    g_projectPixelsRead = 0;
}

bool writeVariantRecord(const QString& path, const Document& document, QString* error,
                        const kstv::RecordOptions& options) {
    const QString description = SaveProjectParametersIntoFileDescription(document);
    try {
        // The offset also chooses the mode: 0 or below creates or replaces the file, and anything
        // above appends.
        if (g_projectStreamOffset < 1) {
            // A new file: written aside and put in place only when complete.
            AtomicFile file(path);
            if (!file.open())
                throw kstv::KstvError{QStringLiteral("cannot create file (%1)").arg(file.errorString()), 0};
            kstv::Output out(file.device());
            kstv::writeRecord(out, document, description, options);
            const qint64 end = file.device().pos();
            if (!file.commit())
                throw kstv::KstvError{QStringLiteral("cannot write file (%1)").arg(file.errorString()), end};
            g_projectStreamOffset = end;
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadWrite))
                throw kstv::KstvError{QStringLiteral("cannot open file (%1)").arg(file.errorString()), 0};
            // The record goes at the file's actual end, not at the stored offset.
            const qint64 start = file.size();
            if (!file.seek(start))
                throw kstv::KstvError{QStringLiteral("cannot seek (%1)").arg(file.errorString()), start};
            kstv::Output out(file);
            // The inner catch takes any exception, not only KstvError, so a half-written record is
            // cut off before the error moves on.
            try {
                kstv::writeRecord(out, document, description, options);
                if (!file.flush())
                    throw kstv::KstvError{QStringLiteral("cannot write file (%1)").arg(file.errorString()), file.pos()};
            } catch (...) {
                file.resize(start); // leave the records before intact
                throw;
            }
            // After the flush, pos() is the end of the appended record.
            g_projectStreamOffset = file.pos();
        }
    } catch (const kstv::KstvError& e) {
        if (error)
            *error = describe(path, e);
        return false;
    }
    return true;
}

bool readVariantRecord(const QString& path, Document& document, bool append, QString* error,
                       kstv::RecordInfo* info) {
    const qint64 offset = g_projectStreamOffset;
    // The offset is cleared before anything can fail, so after an error the next read starts from
    // the beginning instead of retrying the same position.
    g_projectStreamOffset = 0;
    if (offset == 0)
        g_projectPixelsRead = 0; // a read from the start is a new project
    QFile file;
    if (const QString reason = openRegularFile(path, file); !reason.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: cannot open file (%2)").arg(path, reason);
        return false;
    }
    kstv::RecordInfo local;
    kstv::RecordInfo& record = info ? *info : local;
    try {
        const qint64 size = file.size();
        // offset >= size also covers a read attempted after the last record.
        if (offset < 0 || offset >= size || !file.seek(offset))
            throw kstv::KstvError{QStringLiteral("no project record here"), offset};
        const std::int64_t limit = imageLimits().maxProjectPixels;
        // For example, with a limit of 1000000 and 400000 pixels read by earlier records, this
        // record may allocate 600000.
        kstv::PixelBudget budget{limit - g_projectPixelsRead, limit};
        kstv::Input in(file, size, &budget);
        // Decode into a scratch document so a damaged record leaves `document` as it was.
        Document scratch;
        kstv::readRecord(in, scratch, false, &record);
        // This is reached only when readRecord succeeds, so a failed record adds nothing to the
        // count.
        g_projectPixelsRead = limit - budget.left;
        const qint64 next = in.pos();
        if (append) {
            // Appended layers are cloned one by one with their selection flags, and the document's
            // settings, resolution and metadata stay as they were.
            for (int i = 0; i < scratch.layers().count(); ++i) {
                const bool selected = scratch.layers().isSelected(i);
                document.layers().append(scratch.layers().at(i).clone());
                document.layers().setSelected(document.layers().count() - 1, selected);
            }
        } else {
            // The document's previous layers end up in scratch and go away with it at the end of
            // the try block.
            std::swap(document.layers(), scratch.layers());
            // The record's own resolution is copied before the description is applied, so the DPI
            // key can keep a dpiY that differs from dpiX.
            document.settings().dpiX = scratch.settings().dpiX;
            document.settings().dpiY = scratch.settings().dpiY;
            document.metadata() = scratch.metadata();
        }
        QString descriptionError;
        // The description is applied only when replacing, and an error in it is reported at the
        // record's start offset.
        if (!append && !ReadProjectParametersFromFileDescription(document, record.description, &descriptionError))
            throw kstv::KstvError{descriptionError, offset};
        // After the last record the offset returns to 0, which readAll takes as the end of the
        // sequence.
        g_projectStreamOffset = next >= size ? 0 : next;
    } catch (const kstv::KstvError& e) {
        if (error)
            *error = describe(path, e);
        return false;
    }
    return true;
}

} // namespace kestrova
