#pragma once
// Per-user secrets (the AI service's API key). They go to the desktop's Secret Service through
// QtKeychain when one answers, else to a file only the user can read (mode 0600) in the XDG config
// folder. With KESTROVA_NO_KEYRING=1 in the environment, or without a D-Bus session bus, only the
// file is used (tests, headless machines). Secrets are never logged or printed.
#include <QString>

namespace kestrova {

// The stored secret, empty when there is none.
QString readSecret(const QString& name);
// Stores the secret; an empty value clears it. Returns whether it was stored.
bool writeSecret(const QString& name, const QString& value);

// The file used when no keyring is available: $XDG_CONFIG_HOME/Kestrova/<name>.secret.
QString secretFilePath(const QString& name);
// Whether a D-Bus session bus is there to ask: DBUS_SESSION_BUS_ADDRESS is set (and not the
// "disabled:" that preventBusAutolaunch puts), or $XDG_RUNTIME_DIR/bus is a socket.
bool sessionBusAvailable();
// Without a session bus, D-Bus libraries (Qt's accessibility bridge and menu bar, the keyring
// clients) would start a bus daemon of their own that outlives the program: this sets
// DBUS_SESSION_BUS_ADDRESS to an address none connects to. Call before the application object.
void preventBusAutolaunch();
// Whether the keyring is to be tried at all: false when KESTROVA_NO_KEYRING=1 or when there is no
// session bus (the keyring is then never touched).
bool keyringEnabled();

} // namespace kestrova
