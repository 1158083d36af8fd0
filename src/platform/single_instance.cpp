/*
 * Lets one running editor receive files and activation requests from later starts over a local
 * socket. The first process that takes the lock file in a private per-user folder becomes primary
 * and listens on instance.sock. Later processes fail tryBecomePrimary and call sendFile or
 * sendActivation, which send one framed message and report whether a one-byte acknowledgement came
 * back. The primary accepts only peers with its own uid and reads one message per connection under
 * a timeout. It acknowledges the message, then emits fileReceived or activationRequested from the
 * event loop.
 */
#include "platform/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace handover {

namespace {

// The header is the four magic bytes, one kind byte and the payload length as a 32-bit big-endian
// number. For example, a 3-byte payload gives a 12-byte message.
QByteArray frame(quint8 kind, const QByteArray& payload) {
    QByteArray out(kMagic, 4);
    out.append(char(kind));
    char length[4];
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), length);
    out.append(length, 4);
    out.append(payload);
    return out;
}

// A high surrogate followed by a low one is a pair and is skipped as a unit. Any other surrogate
// makes the path invalid.
bool validPath(const QString& path) {
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return false;
    for (qsizetype i = 0; i < path.size(); ++i) {  // no unpaired surrogates
        const QChar c = path[i];
        if (c.isHighSurrogate() && i + 1 < path.size() && path[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

} // namespace

QByteArray encodeFile(const QString& path, bool utf16) {
    // Each UTF-16 code unit is written little-endian. The path "a", for example, gives the payload
    // 61 00 00 00 once the terminator is added. The UTF-8 form has no terminator.
    if (utf16) {
        QByteArray payload;
        for (QChar c : path) {
            char unit[2];
            qToLittleEndian<quint16>(c.unicode(), unit);
            payload.append(unit, 2);
        }
        payload.append("\0\0", 2);  // terminated like the UTF-16 hand-over record
        return frame(kKindFileUtf16, payload);
    }
    return frame(kKindFileUtf8, path.toUtf8());
}

QByteArray encodeActivation(quint32 word, quint32 lparam) {
    char payload[8];
    qToBigEndian<quint32>(word, payload);
    // parse accepts an activation only when these two numbers equal kActivationWord and
    // kActivationLong.
    qToBigEndian<quint32>(lparam, payload + 4);
    return frame(kKindActivate, QByteArray(payload, 8));
}

ParseState parse(const QByteArray& data, Message& out) {
    // Only the bytes that have arrived are compared, so a wrong sender is rejected early. Empty
    // data compares zero bytes and ends as NeedMore.
    const qsizetype magicBytes = std::min<qsizetype>(data.size(), 4);
    if (memcmp(data.constData(), kMagic, static_cast<size_t>(magicBytes)) != 0)
        return ParseState::Invalid;
    if (data.size() >= 5) {
        const quint8 kind = static_cast<quint8>(data[4]);
        if (kind != kKindFileUtf8 && kind != kKindFileUtf16 && kind != kKindActivate)
            return ParseState::Invalid;
    }
    if (data.size() < kHeaderSize)
        return ParseState::NeedMore;

    const quint8 kind = static_cast<quint8>(data[4]);
    const quint32 length = qFromBigEndian<quint32>(data.constData() + 5);
    if (length > kMaxPayload)
        return ParseState::Invalid;
    // Exactly one message must arrive. Fewer bytes wait for more, and any extra bytes make the
    // whole buffer invalid.
    const qsizetype total = kHeaderSize + static_cast<qsizetype>(length);
    if (data.size() < total)
        return ParseState::NeedMore;
    if (data.size() > total)
        return ParseState::Invalid;
    const QByteArray payload = data.mid(kHeaderSize);

    switch (kind) {
    case kKindActivate: {
        if (payload.size() != 8 || qFromBigEndian<quint32>(payload.constData()) != kActivationWord ||
            qFromBigEndian<quint32>(payload.constData() + 4) != kActivationLong)
            return ParseState::Invalid;
        out = {Message::Kind::Activate, {}};
        return ParseState::Complete;
    }
    case kKindFileUtf8: {
        // Stateless decoding together with hasError rejects malformed UTF-8 instead of replacing
        // it.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString path = decoder(payload);
        if (decoder.hasError() || !validPath(path))
            return ParseState::Invalid;
        out = {Message::Kind::File, path};
        return ParseState::Complete;
    }
    case kKindFileUtf16: {
        QByteArray units = payload;
        if (units.size() % 2 != 0)
            return ParseState::Invalid;
        // The two zero bytes that encodeFile adds are removed before decoding. A payload without
        // them is accepted too.
        if (units.endsWith(QByteArray("\0\0", 2)))
            units.chop(2);
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        const QString path = decoder(units);
        if (decoder.hasError() || !validPath(path))
            return ParseState::Invalid;
        out = {Message::Kind::File, path};
        return ParseState::Complete;
    }
    default:
        return ParseState::Invalid;
    }
}

} // namespace handover

namespace {

constexpr int kConnectionTimeoutMs = 5000;
constexpr int kMaxConnections = 8;

// Creates `path` as a folder only the user may enter, or checks that an existing one is such a
// folder (repairing its mode when we own it).
bool ensurePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // When the parent is missing, mkdir fails. mkpath then creates the parents and the folder is
    // tried once more, and EEXIST counts as success.
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
            (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST))
            return false;
    }
    struct stat st {};
    // lstat refuses a symlink, a non-folder, or a folder owned by another user, such as one
    // another user created first in the temporary folder.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // Group and other permission bits are cleared. If that fails, the folder is refused.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), S_IRWXU) != 0)
        return false;
    return true;
}

