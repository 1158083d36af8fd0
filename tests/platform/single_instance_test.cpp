/*
 * These tests check that only one program instance is primary for a folder. The first
 * SingleInstance takes a lock in a private folder and listens on a socket there, and a later one
 * with the same folder fails tryBecomePrimary and instead sends it a file path or an activation
 * request as a framed message. A frame is the magic "KSI1", a kind byte and a 4-byte big-endian
 * length, followed by the payload. The primary is served by this thread's event loop, so every
 * blocking send runs on another thread while this one keeps processing events. Further tests cover
 * stale locks, folder permissions and owners, the accepted uid, and how defaultFolder is chosen.
 */
#include "platform/single_instance.h"

#include <QDir>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrova;
namespace ho = kestrova::handover;

namespace {

// Runs a blocking send on another thread while this thread serves the running instance.
bool sendWhileServing(const std::function<bool()>& send) {
    // std::launch::async forces a separate thread: a deferred send would run inside get() on this
    // thread, where the primary's event loop never spins to answer.
    std::future<bool> result = std::async(std::launch::async, send);
    // qWaitFor processes events between polls, and wait_for(0) only checks readiness without
    // blocking. After 15 s the result is false without get(), yet the future's destructor still
    // waits for the send thread to end.
    const bool done = QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000);
    return done && result.get();
}

// The running instance answers before it handles a message: after a successful send, the signal
// comes from its event loop a moment later.
bool received(const QSignalSpy& spy, int count) {
    // Callers check the exact count afterwards, so >= here only ends the wait as soon as enough
    // signals have arrived.
    return QTest::qWaitFor([&] { return spy.count() >= count; }, 5000);
}

// Only the 9-byte frame header is built, without a payload, so tests can declare lengths that
// disagree with the bytes that follow. For example, length 258 becomes the bytes 0, 0, 1, 2,
// because char() keeps the low 8 bits of each shift.
QByteArray header(char kind, quint32 length) {
    QByteArray h("KSI1");
    h.append(kind);
    h.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    return h;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    // The run subfolder does not exist yet, so tests that need it before SingleInstance runs
    // create it themselves.
    QString folder() const { return QDir(m_root.path()).filePath("run"); }
    QTemporaryDir m_root;
};

} // namespace

TEST(HandoverMessage, ParsesValidAndRejectsMalformed) {
    ho::Message m;
    const QString path = QString::fromUtf8("/home/ü/Bilder/photo 1.tif");
    // Both encodings from encodeFile, with and without the second argument, must give back the
    // same non-ASCII path.
    ASSERT_EQ(ho::parse(ho::encodeFile(path), m), ho::ParseState::Complete);
    EXPECT_EQ(m.kind, ho::Message::Kind::File);
    EXPECT_EQ(m.path, path);
    ASSERT_EQ(ho::parse(ho::encodeFile(path, true), m), ho::ParseState::Complete);
    EXPECT_EQ(m.path, path);
    ASSERT_EQ(ho::parse(ho::encodeActivation(), m), ho::ParseState::Complete);
    EXPECT_EQ(m.kind, ho::Message::Kind::Activate);

    const QByteArray full = ho::encodeFile(path);
    // Three bytes do not even hold the magic, and one byte short of the full frame is still
    // incomplete; neither counts as invalid.
    EXPECT_EQ(ho::parse(full.left(3), m), ho::ParseState::NeedMore);
    EXPECT_EQ(ho::parse(full.left(full.size() - 1), m), ho::ParseState::NeedMore);

    // The oversize and huge lengths must be rejected from the header alone, with no payload
    // present, so a sender cannot make the reader wait for or reserve gigabytes.
    const std::pair<const char*, QByteArray> invalid[] = {
        {"wrong magic", "KSX1" + full.mid(4)},
        {"unknown kind", header(9, 1) + "a"},
        {"other activation numbers", ho::encodeActivation(ho::kActivationWord, 1)},
        {"activation of wrong size", header(ho::kKindActivate, 4) + "abcd"},
        {"oversize length", header(ho::kKindFileUtf8, ho::kMaxPayload + 1)},
        {"huge length", header(ho::kKindFileUtf8, 0xFFFFFFFF)},
        {"trailing bytes", full + "x"},
        {"empty path", ho::encodeFile(QString())},
        {"NUL inside path", header(ho::kKindFileUtf8, 3) + QByteArray("a\0b", 3)},
        {"invalid UTF-8", header(ho::kKindFileUtf8, 2) + "\xC3\x28"},
        {"odd UTF-16 length", header(ho::kKindFileUtf16, 3) + QByteArray("a\0b", 3)},
        {"lone UTF-16 surrogate", header(ho::kKindFileUtf16, 2) + QByteArray("\x00\xD8", 2)},
    };
    for (const auto& [name, bytes] : invalid)
        EXPECT_EQ(ho::parse(bytes, m), ho::ParseState::Invalid) << name;
}

