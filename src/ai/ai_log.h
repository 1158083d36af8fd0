#pragma once
// The generative AI subsystem's log: every line goes to the "kestrova.ai" logging category and is
// appended to $XDG_STATE_HOME/Kestrova/ai.log (~/.local/state when unset). Callers never pass the
// API key: keyHint() is the only form of it that may appear in a line.
#include <QLoggingCategory>
#include <QString>

namespace kestrova {

Q_DECLARE_LOGGING_CATEGORY(lcAi)

QString aiLogFilePath();
void aiLog(const QString& line);

// At most the last four characters of a key, as "…wxyz"; "…" alone for keys of eight characters
// or fewer, whose last four would give away half of them.
QString keyHint(const QString& key);

} // namespace kestrova
