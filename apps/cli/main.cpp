// kestrova-cli: the engine without a window.
//   kestrova-cli info FILE
//   kestrova-cli convert IN [IN2 ...] OUT [--quality N] [--page N | --all-pages]
//   kestrova-cli project list FILE.kstv
//   kestrova-cli project export FILE.kstv FOLDER [options]
//   kestrova-cli help [COMMAND] | --help | --version
// Help goes to stdout, errors and usage to stderr; the exit codes are cli::ExitCode.
// Every command also takes the reading limits (--max-pixels N, ...) and --allow-damaged.
#include "cli_commands.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {
// Qt's own notes (a missing XDG runtime folder under the offscreen platform, ...) are not the
// tool's output; only its critical messages reach stderr.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}
} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(quietMessages);
    // Painting into PDF pages needs a GUI application object, never a display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return kestrova::cli::run(args);
}
