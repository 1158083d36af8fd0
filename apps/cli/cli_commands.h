#pragma once
#include <QStringList>

namespace kestrova::cli {

// Runs one command line (without the program name); returns the exit code.
int run(const QStringList& args);

int infoCommand(const QStringList& args);
int convertCommand(const QStringList& args);
int projectCommand(const QStringList& args);

void printError(const QString& message);
void printOut(const QString& text);

} // namespace kestrova::cli
