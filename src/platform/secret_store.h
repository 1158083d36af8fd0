#pragma once
// Per-user secrets (the AI service's API key). They go to the desktop's Secret Service through
// QtKeychain when one answers, else to a file only the user can read (mode 0600) in the XDG config
// folder. With KESTROVA_NO_KEYRING=1 in the environment only the file is used (tests, headless
// machines). Secrets are never logged or printed.
#include <QString>

namespace kestrova {

// The stored secret, empty when there is none.
QString readSecret(const QString& name);
// Stores the secret; an empty value clears it. Returns whether it was stored.
bool writeSecret(const QString& name, const QString& value);

// The file used when no keyring is available: $XDG_CONFIG_HOME/Kestrova/<name>.secret.
QString secretFilePath(const QString& name);
// Whether the keyring is to be tried at all (false when KESTROVA_NO_KEYRING=1).
bool keyringEnabled();

} // namespace kestrova
