/*
 * Replaces a file by writing a hidden temporary beside its resolved physical target and renaming
 * it over that target only after the data is flushed, synced and closed. open() resolves the path
 * through resolveTarget, sweeps stale temporaries from the folder and creates the temporary under
 * a random name with O_EXCL. Writes go through TempFileDevice, which gathers up to 256 KiB and
 * keeps its first error. commit() then renames and syncs the folder. Every failure passes through
 * Private::fail, which records the reason and drops the temporary. Calls run open(), then write()
 * or device(), then commit() or discard().
 */
#include "engine/util/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

constexpr const char* kMarker = ".kestrova-";
constexpr int kRandomChars = 6;
constexpr int kMaxLinks = 40;               // as the kernel's path walk
constexpr std::size_t kMaxBaseInName = 200; // keeps the temporary's name under NAME_MAX
// One day in seconds (86400). A temporary last changed before that is removed even when a process
// with its pid is running.
constexpr std::time_t kStaleAge = 24 * 60 * 60;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The kernel's protected_symlinks rule: in a sticky world-writable folder a link is followed
// only when it belongs to the follower or to the folder's owner.
bool mayFollow(const struct stat& folder, const struct stat& link) {
    // Both the sticky bit and world write permission must be set on the folder before the owner
    // check applies.
    if (!(folder.st_mode & S_ISVTX) || !(folder.st_mode & S_IWOTH))
        return true;
    const uid_t me = ::geteuid();
    return link.st_uid == me || link.st_uid == folder.st_uid;
}