TEST_F(SingleInstanceTest, SecondStartHandsOverFileAndActivation) {
    SingleInstance first(folder());
    ASSERT_TRUE(first.tryBecomePrimary());
    ASSERT_TRUE(first.isListening());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    // The folder holding the lock and socket is created with owner-only access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    SingleInstance second(folder());
    EXPECT_FALSE(second.tryBecomePrimary());

    QSignalSpy files(&first, &SingleInstance::fileReceived);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    const QString path = QString::fromUtf8("/tmp/Ωmega photo.tif");
    EXPECT_TRUE(sendWhileServing([&] { return second.sendFile(path); }));
    ASSERT_TRUE(received(files, 1));
    // The exact count after the wait shows that a single send emits fileReceived once.
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files.at(0).at(0).toString(), path);
    EXPECT_EQ(activations.count(), 0);

    EXPECT_TRUE(sendWhileServing([&] { return second.sendActivation(); }));
    EXPECT_TRUE(received(activations, 1));
    EXPECT_EQ(activations.count(), 1);
    // A frame sent through sendRaw with the second encodeFile form reaches the same fileReceived
    // handler.
    EXPECT_TRUE(sendWhileServing([&] { return second.sendRaw(ho::encodeFile(path, true)); }));
    EXPECT_TRUE(received(files, 2));
    EXPECT_EQ(files.count(), 2);
}

TEST_F(SingleInstanceTest, MalformedAndForeignMessagesAreIgnored) {
    SingleInstance first(folder());
    ASSERT_TRUE(first.tryBecomePrimary());
    SingleInstance second(folder());
    QSignalSpy files(&first, &SingleInstance::fileReceived);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    // Garbage, activation numbers other than the expected ones, and a header that claims
    // 0x7FFFFFFF bytes are all expected to make the send fail within its 3000 ms timeout.
    const QByteArray bad[] = {"garbage that is not a message", ho::encodeActivation(1, 2),
                              header(ho::kKindFileUtf8, 0x7FFFFFFF)};
    for (const QByteArray& bytes : bad)
        EXPECT_FALSE(sendWhileServing([&] { return second.sendRaw(bytes, 3000); }));
    // The short wait lets any late signal from the event loop arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(files.count() + activations.count(), 0);

    // With another uid accepted, this process's own connection is refused; restoring the uid below
    // shows that the uid alone caused the refusal.
    first.setAcceptedUidForTesting(::getuid() + 1);  // as if we were another user
    EXPECT_FALSE(sendWhileServing([&] { return second.sendFile("/tmp/x.jpg", 3000); }));
    EXPECT_EQ(files.count(), 0);

    first.setAcceptedUidForTesting(::getuid());
    EXPECT_TRUE(sendWhileServing([&] { return second.sendFile("/tmp/x.jpg"); }));
    EXPECT_TRUE(received(files, 1));
    EXPECT_EQ(files.count(), 1);
}

