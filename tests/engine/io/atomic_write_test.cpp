// Replacing files: a write that fails (a file size limit, a full disk) leaves the old file as it
// was, leaves no temporary behind and names the system's reason; links planted by another user in
// a shared sticky folder are not followed, other links are; temporaries of crashed writers go.
#include "io_test_support.h"

#include "engine/document/document.h"
#include "engine/io/codec_registry.h"
#include "engine/io/format_params.h"
#include "engine/io/kstv/project_file.h"
#include "engine/util/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A coloured picture (written as PNG where the writer must not start ImageMagick under a lowered
// file size limit, which would keep it from writing its private policy).
DecodedImage picture(int w, int h) {
    DecodedImage image;
    image.bitmap = makeTestPicture(w, h);
    return image;
}

// Noise, so that compressed outputs keep about 3 bytes a pixel.
Bitmap noise(int w, int h) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) {
            state = state * 1664525u + 1013904223u;
            b.row(y)[x] = std::uint8_t(state >> 24);
        }
    return b;
}

DecodedImage noisePicture(int w, int h) {
    DecodedImage image;
    image.bitmap = noise(w, h);
    return image;
}

// Lowers this process's soft file size limit (the hard one stays, so it can be raised again);
// writes past it fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

// Every writer that replaces a user's file, each returning its error (empty on success).
struct Writer {
    const char* name;
    const char* file;
    std::function<QString(const QString&)> write;
};

std::vector<Writer> writers() {
    return {
        {"image under 16 KB", "small.png",
         [](const QString& p) { return saveImage(p, noisePicture(40, 30)).error(); }},
        {"image over 16 KB", "large.png",
         [](const QString& p) { return saveImage(p, noisePicture(300, 200)).error(); }},
        {"project", "photo.kstv",
         [](const QString& p) {
             auto doc = Document::fromBitmap(noise(120, 80));
             const Document* variants[] = {doc.get()};
             QString error;
             ProjectFile::write(p, variants, &error);
             return error;
         }},
        {"format parameters", "formatparams.dt",
         [](const QString& p) {
             QString error;
             FormatParams().saveToFile(p, &error);
             return error;
         }},
        {"plain bytes", "recent.txt",
         [](const QString& p) { return writeFileAtomically(p, QByteArray(300, 'k')); }},
    };
}

// The caller's old content survives a failing writer, and nothing else is left in the folder.
void expectFailureKeepsOldFile(const Writer& w, const QString& folder, const QString& expectedReason,
                               const std::function<void()>& makeRoom = {}) {
    SCOPED_TRACE(w.name);
    const QString path = folder + u'/' + QString::fromLatin1(w.file);
    const QByteArray old("old content\n");
    writeBytes(path, old);
    const QStringList before = folderEntries(folder);
    const QString error = w.write(path);
    EXPECT_TRUE(error.contains(expectedReason)) << "error: " << error.toStdString();
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(folderEntries(folder), before);
    QFile::remove(path);
}

} // namespace

// Writes past RLIMIT_FSIZE fail with EFBIG: small outputs still held in the writer's buffer and
// large ones alike must report it, and the old file must stay.
TEST(AtomicWrite, FileSizeLimitKeepsOldFileAndNamesReason) {
    QTemporaryDir dir;
    for (const Writer& w : writers()) {
        {
            FileSizeLimit limit(16);
            ASSERT_TRUE(limit.ok());
            expectFailureKeepsOldFile(w, dir.path(), reason(EFBIG));
        }
        // Without the limit the same writer replaces the file.
        const QString path = dir.filePath(QString::fromLatin1(w.file));
        writeBytes(path, "old");
        EXPECT_EQ(w.write(path), QString()) << w.name;
        EXPECT_GT(readBytes(path).size(), 16) << w.name;
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QString::fromLatin1(w.file)}) << w.name;
        QFile::remove(path);
    }
}

// A real full disk: a 64 KB tmpfs filled up to a few hundred bytes (root only).
TEST(AtomicWrite, FullDiskKeepsOldFileAndNamesReason) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    for (const Writer& w : writers()) {
        // Fill the disk, leaving room for the old content only.
        const QString filler = dir.filePath(QStringLiteral("filler"));
        writeBytes(filler, QByteArray(64 * 1024 - 4096, 'f'));
        expectFailureKeepsOldFile(w, dir.path(), reason(ENOSPC));
        QFile::remove(filler);
    }
}

