// Start-up of the real program: the data folder check and one instance per user.
#include "app/startup.h"
#include "platform/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace kestrova;

TEST(Startup, ApplicationDataFolderIsCreatedOrReported) {
    QTemporaryDir root;
    // A fresh account has no data folder yet: the parents are made too.
    const QString folder = root.filePath("share/Kestrova");
    EXPECT_TRUE(ensureApplicationDataFolder(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(ensureApplicationDataFolder(folder)); // already there

    // A read-only parent: the folder cannot be made, and the message names it on its own line.
    const QString locked = root.filePath("locked");
    QDir().mkdir(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString blocked = locked + "/Kestrova";
    if (getuid() != 0) { // root writes anywhere
        EXPECT_FALSE(ensureApplicationDataFolder(blocked));
    }
    EXPECT_EQ(unableToCreateDirectoryMessage(blocked), "Unable to create directory:\r\n" + blocked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(Startup, SecondStartHandsOverAndEndsWithoutAWindow) {
    const QString program = QString(KESTROVA_BINARY_DIR) + "/bin/kestrova";
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();

    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Wait until the running instance listens.
    SingleInstance probe;
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(probe.socketPath()) && t.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(probe.socketPath()));

    QProcess second;
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the running instance stays";

    first.terminate();
    if (!first.waitForFinished(10000))
        first.kill();
}

TEST(Startup, SecondStartOpensTheFileItselfWhenTheRunningInstanceDoesNotAnswer) {
    const QString program = QString(KESTROVA_BINARY_DIR) + "/bin/kestrova";
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    // A hung instance: it holds the lock and its socket takes connections, but nobody answers.
    SingleInstance probe;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(probe.lockPath()).absolutePath()));
    QLockFile lock(probe.lockPath());
    ASSERT_TRUE(lock.tryLock(0));
    QLocalServer::removeServer(probe.socketPath());
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(probe.socketPath()));

    QProcess second;
    second.start(program, {"/no/such/picture.png"});
    ASSERT_TRUE(second.waitForStarted(10000));
    // The hand-over gives up after a few seconds; then the second start runs as a window.
    EXPECT_FALSE(second.waitForFinished(8000)) << "exit code " << second.exitCode();
    EXPECT_EQ(second.state(), QProcess::Running);
    second.terminate();
    if (!second.waitForFinished(10000))
        second.kill();
}
