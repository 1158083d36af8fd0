#include "ai/ai_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace kestrova {

Q_LOGGING_CATEGORY(lcAi, "kestrova.ai")

QString aiLogFilePath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir(state).filePath(QStringLiteral("Kestrova/ai.log"));
}

void aiLog(const QString& line) {
    qCInfo(lcAi).noquote() << line;
    // Callbacks run on the UI thread, validation failures too; the lock only guards against a
    // caller on another thread interleaving half lines.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    const QString path = aiLogFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    const QString stamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    file.write((stamp + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
}

QString keyHint(const QString& key) {
    const QString k = key.trimmed();
    return k.size() > 8 ? QStringLiteral("…") + k.right(4) : QStringLiteral("…");
}

} // namespace kestrova
