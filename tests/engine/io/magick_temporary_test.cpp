// ImageMagick's private folder: made 0700 under the system's temporary folder, the only place
// our clean-up touches (other programs' magick-* files stay), removed when the program ends and,
// after a crash, by the next run.
#include "io_test_support.h"

#include "engine/io/codec_registry.h"
#include "engine/io/magick/magick_codec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

QString folderPrefix() {
    return QStringLiteral("kestrova-magick-%1-").arg(::geteuid());
}
} // namespace

TEST(MagickTemporary, PrivateFolderIsTheOnlyOneCleaned) {
    const QString folder = magickTemporaryFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QFileInfo info(folder);
    EXPECT_EQ(info.absolutePath(), QDir(QDir::tempPath()).absolutePath());
    EXPECT_TRUE(info.fileName().startsWith(folderPrefix() + QString::number(::getpid()) + u'-'));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // Another program's ImageMagick file in the shared temporary folder, and leftovers in ours.
    const QString foreign = QDir::temp().filePath(QStringLiteral("magick-%1-not-ours.tmp").arg(::getpid()));
    touch(foreign);
    touch(folder + QStringLiteral("/magick-leftover"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/magick-dir")));
    removeMagickTemporaryFiles();
    EXPECT_TRUE(QFileInfo::exists(foreign));
    QFile::remove(foreign);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("policy.xml")});
}

// Folders of earlier runs of this user that ended without cleaning up go; a running one's stays,
// and so does a folder whose name is ours but whose owner is not (root only).
TEST(MagickTemporary, StaleFoldersOfEndedRunsAreRemoved) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const QDir temp = QDir::temp();
    const QString ended = temp.filePath(folderPrefix() + QStringLiteral("%1-Ab12Cd").arg(child));
    const QString running = temp.filePath(folderPrefix() + QStringLiteral("%1-Ef34Gh").arg(::getppid()));
    const QString notOurs = temp.filePath(folderPrefix() + QStringLiteral("%1-Ij56Kl").arg(child));
    for (const QString& f : {ended, running, notOurs}) {
        ASSERT_TRUE(QDir().mkpath(f));
        touch(f + QStringLiteral("/magick-XYZ"));
    }
    const bool asRoot = ::geteuid() == 0;
    if (asRoot)
        ASSERT_EQ(::chown(QFile::encodeName(notOurs).constData(), 54321, 54321), 0);
    removeStaleMagickFolders();
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_EQ(QFileInfo::exists(notOurs), asRoot);
    QDir(running).removeRecursively();
    QDir(notOurs).removeRecursively();
}

// A program run that used ImageMagick leaves no folder behind.
TEST(MagickTemporary, FolderGoesWhenTheProgramEnds) {
    QTemporaryDir tmp, work;
    const QString png = work.filePath(QStringLiteral("in.png"));
    DecodedImage image;
    image.bitmap = makeTestPicture(30, 20);
    ASSERT_TRUE(saveImage(png, image).ok());
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(KESTROVA_BINARY_DIR "/bin/kestrova-cli"),
              {QStringLiteral("convert"), png, work.filePath(QStringLiteral("out.pcx"))});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(work.filePath(QStringLiteral("out.pcx"))));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}
