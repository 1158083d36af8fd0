// kestrova-cli: the engine without a window.
//   kestrova-cli info FILE
//   kestrova-cli convert IN OUT [--quality N] [--page N]
//   kestrova-cli project list FILE.kstv
//   kestrova-cli project export FILE.kstv FOLDER [options]
// Errors go to stderr; the exit code is 0 on success, 1 on failure, 2 on wrong usage.
#include "cli_commands.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Painting into PDF pages needs a GUI application object, never a display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return kestrova::cli::run(args);
}
