#pragma once
// Opening and reading input files so that nothing outside the program can stall or kill it: a
// FIFO, a device or a socket is refused instead of blocking, and the bytes are copied into memory
// (never mapped), so a file that shrinks while it is read ends in an ordinary error rather than a
// bus error.
#include "engine/io/io_result.h"

#include <QString>

#include <cstdint>
#include <memory>

class QFile;

namespace kestrova {

// The whole content of a file, owned.
class FileBytes {
public:
    ByteSpan span() const { return {m_data.get(), m_size}; }
    std::size_t size() const { return m_size; }

private:
    friend IoResult<FileBytes> readFileBytes(const QString& path, std::int64_t maxBytes);
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size = 0;
};

// Opens path read-only without waiting on a FIFO and refuses anything but a regular file (the
// reason reads "is a FIFO, not a regular file", "file not found", ...). On success file is open
// on that same descriptor, so what was checked is what is read.
QString openRegularFile(const QString& path, QFile& file);

// Reads the whole regular file at path. A file larger than maxBytes is refused before any
// allocation; a file that ends before the size it had when opened gives "the file ends too
// early (at byte N of M)".
IoResult<FileBytes> readFileBytes(const QString& path, std::int64_t maxBytes);

} // namespace kestrova
