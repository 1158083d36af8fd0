/*
 * Sends edit requests and result fetches to a configured AI service over HTTP and hands each
 * answer back through a callback. Each call gets a Pending record with a rising id. send checks
 * the request, builds the multipart body on the thread pool and then posts it back on the client's
 * thread, while fetchResult issues a GET at once. Both end in finishReply, which turns transport
 * failures into messages or parses the body on the pool, and then in deliver, which logs and calls
 * back unless the owner object is gone. refuse sends rejected requests through the same delivery,
 * queued on the event loop.
 */
#include "ai/ai_client.h"

#include "ai/ai_log.h"
#include "platform/secret_store.h"
#include "services/settings/settings_store.h"

#include <QBuffer>
#include <QFuture>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace kestrova {

// Shared by the lambdas of one request. hasOwner tells "no owner given" apart from "owner
// destroyed", because the QPointer is null in both cases.
struct AiClient::Pending {
    quint64 id = 0;
    QString what; // route, for log lines
    bool hasOwner = false;
    QPointer<QObject> owner;
    Callback done;
};

namespace {

// Encodes the image as PNG into memory through a QBuffer over the returned array; send uses it
// only when the request carries no PNG bytes of its own.
QByteArray encodePng(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return png;
}

// The body of a POST, readable once. The network stack sends a request again on its own when the
// connection closes before an answer; that would repeat an edit the service may already have done
// (and charged for). Refusing to seek back after the whole body was read turns that resend into
// QNetworkReply::ContentReSendError, reported like any other dropped connection.
class OneShotBody : public QIODevice {
public:
    // Opened read-only at once, so the network stack can read it without opening it first.
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    // Reports random access and the full size, so the stack may try to rewind; seek below is where
    // a second pass is stopped.
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool seek(qint64 pos) override {
        // Once the last byte was read, any seek to another position fails. Seeking to the current
        // position still succeeds: with a 1000-byte body read to the end, seek(1000) works and
        // seek(0) returns false.
        if (m_exhausted && pos != this->pos())
            return false;
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char* out, qint64 max) override {
        // n is the bytes left after pos(), capped at max; at the end the read returns -1.
        const qint64 n = qMin(max, qint64(m_data.size()) - pos());
        if (n <= 0)
            return pos() >= m_data.size() ? -1 : 0;
        memcpy(out, m_data.constData() + pos(), size_t(n));
        // The flag is set by the read that reaches the last byte, not by a later one.
        if (pos() + n >= m_data.size())
            m_exhausted = true;
        return n;
    }
    // The body is read-only; writes are refused.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    bool m_exhausted = false;
};

// A random 64-bit hex suffix keeps the boundary from matching bytes inside the picture.
QByteArray makeBoundary() {
    return "----KestrovaBoundary" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

} // namespace

// Settings are read first; missing, empty or non-positive values keep the defaults of
// AiClientConfig.
AiClientConfig loadAiClientConfig() {
    AiClientConfig config;
    if (const auto settings = openSettingsForReading()) {
        if (const auto address = readSettingString(*settings, QStringLiteral("AIServiceAddress"));
            address && !address->isEmpty())
            config.baseUrl = QUrl(*address);
        if (const auto t = readSettingInteger(*settings, QStringLiteral("AITimeout")); t && *t > 0)
            config.timeoutMs = *t;
        if (const auto p = readSettingInteger(*settings, QStringLiteral("AIPollInterval")); p && *p > 0)
            config.pollIntervalMs = *p;
    }
    // The environment variable overrides any address from the settings.
    const QString env = qEnvironmentVariable("KESTROVA_AI_SERVICE");
    if (!env.isEmpty())
        config.baseUrl = QUrl(env);
    return config;
}

// The key is trimmed, so stray whitespace from the store never reaches the authorization header.
AiClient::AiClient(const QString& apiKey, AiClientConfig config, QObject* parent)
    : QObject(parent), m_key(apiKey.trimmed()), m_config(std::move(config)),
      m_net(new QNetworkAccessManager(this)) {
    // Redirects are followed except those to a less secure protocol, such as HTTPS to HTTP.
    m_net->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    aiLog(QStringLiteral("AI client for %1 with key %2").arg(m_config.baseUrl.toString(), keyHint()));
}

AiClient::~AiClient() = default;

// Gives null when no key is stored or it is only whitespace, so callers can tell that AI is not
// set up.
std::unique_ptr<AiClient> AiClient::fromSecretStore(const AiClientConfig& config) {
    const QString key = readSecret(QStringLiteral("APIKey"));
    if (key.trimmed().isEmpty())
        return nullptr;
    return std::make_unique<AiClient>(key, config);
}

QString AiClient::keyHint() const {
    return kestrova::keyHint(m_key);
}

// Ids rise by one per call, refused calls included, so every callback can be matched to the id its
// call returned.
std::shared_ptr<AiClient::Pending> AiClient::makePending(const QString& what, QObject* owner, Callback done) {
    auto p = std::make_shared<Pending>();
    p->id = m_nextId++;
    p->what = what;
    p->hasOwner = owner != nullptr;
    p->owner = owner;
    p->done = std::move(done);
    return p;
}

// Joins base path and route with exactly one slash: base path "/api/" and route "edit" give
// "/api/edit". The transfer timeout aborts a transfer that stalls for timeoutMs.
QNetworkRequest AiClient::serviceRequest(const QString& route) const {
    QUrl url = m_config.baseUrl;
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1Char('/') + route);
    QNetworkRequest req(url);
    req.setRawHeader("authorization", "Bearer " + m_key.toUtf8());
    req.setRawHeader("accept", "application/json");
    req.setTransferTimeout(m_config.timeoutMs);
    return req;
}

