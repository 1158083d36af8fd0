/*
 * Carries one request through AiClient: start() sends it, onAnswer() either arms the single-shot
 * timer when the answer names a pending job or ends the job, and the timer's poll() fetches that
 * job by id and feeds the answer back into onAnswer(). m_done is set by cancel(), by the target's
 * destruction and by the final answer, so anything arriving afterwards is ignored. Each of those
 * paths ends in deleteLater(), and the client callbacks hold the job through a QPointer, so an
 * answer that lands after deletion is dropped.
 */
#include "ai/ai_job.h"

#include "ai/ai_log.h"
#include "services/translation/translator.h"

namespace kestrova {

// m_hasTarget keeps whether a target was given at all, so start() can tell a destroyed target (the
// QPointer now null) from a job that never had one.
AiJob::AiJob(AiClient& client, AiRequest request, QObject* target, Callbacks callbacks)
    : QObject(&client), m_client(client), m_request(std::move(request)), m_target(target),
      m_hasTarget(target), m_callbacks(std::move(callbacks)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &AiJob::poll);
    // A closed view ends the polling at once; a request already out is dropped when it lands.
    if (target)
        connect(target, &QObject::destroyed, this, [this] {
            if (m_timer.isActive())
                aiLog(QStringLiteral("job %1: polling ended, the view it was for is closed").arg(m_jobId));
            m_timer.stop();
            m_done = true;
            deleteLater();
        });
}

QString AiJob::startedText() {
    return TranslateString(QStringLiteral("Request sended. Please wait..."));
}

QString AiJob::inProgressText(int pollIntervalMs) {
    // The text names the default interval of 30 seconds; another interval (a setting) is shown.
    const QString text =
        TranslateString(QStringLiteral("Operation in progress. Checking the result in 30 seconds..."));
    if (pollIntervalMs == 30000)
        return text;
    // Every "30" in the translated text is replaced by the interval in seconds: 45000 ms gives
    // "45", 1500 ms gives "1.5".
    return QString(text).replace(QStringLiteral("30"), QString::number(pollIntervalMs / 1000.0));
}

QString AiJob::successText() {
    return TranslateString(QStringLiteral("Operation ended successfully"));
}

void AiJob::start() {
    if (m_hasTarget && !m_target) {
        aiLog(QStringLiteral("%1: not sent, the view it was for is closed").arg(m_request.route));
        deleteLater();
        return;
    }
    log(startedText());
    QPointer<AiJob> self(this);
    // The target is passed as the owner, so the client itself drops the answer when the view is
    // gone before it arrives.
    m_client.send(m_request, m_target.data(), [self](const AiResult& r) {
        if (self)
            self->onAnswer(r);
    });
    m_request.image = QImage(); // the request holds the only copies; free them once sent
    m_request.imagePng.clear();
}

void AiJob::cancel() {
    m_timer.stop();
    m_done = true;
    deleteLater();
}

void AiJob::log(const QString& line) {
    if (m_callbacks.log)
        m_callbacks.log(line);
}

void AiJob::onAnswer(const AiResult& r) {
    if (m_done)
        return;
    if (r.pending()) {
        m_jobId = r.jobId;
        log(inProgressText(m_client.config().pollIntervalMs));
        // The timer is single-shot: each pending answer re-arms it once, so polling keeps going
        // only as long as answers stay pending.
        m_timer.start(m_client.config().pollIntervalMs);
        return;
    }
    m_done = true;
    log(r.ok ? successText() : r.error);
    AiResult result = r;
    if (result.jobId.isEmpty())
        result.jobId = m_jobId; // the finished fetch does not repeat the id
    if (m_callbacks.finished)
        m_callbacks.finished(result);
    deleteLater();
}

void AiJob::poll() {
    if (m_done)
        return;
    QPointer<AiJob> self(this);
    // The stored m_jobId is used; a pending answer always carries a non-empty id, because
    // pending() requires one.
    m_client.fetchResult(m_jobId, m_target.data(), [self](const AiResult& r) {
        if (self)
            self->onAnswer(r);
    });
}

} // namespace kestrova
