#pragma once
#include <QStringList>

namespace kestrova::cli {

// The tool's exit codes (listed by --help and in the README).
enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,     // a file cannot be read or written
    kExitUsage = 2,       // unknown command or option, missing argument
    kExitDamagedInput = 3 // an input file is truncated or corrupt
};

// Runs one command line (without the program name); returns the exit code.
int run(const QStringList& args);

int infoCommand(const QStringList& args);
int convertCommand(const QStringList& args);
int projectCommand(const QStringList& args);

void printError(const QString& message);
void printOut(const QString& text);

} // namespace kestrova::cli