// Returns the id at once; the callback always comes later, even for a refused request.
quint64 AiClient::send(const AiRequest& request, QObject* owner, Callback done) {
    const auto p = makePending(request.route, owner, std::move(done));
    if (const auto problem = checkRequest(request)) {
        refuse(p, *problem);
        return p->id;
    }
    aiLog(QStringLiteral("#%1 %2: preparing").arg(p->id).arg(p->what));
    const QByteArray boundary = makeBoundary();
    // The request is captured by value, so PNG encoding and body building run on the pool without
    // touching the caller's data.
    QtConcurrent::run([request, boundary] {
        const QByteArray png = request.imagePng.isEmpty() ? encodePng(request.image) : request.imagePng;
        return buildMultipartBody(request, png, boundary);
    }).then(this, [this, p, route = request.route, boundary](const QByteArray& body) {
        QNetworkRequest req = serviceRequest(route);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + boundary);
        req.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        auto* device = new OneShotBody(body);
        QNetworkReply* reply = m_net->post(req, device);
        // The body is parented to the reply, so it lives exactly as long as the reply that reads
        // it.
        device->setParent(reply);
        aiLog(QStringLiteral("#%1 %2: sent %3 bytes").arg(p->id).arg(p->what).arg(body.size()));
        emit requestOnWire(p->id);
        connect(reply, &QNetworkReply::finished, this, [this, p, reply] { finishReply(p, reply); });
    });
    return p->id;
}

// The log label uses a placeholder instead of the id; an id that fails isSafeJobId is refused
// without any network traffic.
quint64 AiClient::fetchResult(const QString& jobId, QObject* owner, Callback done) {
    const auto p =
        makePending(QLatin1String(ai_routes::kResults) + QStringLiteral("<job>"), owner, std::move(done));
    if (!isSafeJobId(jobId)) {
        refuse(p, QStringLiteral("The job id the service gave is not valid; it was not fetched."));
        return p->id;
    }
    QNetworkReply* reply = m_net->get(serviceRequest(QLatin1String(ai_routes::kResults) + jobId));
    aiLog(QStringLiteral("#%1 fetch of job %2").arg(p->id).arg(jobId));
    emit requestOnWire(p->id);
    connect(reply, &QNetworkReply::finished, this, [this, p, reply] { finishReply(p, reply); });
    return p->id;
}

// A status of 0 means no HTTP answer arrived, so the reply's network error is turned into a
// message instead of being parsed.
void AiClient::finishReply(const std::shared_ptr<Pending>& p, QNetworkReply* reply) {
    reply->deleteLater();
    emit answerReceived(p->id);
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    if (status == 0) {
        QString message;
        switch (reply->error()) {
        case QNetworkReply::OperationCanceledError: // the transfer timeout is the only abort
            message = QStringLiteral("The service did not answer within %1 seconds.")
                          .arg(m_config.timeoutMs / 1000.0);
            break;
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::ContentReSendError: // closed before the answer; see OneShotBody
            message = QStringLiteral("Network error: the connection closed before the service answered.");
            break;
        default:
            message = QStringLiteral("Network error: %1").arg(reply->errorString());
        }
        AiResult r;
        r.error = message;
        deliver(p, r);
        return;
    }
    // The body is read here (a copy of the network buffer) and parsed on the pool.
    const QByteArray body = reply->readAll();
    // Parsing runs on the pool, and delivery comes back on the client's thread.
    QtConcurrent::run([status, body] {
        return parseAnswer(status, body);
    }).then(this, [this, p](const AiResult& r) { deliver(p, r); });
}

// Gives a result with only an error set, delivered through the same path as answers.
void AiClient::refuse(const std::shared_ptr<Pending>& p, const QString& error) {
    AiResult r;
    r.error = error;
    // Queued, so that callers see the same order for refused and sent requests.
    QTimer::singleShot(0, this, [this, p, r] { deliver(p, r); });
}

void AiClient::deliver(const std::shared_ptr<Pending>& p, const AiResult& r) {
    if (r.ok)
        aiLog(QStringLiteral("#%1 %2: status %3%4%5")
                  .arg(p->id)
                  .arg(p->what)
                  .arg(r.httpStatus)
                  .arg(r.image.isNull()
                           ? QString()
                           : QStringLiteral(", picture %1×%2").arg(r.image.width()).arg(r.image.height()))
                  .arg(r.jobId.isEmpty() ? QString() : QStringLiteral(", job %1").arg(r.jobId)));
    else
        aiLog(QStringLiteral("#%1 %2: %3").arg(p->id).arg(p->what, r.error));
    // Results for an owner that was given and has since been destroyed are dropped; requests
    // without an owner are always delivered.
    if (p->hasOwner && !p->owner) {
        aiLog(QStringLiteral("#%1 result dropped: the view it was for is closed").arg(p->id));
        return;
    }
    if (p->done)
        p->done(r);
}

} // namespace kestrova