// A link at the output name in a sticky world-writable folder is followed only when it belongs to
// the writer or to the folder's owner; elsewhere links are followed. A followed link stays a link
// and its target is replaced. Rows with another owner need root (chown).
TEST(AtomicWrite, LinksInSharedFoldersAreFollowedOnlyWhenTrusted) {
    const uid_t me = ::geteuid();
    const uid_t other = 54321;
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool linkIsFolder; // the link stands for a folder on the way, not for the file
        bool followed;
    } cases[] = {
        {"own link in a sticky shared folder", 01777, me, me, false, true},
        {"another user's link in a sticky shared folder", 01777, me, other, false, false},
        {"another user's link to a folder, in a sticky shared folder", 01777, me, other, true, false},
        {"the folder owner's link in a sticky shared folder", 01777, other, other, false, true},
        {"another user's link in a shared folder without sticky bit", 0777, me, other, false, true},
        {"another user's link in a sticky folder others cannot write", 01755, me, other, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.linkOwner != me || c.folderOwner != me) && me != 0) {
            std::cout << "skipped without root: " << c.name << "\n";
            continue;
        }
        QTemporaryDir dir;
        const QString shared = dir.filePath(QStringLiteral("shared"));
        const QString victimFolder = dir.filePath(QStringLiteral("victim"));
        ASSERT_TRUE(QDir().mkpath(shared) && QDir().mkpath(victimFolder));
        const QString victim = victimFolder + QStringLiteral("/precious.ppm");
        writeBytes(victim, "precious");
        const QString link = shared + QStringLiteral("/out.ppm");
        const QString linkTarget = c.linkIsFolder ? victimFolder : victim;
        const QString output = c.linkIsFolder ? shared + QStringLiteral("/dir/precious.ppm") : link;
        const QString linkPath = c.linkIsFolder ? shared + QStringLiteral("/dir") : link;
        ASSERT_TRUE(QFile::link(linkTarget, linkPath));
        const QByteArray sharedNative = QFile::encodeName(shared);
        ASSERT_EQ(::lchown(QFile::encodeName(linkPath).constData(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(::chown(sharedNative.constData(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(sharedNative.constData(), c.folderMode), 0);

        const IoStatus saved = saveImage(output, picture(8, 6));
        EXPECT_EQ(saved.ok(), c.followed) << saved.error().toStdString();
        EXPECT_TRUE(QFileInfo(linkPath).isSymLink());
        if (c.followed) {
            EXPECT_EQ(readBytes(victim).left(2), QByteArray("P6"));
        } else {
            EXPECT_TRUE(saved.error().contains(QStringLiteral("symbolic link")))
                << saved.error().toStdString();
            EXPECT_TRUE(saved.error().contains(linkPath)) << saved.error().toStdString();
            EXPECT_EQ(readBytes(victim), QByteArray("precious"));
        }
        EXPECT_EQ(folderEntries(victimFolder), QStringList{QStringLiteral("precious.ppm")});
        ::chmod(sharedNative.constData(), 0700); // let QTemporaryDir clean up
    }
}

// Replacing keeps an existing file's permissions, gives a new file 0666 less the umask, and
// refuses targets that are not regular files (a folder, a pipe) without touching them.
TEST(AtomicWrite, KeepsPermissionsAndRefusesOtherFileTypes) {
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept.ppm"));
    writeBytes(kept, "old");
    ASSERT_TRUE(QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));
    ASSERT_TRUE(saveImage(kept, picture(8, 6)).ok());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    const mode_t oldMask = ::umask(027);
    const QString fresh = dir.filePath(QStringLiteral("fresh.ppm"));
    const IoStatus saved = saveImage(fresh, picture(8, 6));
    ::umask(oldMask);
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    const QString secret = dir.filePath(QStringLiteral("key.secret"));
    EXPECT_EQ(writeFileAtomically(secret, "k", 0600), QString());
    ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QString folder = dir.filePath(QStringLiteral("folder.ppm"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = dir.filePath(QStringLiteral("pipe.ppm"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& target : {folder, pipe}) {
        const IoStatus refused = saveImage(target, picture(8, 6));
        EXPECT_FALSE(refused.ok()) << target.toStdString();
        EXPECT_TRUE(refused.error().startsWith(target)) << refused.error().toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(
        folderEntries(dir.path()),
        (QStringList{QStringLiteral("folder.ppm"), QStringLiteral("fresh.ppm"), QStringLiteral("kept.ppm"),
                     QStringLiteral("key.secret"), QStringLiteral("pipe.ppm")}));
}

// A write into a folder removes the temporaries crashed writers of ours left there (writer gone,
// or older than a day) and nothing else: not a running writer's, not other files, not another
// user's.
TEST(AtomicWrite, StaleTemporariesOfOursAreRemoved) {
    QTemporaryDir dir;
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0); // its pid is now free: a writer that is gone
    const QString dead = QString::number(child), alive = QString::number(::getpid());
    const QString deadTemp = QStringLiteral(".photo.png.kestrova-%1-Ab3xY9").arg(dead);
    const QString liveTemp = QStringLiteral(".photo.png.kestrova-%1-Qw7Er2").arg(alive);
    const QString oldLiveTemp = QStringLiteral(".scan.tif.kestrova-%1-Zz0Zz0").arg(alive);
    const QString lookalikes[] = {QStringLiteral("photo.png.kestrova-%1-Ab3xY9").arg(dead), // not hidden
                                  QStringLiteral(".photo.png.kestrova-%1-Ab3xY").arg(dead), // five characters
                                  QStringLiteral(".photo.png.XXXX%1").arg(dead),
                                  QStringLiteral("photo.png.Ab3xY9")};
    const QString othersTemp = QStringLiteral(".other.png.kestrova-%1-Ot4er5").arg(dead);
    for (const QString& name : {deadTemp, liveTemp, oldLiveTemp, othersTemp})
        writeBytes(dir.filePath(name), QByteArray(1000, 'x'));
    for (const QString& name : lookalikes)
        writeBytes(dir.filePath(name), "keep");
    const timeval twoDaysAgo[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(dir.filePath(oldLiveTemp)).constData(), twoDaysAgo), 0);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot)
        ASSERT_EQ(::chown(QFile::encodeName(dir.filePath(othersTemp)).constData(), 54321, 54321), 0);

    ASSERT_TRUE(saveImage(dir.filePath(QStringLiteral("photo.ppm")), picture(8, 6)).ok());

    const QStringList left = folderEntries(dir.path());
    EXPECT_FALSE(left.contains(deadTemp));
    EXPECT_FALSE(left.contains(oldLiveTemp));
    EXPECT_TRUE(left.contains(liveTemp));
    for (const QString& name : lookalikes)
        EXPECT_TRUE(left.contains(name)) << name.toStdString();
    EXPECT_EQ(left.contains(othersTemp), asRoot); // only root could plant another user's file
    EXPECT_TRUE(left.contains(QStringLiteral("photo.ppm")));
}
