#pragma once
// Starts scripts/ai_service/ai_service.py on a free port for the length of a test suite and talks
// to its test controls (the requests it received, one-shot answer modes).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace kestrova::test {

inline const QString kLocalAiKey = QStringLiteral("sk-test-Q7vLw2Xr9Kp4Zm8Tn3Bc6Hd1Fy5Js0Ga");

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

class LocalAiService {
public:
    // Starts the service; isRunning() tells whether it came up.
    explicit LocalAiService(const QStringList& extraArgs = {}) {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return;
        m_process.setProgram(python);
        m_process.setArguments(
            QStringList{QStringLiteral(KESTROVA_SOURCE_DIR "/scripts/ai_service/ai_service.py"),
                        QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--key"), kLocalAiKey} +
            extraArgs);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        while (m_process.waitForReadyRead(10000) || m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("listening on ")) {
                m_port = line.mid(13).toInt();
                break;
            }
        }
    }
    ~LocalAiService() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    bool isRunning() const { return m_port > 0; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

    void reset() { call("/_test/reset", "{}"); }
    void setMode(const QJsonObject& mode) {
        call("/_test/mode", QJsonDocument(mode).toJson(QJsonDocument::Compact));
    }
    QJsonArray requests() { return QJsonDocument::fromJson(call("/_test/requests", {})).array(); }

private:
    // A GET when `body` is null, else a POST; waits for the answer.
    QByteArray call(const char* path, const QByteArray& body) {
        QNetworkAccessManager net;
        QNetworkRequest req(QUrl(url().toString() + QLatin1String(path)));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = body.isNull() ? net.get(req) : net.post(req, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        return answer;
    }

    QProcess m_process;
    int m_port = 0;
};

} // namespace kestrova::test