// The physical path of the file a write to `path` replaces: every link on the way is followed
// (when the rule above allows it), so the result holds no link. The last part need not exist.
QString resolveTarget(const QString& path, std::string& out) {
    const QByteArray absolute = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    std::vector<std::string> pending; // the parts still to walk, the next one last
    auto pushParts = [&pending](const std::string& p) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        // Splitting with `start <= size` yields empty parts for a leading or trailing slash; the
        // walk skips them. Example: "/a/b" gives "", "a", "b".
        while (start <= p.size()) {
            const std::size_t slash = p.find('/', start);
            const std::size_t end = slash == std::string::npos ? p.size() : slash;
            parts.push_back(p.substr(start, end - start));
            start = end + 1;
        }
        // The parts are pushed in reverse so the first one is at the back. A link's target is
        // therefore walked before the parts that followed the link.
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    };
    pushParts(absolute.toStdString());
    std::string resolved; // "" is the root
    int links = 0;
    while (!pending.empty()) {
        const std::string part = pending.back();
        pending.pop_back();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // Because resolved never holds a link, dropping its last component matches the
            // kernel's "..". At the root, "" or "/a" both become "".
            const std::size_t slash = resolved.rfind('/');
            resolved.erase(slash == std::string::npos ? 0 : slash);
            continue;
        }
        const std::string next = resolved + '/' + part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            const int error = errno;
            // A missing entry is accepted only as the last real part, where it is the file about
            // to be created. A missing folder earlier in the path fails with ENOENT.
            if (error == ENOENT && std::none_of(pending.begin(), pending.end(), [](const std::string& p) {
                    return !p.empty() && p != ".";
                })) {
                resolved = next; // a new file
                break;
            }
            return systemReason(error);
        }
        if (S_ISLNK(st.st_mode)) {
            // Counts every link followed over the whole walk, so the 41st link fails with ELOOP.
            if (++links > kMaxLinks)
                return systemReason(ELOOP);
            struct stat folder {};
            if (::lstat(resolved.empty() ? "/" : resolved.c_str(), &folder) != 0)
                return systemReason(errno);
            if (!mayFollow(folder, st))
                return QStringLiteral("the symbolic link \"%1\" belongs to another user in a shared folder; "
                                      "it is not followed")
                    .arg(QFile::decodeName(QByteArray::fromStdString(next)));
            // readlink adds no terminator, so the returned count n sets the string's length.
            std::string target(std::size_t(std::max<off_t>(st.st_size, 0)) + 256, '\0');
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n < 0)
                return systemReason(errno);
            target.resize(std::size_t(n));
            // An absolute target restarts from the root. A relative one continues from the link's
            // folder, since resolved was not advanced past the link.
            if (!target.empty() && target.front() == '/')
                resolved.clear();
            pushParts(target);
            continue;
        }
        resolved = next;
        // A file that is not a folder cannot be walked into while real parts remain.
        if (!S_ISDIR(st.st_mode) && std::any_of(pending.begin(), pending.end(),
                                                [](const std::string& p) { return !p.empty() && p != "."; }))
            return systemReason(ENOTDIR);
    }
    out = resolved.empty() ? std::string("/") : resolved;
    return {};
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // resolveTarget's results always start with '/', so "/x" (slash at 0) gives "/".
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The write-only, seekable device over the temporary file. Small writes are gathered (the
// project writer writes field by field); the first failure sticks and is reported on every call.
class TempFileDevice final : public QIODevice {
public:
    explicit TempFileDevice(int fd) : m_fd(fd) {
        m_buffer.reserve(kBufferSize);
        // Unbuffered makes QIODevice pass each write straight to writeData, which gathers bytes
        // itself. A negative fd makes every call fail from the start.
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        if (fd < 0)
            fail(EBADF);
    }

    bool isSequential() const override { return false; }
    // The highest position written, including bytes still in the buffer.
    qint64 size() const override { return m_end; }
    bool seek(qint64 pos) override {
        // Gathered bytes are written first so they land at their own offset before the position
        // moves.
        if (!flushBuffer())
            return false;
        if (::lseek(m_fd, pos, SEEK_SET) < 0)
            return fail(errno);
        return QIODevice::seek(pos);
    }

    // Writes out what is gathered; false when this or an earlier write failed.
    bool flushBuffer() {
        if (m_error)
            return false;
        const bool ok = writeAll(m_buffer.data(), qint64(m_buffer.size()));
        m_buffer.clear();
        return ok;
    }
    int error() const { return m_error; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        if (m_error)
            return -1;
        // If the buffer would overflow, its contents go out first. A write of at least 256 KiB is
        // then written directly; a smaller one is appended. Example: with 200 KiB buffered, a 100
        // KiB write flushes the 200 KiB and leaves 100 KiB buffered.
        if (qint64(m_buffer.size()) + len > kBufferSize && !flushBuffer())
            return -1;
        if (len >= kBufferSize) {
            if (!writeAll(data, len))
                return -1;
        } else {
            m_buffer.insert(m_buffer.end(), data, data + len);
        }
        // pos() is still the position before this write, because QIODevice advances it only after
        // writeData returns.
        m_end = std::max(m_end, pos() + len);
        return len;
    }

private:
    static constexpr qint64 kBufferSize = 256 * 1024;

    bool fail(int error) {
        // A zero code becomes EIO so that m_error stays non-zero and the failure sticks.
        m_error = error ? error : EIO;
        setErrorString(systemReason(m_error));
        return false;
    }
    bool writeAll(const char* data, qint64 len) {
        while (len > 0) {
            // Writes at most 1 GiB per call. EINTR is retried, and a call that writes zero bytes
            // counts as ENOSPC.
            const ssize_t n = ::write(m_fd, data, std::size_t(std::min<qint64>(len, qint64(1) << 30)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail(n < 0 ? errno : ENOSPC);
            data += n;
            len -= n;
        }
        return true;
    }

    int m_fd;
    int m_error = 0;
    qint64 m_end = 0;
    std::vector<char> m_buffer;
};

bool processIsRunning(long pid) {
    if (pid <= 0 || pid != long(pid_t(pid)))
        return false;
    // Signal 0 only tests the pid. EPERM means the process exists but belongs to another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

bool isAtomicTemporaryName(const QByteArray& name, long* pid) {
    const qsizetype marker = name.lastIndexOf(kMarker);
    // lastIndexOf finds the last marker, so a base name that itself contains the marker still
    // parses. Index 2 or more leaves room for the leading dot and at least one base character.
    if (!name.startsWith('.') || marker < 2)
        return false;
    const qsizetype digits = marker + qsizetype(std::strlen(kMarker));
    qsizetype i = digits;
    while (i < name.size() && i - digits < 10 && name[i] >= '0' && name[i] <= '9')
        ++i;
    // Requires 1–10 digits, then '-', then exactly six characters to the end. Example:
    // ".a.kestrova-123-Ab9xYz" yields pid 123.
    if (i == digits || i >= name.size() || name[i] != '-' || name.size() - i - 1 != kRandomChars)
        return false;
    for (qsizetype k = i + 1; k < name.size(); ++k)
        if (!std::isalnum(static_cast<unsigned char>(name[k])))
            return false;
    if (pid)
        *pid = name.mid(digits, i - digits).toLong();
    return true;
}

int removeStaleTemporaries(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    const uid_t me = ::geteuid();
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        long pid = 0;
        if (!isAtomicTemporaryName(name, &pid))
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes links fail the regular-file test, so only this user's plain
        // files are candidates.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != me)
            continue;
        if ((!processIsRunning(pid) || now - st.st_mtime > kStaleAge) &&
            ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

struct AtomicFile::Private {
    QString path;
    std::string target;
    std::string temp;
    int fd = -1;
    int forcedMode = -1;
    std::unique_ptr<TempFileDevice> device;
    QString error;

    bool fail(QString reason) {
        error = std::move(reason);
        drop();
        return false;
    }
    // Resets fd and temp, so later drop() calls do nothing more.
    void drop() {
        device.reset();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!temp.empty())
            ::unlink(temp.c_str());
        temp.clear();
    }
};

AtomicFile::AtomicFile(const QString& path) : d(std::make_unique<Private>()) {
    d->path = path;
}

AtomicFile::~AtomicFile() {
    d->drop();
}

void AtomicFile::setForcedPermissions(unsigned mode) {
    // Only the permission, setuid, setgid and sticky bits are kept.
    d->forcedMode = int(mode & 07777);
}

bool AtomicFile::open() {
    // Reopening discards any temporary from an earlier open().
    d->drop();
    d->error.clear();
    if (d->path.isEmpty())
        return d->fail(QStringLiteral("no file name"));
    if (QString e = resolveTarget(d->path, d->target); !e.isEmpty())
        return d->fail(e);
    struct stat existing {};
    // stat follows no links here, because the resolved target holds none. The result supplies the
    // mode and owner to keep.
    const bool exists = ::stat(d->target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return d->fail(systemReason(EISDIR));
    if (exists && !S_ISREG(existing.st_mode))
        return d->fail(QStringLiteral("not a regular file"));

    const std::string folder = folderOf(d->target);
    removeStaleTemporaries(QFile::decodeName(QByteArray::fromStdString(folder)));

    std::string base = nameOf(d->target);
    if (base.size() > kMaxBaseInName) {
        std::size_t cut = kMaxBaseInName;
        // Backs up over UTF-8 continuation bytes (10xxxxxx) so the cut falls at the start of a
        // character.
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 sequence
        base.resize(cut);
    }
    const std::string prefix =
        folder + (folder == "/" ? "" : "/") + '.' + base + kMarker + std::to_string(::getpid()) + '-';
    // With forced permissions, the file is created at most owner read/write until fchmod sets the
    // final mode. Otherwise it gets 0666 less the umask.
    const mode_t createMode = d->forcedMode >= 0 ? mode_t(d->forcedMode) & 0600 : 0666;
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Up to 100 random names are tried. EEXIST moves on to the next name; any other error stops at
    // once.
    for (int attempt = 0; attempt < 100 && d->fd < 0; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < kRandomChars; ++i)
            name += kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet - 1))];
        d->fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
        if (d->fd >= 0)
            d->temp = name;
        else if (errno != EEXIST)
            return d->fail(systemReason(errno));
    }
    if (d->fd < 0)
        return d->fail(systemReason(EEXIST));
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
        (void)::fchown(d->fd, existing.st_uid, existing.st_gid); // kept where we may (as root)
    if (d->forcedMode >= 0)
        ::fchmod(d->fd, mode_t(d->forcedMode));
    else if (exists)
        ::fchmod(d->fd, existing.st_mode & 0777);
    d->device = std::make_unique<TempFileDevice>(d->fd);
    return true;
}

QIODevice& AtomicFile::device() {
    if (!d->device) // not open: a device on which every write fails
        d->device = std::make_unique<TempFileDevice>(-1);
    return *d->device;
}

bool AtomicFile::write(QByteArrayView data) {
    if (d->fd < 0)
        return d->fail(d->error.isEmpty() ? QStringLiteral("the file is not open") : d->error);
    // After the device's first failure every later write fails, and the reason comes from its
    // error string.
    if (device().write(data.data(), data.size()) != data.size())
        return d->fail(d->device->errorString());
    return true;
}

bool AtomicFile::commit() {
    if (d->fd < 0 || !d->device)
        return d->fail(d->error.isEmpty() ? QStringLiteral("the file is not open") : d->error);
    // Data gathered but not yet written, and any write the caller did not check, count here.
    if (!d->device->flushBuffer())
        return d->fail(d->device->errorString());
    d->device.reset();
    if (::fsync(d->fd) != 0)
        return d->fail(systemReason(errno));
    const int fd = d->fd;
    // fd is cleared before close, so drop() never closes it a second time after a failed close.
    // drop() still unlinks the temporary.
    d->fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return d->fail(systemReason(errno));
    if (::rename(d->temp.c_str(), d->target.c_str()) != 0)
        return d->fail(systemReason(errno));
    // The temporary's name no longer exists after the rename, so it is cleared to keep drop() from
    // unlinking anything under it.
    d->temp.clear();
    // The new name is durable only once the folder is synced; some file systems refuse, ignored.
    const int dirFd = ::open(folderOf(d->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void AtomicFile::discard() {
    d->drop();
}

QString AtomicFile::errorString() const {
    return d->error;
}

QString AtomicFile::targetPath() const {
    return QFile::decodeName(QByteArray::fromStdString(d->target));
}

QString AtomicFile::temporaryPath() const {
    return QFile::decodeName(QByteArray::fromStdString(d->temp));
}

QString writeFileAtomically(const QString& path, QByteArrayView data, int forcedMode) {
    AtomicFile file(path);
    if (forcedMode >= 0)
        file.setForcedPermissions(unsigned(forcedMode));
    // Each step runs only after the one before succeeds; the destructor discards the temporary if
    // any step fails.
    if (!file.open() || !file.write(data) || !file.commit())
        return file.errorString();
    return {};
}

} // namespace kestrova
