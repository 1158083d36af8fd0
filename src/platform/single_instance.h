#pragma once
// One running instance per user. The first start takes a per-user lock and listens on a local
// socket; a later start finds the lock taken, hands its file path (or an activation request) to the
// running instance over the socket and ends.
//
//   SingleInstance instance;
//   if (!instance.tryBecomePrimary()) {
//       path.isEmpty() ? instance.sendActivation() : instance.sendFile(path);
//       return 0;
//   }
//   connect(&instance, &SingleInstance::fileReceived, window, &EditorWindow::openExternalFile);
//
// Security: the lock and the socket live in a folder only the user can enter (mode 0700, owned by
// the user, not a symbolic link), and the server accepts only peers of the same user id
// (SO_PEERCRED). Malformed, oversize or foreign messages are dropped without a signal.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace kestrova {

// The wire format of one hand-over message, one per connection:
//   4 bytes magic "KSI1", 1 byte kind, 4 bytes payload length (big endian), payload.
// Kinds: file path as UTF-8, file path as UTF-16LE (an optional terminating NUL is accepted), or
// activation carrying the two fixed numbers below (two big-endian 32-bit values).
// The receiver answers a message it accepted with one byte 0x06.
namespace handover {
inline constexpr char kMagic[4] = {'K', 'S', 'I', '1'};
inline constexpr quint8 kKindFileUtf8 = 1;
inline constexpr quint8 kKindFileUtf16 = 2;
inline constexpr quint8 kKindActivate = 3;
inline constexpr quint32 kActivationWord = 0x4B535441;   // "KSTA"
inline constexpr quint32 kActivationLong = 0x20261213;
inline constexpr int kHeaderSize = 9;
inline constexpr quint32 kMaxPayload = 64 * 1024;
inline constexpr char kAck = 0x06;

QByteArray encodeFile(const QString& path, bool utf16 = false);
QByteArray encodeActivation(quint32 word = kActivationWord, quint32 lparam = kActivationLong);

struct Message {
    enum class Kind { File, Activate } kind;
    QString path;
};
// Whether `data` may still become a valid message (a prefix of one), nothing more is known yet.
enum class ParseState { NeedMore, Complete, Invalid };
// Parses one complete message; Invalid for wrong magic, unknown kind, oversize, a path that is
// empty, not valid text or contains NUL, an activation with other numbers, or trailing bytes.
ParseState parse(const QByteArray& data, Message& out);
} // namespace handover

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` holds the lock and the socket; by default a private folder in the user's runtime
    // folder (XDG_RUNTIME_DIR/kestrova, else /tmp/kestrova-<uid>).
    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultFolder();

    // Takes the lock (a lock left by a crashed instance is taken over) and starts listening.
    // Returns false when another instance holds it. If the folder cannot be made private, the
    // process runs as the only instance without accepting hand-overs (true is returned).
    bool tryBecomePrimary();
    bool isPrimary() const { return m_primary; }
    bool isListening() const;

    // For a second start: hands the path / activation to the running instance and waits for its
    // answer. Returns whether the running instance accepted it. Blocking; call it without an
    // event loop of the running instance in the same thread.
    bool sendFile(const QString& path, int timeoutMs = 10000) const;
    bool sendActivation(int timeoutMs = 10000) const;
    // Sends raw bytes (used to test how the server treats malformed messages).
    bool sendRaw(const QByteArray& bytes, int timeoutMs = 10000) const;

    QString socketPath() const;
    QString lockPath() const;

    // Only for tests: the user id whose peers are accepted (default: our own).
    void setAcceptedUidForTesting(uint uid) { m_acceptedUid = uid; }

signals:
    void fileReceived(const QString& path);
    void activationRequested();

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_primary = false;
    uint m_acceptedUid;
};

} // namespace kestrova
