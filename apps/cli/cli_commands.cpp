#include "cli_commands.h"
#include "cli_input_options.h"

#include <cstdio>

namespace kestrova::cli {

namespace {
struct Command {
    const char* name;
    int (*run)(const QStringList&);
    const char* usage;
};
constexpr Command kCommands[] = {
    {"info", infoCommand, "info FILE"},
    {"convert", convertCommand, "convert IN [IN2 ...] OUT [--quality N] [--page N | --all-pages]"},
    {"project", projectCommand,
     "project list FILE.kstv\n  kestrova-cli project export FILE.kstv FOLDER [--format EXT] [--name NAME]\n"
     "      [--only-default | --only-others] [--keep-both | --overwrite] [--size WxH | --size P%] [--quality N]\n"
     "      [--params FILE]"},
};

int usage() {
    QString text = QStringLiteral("usage:\n");
    for (const auto& c : kCommands)
        text += QStringLiteral("  kestrova-cli %1\n").arg(QLatin1String(c.usage));
    text += inputOptionsUsage();
    std::fputs(text.toLocal8Bit().constData(), stderr);
    return 2;
}
} // namespace

void printError(const QString& message) {
    std::fputs(("kestrova-cli: " + message + u'\n').toLocal8Bit().constData(), stderr);
}

void printOut(const QString& text) { std::fputs(text.toLocal8Bit().constData(), stdout); }

int run(const QStringList& commandLine) {
    QStringList args = commandLine;
    if (QString error; !takeInputOptions(args, &error)) {
        printError(error);
        return 2;
    }
    if (args.isEmpty())
        return usage();
    for (const auto& c : kCommands)
        if (args.first() == QLatin1String(c.name))
            return c.run(args.mid(1));
    printError(QStringLiteral("unknown command \"%1\"").arg(args.first()));
    return usage();
}

} // namespace kestrova::cli
