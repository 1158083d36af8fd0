/*
 * Opens the temporary file on the first append. Each block goes at the file's current end, and a
 * block is read back only when the whole requested range is there.
 */
#include "engine/history/spill_file.h"

#include <QDir>

namespace kestrova {

qint64 SpillFile::append(const QByteArray& bytes) {
    if (!m_opened) {
        m_file.setFileTemplate(QDir::tempPath() + QStringLiteral("/kestrova-undo-XXXXXX"));
        if (!m_file.open())
            return -1;
        m_opened = true;
    }
    // The returned offset is the file's size before this block, so blocks are laid one after
    // another.
    const qint64 at = m_file.size();
    if (!m_file.seek(at) || m_file.write(bytes) != bytes.size() || !m_file.flush())
        return -1;
    return at;
}

QByteArray SpillFile::read(qint64 offset, qint64 size) {
    if (!m_opened || offset < 0 || size < 0 || offset + size > m_file.size() || !m_file.seek(offset))
        return {};
    QByteArray bytes = m_file.read(size);
    return bytes.size() == size ? bytes : QByteArray();
}

} // namespace kestrova
