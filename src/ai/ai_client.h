#pragma once
// The client of the generative image service. Requests are prepared (PNG encoding, multipart body)
// and answers read (JSON, Base64, PNG decoding) on the global thread pool; the transfer itself runs
// in Qt Network's own thread. Callbacks are always delivered on the thread that owns the client
// (the UI thread), never synchronously from send().
//
// The API key lives only in memory and in the secret store; log lines show keyHint() at most.
// Nothing is retried here: the deferred poll is AiJob's (ai_job.h).
#include "ai/ai_request.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace kestrova {

struct AiClientConfig {
    // Where the routes live; a test or demo points it at the local service (http://127.0.0.1:N).
    QUrl baseUrl = QUrl(QStringLiteral("https://api.stability.ai"));
    // Longest silence of a transfer (upload or answer) before it fails as a timeout.
    int timeoutMs = 120000;
    // Interval between fetches of a deferred job.
    int pollIntervalMs = 30000;
};

// The defaults, overridden by the settings file's "AIServiceAddress", "AITimeout" and
// "AIPollInterval" (milliseconds), and the address by $KESTROVA_AI_SERVICE when set.
AiClientConfig loadAiClientConfig();

class AiClient : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const AiResult&)>;

    AiClient(const QString& apiKey, AiClientConfig config, QObject* parent = nullptr);
    ~AiClient() override;

    // A client with the key of the secret store, or nullptr when that key is blank.
    static std::unique_ptr<AiClient> fromSecretStore(const AiClientConfig& config = loadAiClientConfig());

    // Sends one request. `done` runs once, on this object's thread, unless `owner` was given and
    // has been destroyed by then: the result is then dropped with a log line. A request that
    // fails checkRequest() is answered with its error and nothing goes out. Returns the request's
    // number, as carried by the signals below.
    quint64 send(const AiRequest& request, QObject* owner, Callback done);
    // Fetches a deferred job's answer. An id that is not 64 safe characters is refused with an
    // error and no request is made.
    quint64 fetchResult(const QString& jobId, QObject* owner, Callback done);

    const AiClientConfig& config() const { return m_config; }
    void setConfig(const AiClientConfig& config) { m_config = config; }
    QString keyHint() const;

signals:
    // The request has been handed to the network stack (body complete).
    void requestOnWire(quint64 id);
    // The whole answer (or the failure) has arrived; parsing starts.
    void answerReceived(quint64 id);

private:
    struct Pending;
    std::shared_ptr<Pending> makePending(const QString& what, QObject* owner, Callback done);
    // The route's address under the base address, with the key and accept headers and the
    // transfer timeout.
    QNetworkRequest serviceRequest(const QString& route) const;
    void finishReply(const std::shared_ptr<Pending>& p, QNetworkReply* reply);
    void deliver(const std::shared_ptr<Pending>& p, const AiResult& result);
    void refuse(const std::shared_ptr<Pending>& p, const QString& error);

    QString m_key;
    AiClientConfig m_config;
    QNetworkAccessManager* m_net = nullptr;
    quint64 m_nextId = 1;
};

} // namespace kestrova
