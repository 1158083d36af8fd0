// The secret store asks the desktop keyring only when a D-Bus session bus is there; otherwise it
// keeps to the user-only file, which it replaces atomically, and no D-Bus library may start a bus.
#include "platform/secret_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>
#include <optional>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kestrova;

namespace {

// Sets or clears environment variables for one scope.
class EnvironmentScope {
public:
    ~EnvironmentScope() {
        for (const auto& [name, value] : m_saved)
            apply(name.constData(), value);
    }
    void set(const char* name, const std::optional<QByteArray>& value) {
        if (!m_saved.count(name))
            m_saved.emplace(name,
                            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        apply(name, value);
    }

private:
    static void apply(const char* name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// A listening unix socket at path, as a session bus daemon makes.
int listenAt(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::strncpy(addr.sun_path, native.constData(), sizeof addr.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0)
        return -1;
    return fd;
}

} // namespace

TEST(SecretStore, KeyringIsAskedOnlyWithASessionBus) {
    QTemporaryDir noBus, withSocket, withFile;
    const int socket = listenAt(withSocket.filePath(QStringLiteral("bus")));
    ASSERT_GE(socket, 0);
    QFile(withFile.filePath(QStringLiteral("bus"))).open(QIODevice::WriteOnly); // not a socket
    const struct {
        const char* name;
        std::optional<QByteArray> address;
        QString runtime;
        std::optional<QByteArray> noKeyring;
        bool bus;
        bool keyring;
    } cases[] = {
        {"no address, no bus socket", std::nullopt, noBus.path(), std::nullopt, false, false},
        {"no address, no runtime folder", std::nullopt, QString(), std::nullopt, false, false},
        {"no address, a plain file named bus", std::nullopt, withFile.path(), std::nullopt, false, false},
        {"empty address", QByteArray(), noBus.path(), std::nullopt, false, false},
        {"the address that stops autolaunching", QByteArray("disabled:"), withSocket.path(), std::nullopt,
         false, false},
        {"the runtime folder's bus socket", std::nullopt, withSocket.path(), std::nullopt, true, true},
        {"an address", QByteArray("unix:path=/nonexistent/bus"), noBus.path(), std::nullopt, true, true},
        {"a bus but the keyring turned off", QByteArray("unix:path=/x"), withSocket.path(), QByteArray("1"),
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentScope env;
        env.set("DBUS_SESSION_BUS_ADDRESS", c.address);
        env.set("XDG_RUNTIME_DIR",
                c.runtime.isEmpty() ? std::nullopt : std::optional(QFile::encodeName(c.runtime)));
        env.set("KESTROVA_NO_KEYRING", c.noKeyring);
        EXPECT_EQ(sessionBusAvailable(), c.bus);
        EXPECT_EQ(keyringEnabled(), c.keyring);
        // At start-up, only a session without a bus gets the address no library connects to.
        const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        preventBusAutolaunch();
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.bus ? before : QByteArray("disabled:"));
        EXPECT_FALSE(sessionBusAvailable() && !c.bus);
    }
    ::close(socket);
}

// Without a bus the keyring is not asked even though it is not turned off: the secret goes to the
// 0600 file, and a failing write keeps the secret stored before.
TEST(SecretStore, WithoutBusTheFileKeepsTheSecret) {
    QTemporaryDir runtime;
    EnvironmentScope env;
    env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    env.set("KESTROVA_NO_KEYRING", std::nullopt);
    ASSERT_FALSE(keyringEnabled());

    const QString file = secretFilePath(QStringLiteral("TestKey"));
    ASSERT_TRUE(writeSecret(QStringLiteral("TestKey"), QStringLiteral("first-secret-value")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readSecret(QStringLiteral("TestKey")), QStringLiteral("first-secret-value"));

    {
        // Past a 4-byte file size limit the new secret cannot be written whole.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit lowered = old;
        lowered.rlim_cur = 4;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
        const bool written = writeSecret(QStringLiteral("TestKey"), QStringLiteral("second-secret-value"));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(written);
    }
    EXPECT_EQ(readSecret(QStringLiteral("TestKey")), QStringLiteral("first-secret-value"));
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("TestKey.secret")});
    EXPECT_TRUE(writeSecret(QStringLiteral("TestKey"), QString()));
    EXPECT_EQ(readSecret(QStringLiteral("TestKey")), QString());
}
