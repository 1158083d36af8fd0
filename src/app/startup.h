#pragma once
// The start-up steps of the running instance that can be checked on their own.
#include <QString>

namespace kestrova {

// Makes sure the application data folder exists (created with any missing parents). Returns false when it
// still does not exist afterwards.
bool ensureApplicationDataFolder(const QString& folder);
// The message shown when it cannot be created: the translated text, a line break, the folder.
QString unableToCreateDirectoryMessage(const QString& folder);

// Runs the whole program: single instance, style, translations, data folder, main window and the
// event loop. Returns the process exit code.
int runApplication(int argc, char** argv);

} // namespace kestrova