TEST_F(SingleInstanceTest, LockOfCrashedInstanceDoesNotBlock) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString lockPath = SingleInstance(folder()).lockPath();
    // The child exits with _exit, so the QLockFile destructor never runs and the lock file stays
    // behind, naming a process that no longer exists.
    const pid_t child = ::fork();
    if (child == 0) {  // takes the lock and dies without releasing it
        QLockFile lock(lockPath);
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(lockPath));

    SingleInstance next(folder());
    // Even though that lock file is still there, the next instance must become primary and listen.
    EXPECT_TRUE(next.tryBecomePrimary());
    EXPECT_TRUE(next.isListening());
}

TEST_F(SingleInstanceTest, EndedInstanceReleasesLockAndSocket) {
    {
        SingleInstance first(folder());
        // Leaving this scope destroys the first instance, which must release both the lock and the
        // socket for the second.
        ASSERT_TRUE(first.tryBecomePrimary());
    }
    SingleInstance second(folder());
    EXPECT_TRUE(second.tryBecomePrimary());
    EXPECT_TRUE(second.isListening());
}

TEST_F(SingleInstanceTest, FolderOpenToOthersIsMadePrivate) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    ::chmod(QFile::encodeName(folder()).constData(), 0777);
    SingleInstance first(folder());
    ASSERT_TRUE(first.tryBecomePrimary());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    // A folder that already exists with mode 0777 is narrowed to 0700 when the instance becomes
    // primary.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SingleInstanceTest, NoRunningInstanceMeansSendFails) {
    SingleInstance nobody(folder());
    EXPECT_FALSE(nobody.sendFile("/tmp/a.jpg", 500));
}

TEST_F(SingleInstanceTest, FolderOwnedBySomeoneElseIsNotUsed) {
    // Only root can hand the folder to uid 65534.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs to hand a folder to another user";
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 65534, 65534), 0);
    SingleInstance first(folder());
    EXPECT_TRUE(first.tryBecomePrimary()) << "the program still runs";
    EXPECT_FALSE(first.isListening()) << "but takes no hand-over through a folder it does not own";
    EXPECT_FALSE(QFile::exists(first.socketPath()));
}

TEST_F(SingleInstanceTest, AnswerComesBeforeTheHandlersRun) {
    SingleInstance first(folder());
    ASSERT_TRUE(first.tryBecomePrimary());
    QStringList received;
    // A handler that takes longer than the sender waits (a question to the user, many pages).
    QObject::connect(&first, &SingleInstance::fileReceived, [&](const QString& path) {
        // The handler sleeps 1500 ms, longer than the sender's 1000 ms timeout; the send still
        // succeeds only because the answer goes out before the handler runs.
        QThread::msleep(1500);
        received << path;
    });
    SingleInstance second(folder());
    EXPECT_TRUE(sendWhileServing([&] { return second.sendFile("/tmp/slow.jpg", 1000); }));
    QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000);
    EXPECT_EQ(received, QStringList({"/tmp/slow.jpg"}));
}

TEST(SingleInstanceFolder, RuntimeFolderOnlyWhenItIsTheUsers) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // A runtime folder that exists and belongs to this user gets the kestrova subfolder; an unset
    // variable or a missing folder falls back to a per-uid folder under the temp path.
    EXPECT_EQ(SingleInstance::defaultFolder(), runtime.path() + "/kestrova");
    const QString fallback = QDir::tempPath() + QString("/kestrova-%1").arg(::getuid());
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstance::defaultFolder(), fallback);
    qputenv("XDG_RUNTIME_DIR", "/no/such/runtime");
    EXPECT_EQ(SingleInstance::defaultFolder(), fallback);
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(runtime.path()).constData(), 65534, 65534), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        EXPECT_EQ(SingleInstance::defaultFolder(), fallback) << "a runtime folder of another user is not used";
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}
