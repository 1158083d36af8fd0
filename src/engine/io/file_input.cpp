/*
 * Opens a path without blocking, confirms through fstat on that same descriptor that it is a
 * regular file, then turns blocking back on; openChecked does this for both openRegularFile, which
 * hands the descriptor to a QFile, and InputFile::open, which keeps it with the size seen at that
 * moment. readAll refuses empty or oversized files, allocates the whole size once, and fills it
 * with pread in 16 MiB pieces, treating an early end as an error.
 */
#include "engine/io/file_input.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {
// 16 << 20 is 16777216 bytes, so a 40 MiB file is read in three preads of 16, 16 and 8 MiB.
constexpr std::size_t kReadChunk = 16u << 20;

// The text from strerror is in the locale's encoding, hence fromLocal8Bit.
QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("is a folder, not an image file");
    if (S_ISFIFO(mode))
        return QStringLiteral("is a FIFO, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("is a socket, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("is a device, not a regular file");
    return QStringLiteral("is not a regular file");
}

// A descriptor of a regular file, or the reason there is none.
int openChecked(const QString& path, struct stat& st, QString& reason) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // errno is saved at once so that building the reason cannot overwrite it.
        const int e = errno;
        reason = e == ENOENT ? QStringLiteral("file not found") : systemReason(e);
        return -1;
    }
    // Checking the open descriptor rather than the path means the type tested is that of the file
    // actually opened, even if the path is replaced in between.
    if (::fstat(fd, &st) != 0) {
        reason = systemReason(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = kindOf(st.st_mode);
        ::close(fd);
        return -1;
    }
    // Regular files ignore the flag, but reads of ours should block as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}
} // namespace

QString openRegularFile(const QString& path, QFile& file) {
    struct stat st {};
    QString reason;
    const int fd = openChecked(path, st, reason);
    if (fd < 0)
        return reason;
    // With AutoCloseHandle the QFile owns the descriptor once open succeeds; when it fails it does
    // not, so the descriptor is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return {};
}

IoResult<InputFile> InputFile::open(const QString& path) {
    struct stat st {};
    QString reason;
    const int fd = openChecked(path, st, reason);
    if (fd < 0)
        return IoResult<InputFile>::failure(reason);
    // The size is fixed here; readAll reads exactly this many bytes and no more.
    return InputFile(fd, std::int64_t(st.st_size));
}

InputFile::~InputFile() {
    // A moved-from object holds -1, so only one of the pair closes the descriptor.
    if (m_fd >= 0)
        ::close(m_fd);
}

IoResult<FileBytes> InputFile::readAll(std::int64_t maxBytes) const {
    using R = IoResult<FileBytes>;
    if (m_size == 0)
        return R::failure(QStringLiteral("the file is empty"));
    // Limits are shown in whole MiB, truncated: a 314572800-byte file against a 268435456-byte
    // limit reads "300 MB ... 256 MB".
    if (m_size > maxBytes)
        return R::failure(
            QStringLiteral("the file of %1 MB is larger than the limit of %2 MB for one picture")
                .arg(m_size >> 20)
                .arg(maxBytes >> 20));
    FileBytes bytes;
    // nothrow new yields null on failure instead of throwing, which turns into the message below.
    bytes.m_data.reset(new (std::nothrow) std::uint8_t[std::size_t(m_size)]);
    if (!bytes.m_data)
        return R::failure(QStringLiteral("not enough memory to read the file"));
    std::size_t done = 0;
    while (done < std::size_t(m_size)) {
        const std::size_t want = std::min(kReadChunk, std::size_t(m_size) - done);
        // pread takes its offset explicitly, so the descriptor's position does not matter and a
        // retry after EINTR reads from the same byte.
        const ssize_t got = ::pread(m_fd, bytes.m_data.get() + done, want, off_t(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return R::failure(
                QStringLiteral("cannot read at byte %1 (%2)").arg(done).arg(systemReason(errno)));
        }
        // Zero bytes before reaching m_size means the file shrank after it was opened.
        if (got == 0)
            return R::failure(
                QStringLiteral(
                    "the file ends too early (at byte %1 of %2); was it changed while it was read?")
                    .arg(done)
                    .arg(m_size));
        done += std::size_t(got);
    }
    bytes.m_size = done;
    return bytes;
}

IoResult<FileBytes> readFileBytes(const QString& path, std::int64_t maxBytes) {
    IoResult<InputFile> file = InputFile::open(path);
    if (!file)
        return IoResult<FileBytes>::failure(file.error());
    return file->readAll(maxBytes);
}

} // namespace kestrova
