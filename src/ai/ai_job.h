#pragma once
// One AI command's request from start to its last answer: sends it, and while the service names
// a deferred job without a picture, fetches that job's answer again after the poll interval.
// Every event is reported on the UI thread through the callbacks, each with the log line the
// progress view shows. When the target (the view the picture is for) is destroyed, the job stops
// polling and drops whatever arrives later, with a line in the AI log.
#include "ai/ai_client.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace kestrova {

class AiJob : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        // Each line for the progress log, in order: the start, the in-progress notes, the
        // outcome (the error message on failure).
        std::function<void(const QString& line)> log;
        // The final answer (ok with or without a picture, or an error). Runs at most once.
        std::function<void(const AiResult& result)> finished;
    };

    // The job is a child of `client`; it deletes itself after its last callback or on cancel().
    AiJob(AiClient& client, AiRequest request, QObject* target, Callbacks callbacks);

    void start();
    // Ends the polling ("Close" on the progress card): nothing more is fetched or delivered.
    void cancel();

    QString jobId() const { return m_jobId; }
    bool isPolling() const { return m_timer.isActive(); }

    static QString startedText();
    static QString inProgressText(int pollIntervalMs);
    static QString successText();

private:
    void onAnswer(const AiResult& result);
    void poll();
    void log(const QString& line);

    AiClient& m_client;
    AiRequest m_request;
    QPointer<QObject> m_target;
    bool m_hasTarget = false;
    Callbacks m_callbacks;
    QString m_jobId;
    QTimer m_timer;
    bool m_done = false;
};

} // namespace kestrova
