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
    friend class InputFile;
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size = 0;
};

// A regular file open for reading, with the size it had when opened.
class InputFile {
public:
    // Opens path without waiting on a FIFO; anything but a regular file is refused ("is a FIFO,
    // not a regular file", "file not found", ...).
    static IoResult<InputFile> open(const QString& path);
    InputFile(InputFile&& other) noexcept : m_fd(other.m_fd), m_size(other.m_size) { other.m_fd = -1; }
    InputFile& operator=(InputFile&&) = delete;
    ~InputFile();

    std::int64_t size() const { return m_size; }
    // The size() bytes of the file. More than maxBytes is refused before any allocation; a file
    // that has shrunk since it was opened gives "the file ends too early (at byte N of M)".
    IoResult<FileBytes> readAll(std::int64_t maxBytes) const;

private:
    InputFile(int fd, std::int64_t size) : m_fd(fd), m_size(size) {}
    int m_fd = -1;
    std::int64_t m_size = 0;
};

// Opens path read-only without waiting on a FIFO and refuses anything but a regular file (the
// reason reads "is a FIFO, not a regular file", "file not found", ...). On success file is open
// on that same descriptor, so what was checked is what is read.
QString openRegularFile(const QString& path, QFile& file);

// InputFile::open(path), then readAll(maxBytes).
IoResult<FileBytes> readFileBytes(const QString& path, std::int64_t maxBytes);

} // namespace kestrova