bool peerIsUser(QLocalSocket* socket, uint uid) {
    // SO_PEERCRED gives the uid of the process at the other end of the Unix socket. Only the uid
    // that this instance recorded passes.
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return false;
    struct ucred cred {};
    socklen_t size = sizeof(cred);
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
        size != sizeof(cred))
        return false;
    return cred.uid == uid;
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_acceptedUid(::getuid()) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultFolder() {
    // $XDG_RUNTIME_DIR/kestrova when the session has a runtime folder of this user; otherwise a
    // folder of our own in the temporary folder, which tryBecomePrimary accepts only when it is
    // ours and private (another user may have made it first).
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.isEmpty() && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::getuid())
        return QDir(QFile::decodeName(runtime)).filePath(QStringLiteral("kestrova"));
    // With uid 1000 and /tmp as the temporary folder, for example, this gives /tmp/kestrova-1000.
    return QDir::tempPath() + QStringLiteral("/kestrova-%1").arg(::getuid());
}

QString SingleInstance::socketPath() const {
    return QDir(m_folder).filePath(QStringLiteral("instance.sock"));
}

QString SingleInstance::lockPath() const {
    return QDir(m_folder).filePath(QStringLiteral("instance.lock"));
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

// Returns true when this process should run on its own. It returns false only when another process
// holds the lock.
bool SingleInstance::tryBecomePrimary() {
    if (m_primary)
        return true;
    if (!ensurePrivateFolder(m_folder)) {
        // Without a private folder there is no safe hand-over; run alone rather than not at all.
        m_primary = true;
        return true;
    }
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A running instance keeps the lock for days: only a dead owner makes the lock stale.
    m_lock->setStaleLockTime(0);
    // tryLock(0) does not wait. LockFailedError means another process holds the lock, while any
    // other error leaves this process running alone with no server.
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            m_lock.reset();
            return false;
        }
        m_lock.reset();  // the lock cannot be written at all: run alone
        m_primary = true;
        return true;
    }
    m_primary = true;

    QLocalServer::removeServer(socketPath());  // a socket left by a crashed instance
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket file to this user, and peerIsUser checks each peer again.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMaxConnections);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    // When listen fails, this process stays primary but receives no hand-overs, and isListening
    // reports false.
    if (!m_server->listen(socketPath())) {
        delete m_server;
        m_server = nullptr;
    }
    return true;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The count covers the server's child sockets, including this one. Sockets past
        // kMaxConnections, or sockets from another uid, are aborted at once.
        const int open = static_cast<int>(m_server->findChildren<QLocalSocket*>().size());
        if (!peerIsUser(socket, m_acceptedUid) || open > kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The timer is a child of the socket and dies with it. After 5 s, a message that is still
        // unfinished drops the connection.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timer->start(kConnectionTimeoutMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Bytes may have arrived before readyRead was connected, so they are read here instead of
        // waiting for a signal that may not come.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstance::onReadyRead(QLocalSocket* socket) {
    // "done" marks a socket whose message was already taken. Any later bytes are discarded.
    if (socket->property("done").toBool()) {
        socket->readAll();  // one message per connection
        return;
    }
    QByteArray buffer = socket->property("buffer").toByteArray();
    // Partial input waits in the socket's "buffer" property. At most one byte more than the
    // largest message is read, so an oversized sender ends as Invalid rather than being buffered
    // without limit.
    buffer += socket->read(handover::kHeaderSize + handover::kMaxPayload + 1 - buffer.size());
    handover::Message message;
    switch (handover::parse(buffer, message)) {
    case handover::ParseState::NeedMore:
        socket->setProperty("buffer", buffer);
        return;
    case handover::ParseState::Invalid:
        socket->setProperty("done", true);
        socket->abort();
        socket->deleteLater();
        return;
    case handover::ParseState::Complete:
        break;
    }
    socket->setProperty("done", true);
    socket->setProperty("buffer", QVariant());
    // Stopping the timeout keeps it from aborting a socket that is being acknowledged.
    for (QTimer* timer : socket->findChildren<QTimer*>())
        timer->stop();
    // The message is accepted: answer at once, so the sender never waits for what the handlers do
    // (a many-page file, a question to the user), then run the handlers from the event loop,
    // outside this socket's notification.
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(&handover::kAck, 1);
        socket->flush();
        socket->disconnectFromServer();
    }
    // The message is captured by value, because the socket may be deleted before this runs.
    QTimer::singleShot(0, this, [this, message] {
        if (message.kind == handover::Message::Kind::File)
            emit fileReceived(message.path);
        else
            emit activationRequested();
    });
}

bool SingleInstance::sendRaw(const QByteArray& bytes, int timeoutMs) const {
    // Every wait gets its own timeoutMs, so the whole call can take longer than timeoutMs. It
    // returns true only when the first byte read back is kAck.
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(bytes);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == handover::kAck;
}

bool SingleInstance::sendFile(const QString& path, int timeoutMs) const {
    // Uses encodeFile's default encoding for the path.
    return sendRaw(handover::encodeFile(path), timeoutMs);
}

bool SingleInstance::sendActivation(int timeoutMs) const {
    return sendRaw(handover::encodeActivation(), timeoutMs);
}

} // namespace kestrova
