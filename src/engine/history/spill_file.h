#pragma once
// A temporary file that takes the compressed data of old undo steps once the store passes its
// memory budget. Append-only; the file is removed when the last step that uses it is gone.
#include <QByteArray>
#include <QTemporaryFile>

#include <memory>

namespace kestrova {

class SpillFile {
public:
    // Appends bytes; returns their offset, or −1 when the file cannot be written (the caller
    // then keeps the bytes in memory).
    qint64 append(const QByteArray& bytes);
    // The bytes stored at offset; empty when they cannot be read back.
    QByteArray read(qint64 offset, qint64 size);

private:
    QTemporaryFile m_file;
    bool m_opened = false;
};

} // namespace kestrova
