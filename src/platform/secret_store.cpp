/*
 * Keeps per-user secrets in the desktop keyring through QtKeychain when keyringEnabled() allows
 * it, and otherwise in a per-user file. readSecret asks the keyring first and reads the file when
 * the keyring has no entry or gives no answer. writeSecret removes the file copy once the keyring
 * accepts the value, and otherwise writes the file atomically with mode 0600. Keyring jobs run
 * synchronously in runJob, which spins a local event loop capped by a timeout, so a
 * QCoreApplication must exist.
 */
#include "platform/secret_store.h"

#include "engine/util/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <optional>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

const QString kService = QStringLiteral("Kestrova");
// An address no D-Bus library can connect to: with it in the environment none starts a bus.
constexpr char kNoBusAddress[] = "disabled:";
constexpr int kKeyringTimeoutMs = 5000;
constexpr qint64 kMaxSecretBytes = 64 * 1024;

enum class KeyringResult { Ok, NotFound, Unavailable };

// Runs a keychain job to completion with a local event loop. A job that does not finish in time
// is left to delete itself; the keyring then counts as unavailable.
KeyringResult runJob(QKeychain::Job* job) {
    // Without an application object no event loop can run, so the job is deleted without being
    // started.
    if (!QCoreApplication::instance()) {
        delete job;
        return KeyringResult::Unavailable;
    }
    // Auto-delete lets a job that times out free itself whenever it does finish. With the insecure
    // fallback off, QtKeychain never stores the secret anywhere but the keyring.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // The guard becomes null once the job deletes itself, so the disconnect below never touches a
    // freed job.
    QPointer<QKeychain::Job> guard(job);
    QEventLoop loop;
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
        finished = true;
        error = j->error();
        loop.quit();
    });
    // After 5 s this quits the loop while `finished` is still false, and the result is
    // Unavailable.
    QTimer::singleShot(kKeyringTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job that emits finished from inside start() has already set the flag. The loop is then
    // skipped, since no later quit would arrive.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // A job still running must not call the lambda later, because it captures this frame's
        // loop and locals by reference.
        if (guard)
            QObject::disconnect(guard, nullptr, &loop, nullptr);
        return KeyringResult::Unavailable;
    }
    if (error == QKeychain::NoError)
        return KeyringResult::Ok;
    if (error == QKeychain::EntryNotFound)
        return KeyringResult::NotFound;
    return KeyringResult::Unavailable;
}

std::optional<QString> readKeyring(const QString& name, KeyringResult& result) {
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(name);
    QString text;
    QObject context;  // disconnects the handler if the job outlives this call
    // runJob reports only the outcome of the job, so this handler is what copies the text when
    // finished arrives.
    QObject::connect(job, &QKeychain::Job::finished, &context,
                     [&text](QKeychain::Job* j) {
                         if (j->error() == QKeychain::NoError)
                             text = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
                     });
    result = runJob(job);
    if (result != KeyringResult::Ok)
        return std::nullopt;
    return text;
}

KeyringResult writeKeyring(const QString& name, const QString& value) {
    // An empty value deletes the entry. Deleting an entry that never existed counts as Ok.
    if (value.isEmpty()) {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(name);
        const KeyringResult r = runJob(job);
        return r == KeyringResult::NotFound ? KeyringResult::Ok : r;
    }
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(name);
    job->setTextData(value);
    return runJob(job);
}

QString readSecretFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symlink at the path. The checks below accept only a regular file owned
    // by this user and at most 64 KiB. In any other case the result is empty.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    QByteArray data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
        st.st_size <= kMaxSecretBytes) {
        if ((st.st_mode & 077) != 0)
            ::fchmod(fd, S_IRUSR | S_IWUSR);  // repair a file someone made readable
        data.resize(static_cast<qsizetype>(st.st_size));
        qsizetype done = 0;
        // Reads until the size from fstat is reached. EINTR retries, while end of file or an error
        // stops early, and truncate keeps only the bytes read.
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, static_cast<size_t>(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        data.truncate(done);
    }
    ::close(fd);
    return QString::fromUtf8(data);
}

bool writeSecretFile(const QString& path, const QString& value) {
    // The parent folders are created first. An empty return from writeFileAtomically counts as
    // success.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return writeFileAtomically(path, value.toUtf8(), S_IRUSR | S_IWUSR).isEmpty();
}

} // namespace

QString secretFilePath(const QString& name) {
    // For the name "api-key", for example, this gives <config>/Kestrova/api-key.secret.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Kestrova/") + name + QStringLiteral(".secret"));
}

bool sessionBusAvailable() {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // This is checked before anything else, so after preventBusAutolaunch the answer stays false
    // even though the variable is now set.
    if (address.startsWith(kNoBusAddress))
        return false;
    if (!address.isEmpty())
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    struct stat st {};
    const QByteArray bus = QFile::encodeName(QDir(runtime).filePath(QStringLiteral("bus")));
    return ::stat(bus.constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void preventBusAutolaunch() {
    // The environment changes only when no bus is found, so an existing bus address is left as it
    // is.
    if (!sessionBusAvailable())
        qputenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress);
}

bool keyringEnabled() {
    // Without a session bus, asking the keyring would make D-Bus start a bus daemon of its own
    // (autolaunch) that outlives the program: the file store serves instead.
    return qEnvironmentVariable("KESTROVA_NO_KEYRING") != QLatin1String("1") && sessionBusAvailable();
}

QString readSecret(const QString& name) {
    if (keyringEnabled()) {
        KeyringResult result = KeyringResult::Unavailable;
        // NotFound and Unavailable both fall through to the file, so a secret that was stored in
        // the file while the keyring was off is still found.
        if (const std::optional<QString> text = readKeyring(name, result))
            return *text;
    }
    return readSecretFile(secretFilePath(name));
}

bool writeSecret(const QString& name, const QString& value) {
    const QString file = secretFilePath(name);
    if (keyringEnabled() && writeKeyring(name, value) == KeyringResult::Ok) {
        QFile::remove(file);  // no second copy outside the keyring
        return true;
    }
    // Clearing a secret that has neither a keyring entry nor a file is already done.
    if (value.isEmpty() && !QFileInfo::exists(file))
        return true;
    return writeSecretFile(file, value);
}

} // namespace kestrova
