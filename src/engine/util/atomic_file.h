#pragma once
// Replacing a user's file safely; every writer of the program that replaces a file goes through
// here (images, projects, format parameters, the recent list, the secret file).
//
// The new content goes into a hidden temporary file beside the target, named
// ".<name>.kestrova-<pid>-XXXXXX". commit() pushes out the buffered data, fsyncs, closes and only
// then renames the temporary over the target, checking each step: a full disk or a size limit
// leaves the old file untouched and reports the system's reason ("No space left on device").
//
// A symbolic link at the target (or on the way to it) is followed as before: the temporary goes
// beside the link's final target and replaces it, so the link stays a link. A link that sits in a
// shared sticky folder (world-writable with the sticky bit, like /tmp) is followed only when it
// belongs to the writer or to the folder's owner, as the kernel's protected_symlinks rule says;
// otherwise the write is refused. A target that exists but is not a regular file (a folder, a
// device) is refused too.
//
// Opening also removes temporaries of ours that a crashed writer left in the target's folder:
// those owned by this user whose writer is no longer running, or that are older than a day.
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <memory>

namespace kestrova {

class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile(); // a file neither committed nor discarded is discarded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Permissions the file gets whether or not it existed (for example 0600 for a secret). By
    // default a new file gets 0666 less the umask and an existing file keeps its own.
    void setForcedPermissions(unsigned mode);

    // Resolves the target, removes stale temporaries and creates the temporary file.
    bool open();
    // The temporary file: write-only, seekable, buffered. A failed write returns -1 and every
    // later one fails too; errorString() holds the reason. Valid between open() and commit().
    QIODevice& device();
    bool write(QByteArrayView data);
    // Flushes, syncs, closes and renames over the target. False with errorString() on failure;
    // then the temporary is removed and the target is as it was.
    bool commit();
    // Drops the temporary; the target stays as it was.
    void discard();

    // The reason of the last failure, without the path ("No space left on device").
    QString errorString() const;
    // The file that commit() replaces (the final target of a link); valid after open().
    QString targetPath() const;
    QString temporaryPath() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Writes data to path through AtomicFile. Returns an empty string on success, else the reason.
// forcedMode < 0 keeps the default permissions (see AtomicFile::setForcedPermissions).
QString writeFileAtomically(const QString& path, QByteArrayView data, int forcedMode = -1);

// Removes from folder the temporaries of AtomicFile owned by this user whose writing process is
// no longer running or that were last changed more than a day ago. Returns how many went.
int removeStaleTemporaries(const QString& folder);

// Whether name is the name of one of AtomicFile's temporaries; pid receives its writer's id.
bool isAtomicTemporaryName(const QByteArray& name, long* pid = nullptr);

} // namespace kestrova
