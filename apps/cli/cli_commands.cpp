/*
 * Parses the top of a kestrova-cli command line and hands the rest to one of the command
 * functions. run first strips the options every command shares through takeInputOptions. It then
 * handles --help, --version and the help verb; otherwise it looks the first word up in the
 * kCommands table and calls that row's function with the remaining arguments. The same table feeds
 * the command list of the overview, the per-command help and the usage text printed on errors, so
 * a command's name, synopsis and help live in one row. Help and version text go to stdout through
 * printOut; errors and usage go to stderr.
 */
#include "cli_commands.h"
#include "cli_input_options.h"

#include <cstdio>

namespace kestrova::cli {

namespace {
// One row of the command table: the name matched exactly against the first argument, and the texts
// that the help and usage output are built from.
struct Command {
    const char* name;
    // Receives only the arguments after the command name, with the shared input options already
    // removed, and returns the process exit code.
    int (*run)(const QStringList&);
    // Each line after the first must start with "kestrova-cli " itself, as the project row does,
    // because commandHelp and usageError prefix only the first line.
    const char* synopsis; // usage lines after "kestrova-cli "
    const char* summary;  // one line for the command list
    const char* details;  // the rest of "help COMMAND"
};
// Rows appear in this order in the command list and in the usage text; lookup is by exact,
// case-sensitive name.
constexpr Command kCommands[] = {
    {"info", infoCommand, "info FILE", "show the format, size, pages and metadata of a picture",
     "Prints the format, the number of pages, the size in pixels, the resolution, the bit depth,\n"
     "the number of colours, an estimate of the JPEG quality and the EXIF, IPTC, XMP and ICC\n"
     "metadata of FILE. The format is found from the file's bytes, not its name.\n"},
    {"convert", convertCommand, "convert IN [IN2 ...] OUT [--quality N] [--page N | --all-pages]",
     "convert pictures from one format to another",
     "Reads IN and writes OUT in the format OUT's extension names.\n"
     "  --quality N    quality of lossy formats, 1 to 100\n"
     "  --page N       the page or frame of a multi-page IN to convert, counting from 1\n"
     "  --all-pages    every page of IN\n"
     "With several inputs, or with --all-pages, every page goes into one multi-page TIFF,\n"
     "animated GIF or DCX file.\n"},
    {"project", projectCommand,
     "project list FILE.kstv\n"
     "       kestrova-cli project export FILE.kstv FOLDER [--format EXT] [--name NAME]\n"
     "           [--only-default | --only-others] [--keep-both | --overwrite]\n"
     "           [--size WxH | --size P%] [--quality N] [--params FILE]",
     "list the variants of a project or export them to image files",
     "list prints the variants of a .kstv project. export flattens each variant into an image\n"
     "file in FOLDER with the same rules as the window's Export All to Folder:\n"
     "  --format EXT                  file format by extension (default jpg)\n"
     "  --name NAME                   base name of the files (default: the project's file name)\n"
     "  --only-default, --only-others only the default variant, or only the others\n"
     "  --keep-both, --overwrite      when a file exists: write beside it, or replace it\n"
     "  --size WxH, --size P%         new size in pixels, or in percent\n"
     "  --quality N                   quality of lossy formats, 1 to 100\n"
     "  --params FILE                 format parameters saved by the window (formatparams.dt)\n"},
};

// These numbers are only printed as help; they must match the ExitCode values the code actually
// returns.
const char* const kExitCodes = "Exit codes:\n"
                               "  0  success\n"
                               "  1  failure (a file cannot be read or written)\n"
                               "  2  wrong usage (unknown command or option, missing argument)\n"
                               "  3  damaged input (a file is truncated or corrupt)\n";

// Returns a pointer into the static table, so it stays valid for the whole run; nullptr when no
// row matches, e.g. for "Info" or "--foo".
const Command* findCommand(const QString& name) {
    for (const auto& c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

QString overview() {
    QString text = QStringLiteral("Usage: kestrova-cli COMMAND [ARGUMENTS]\n"
                                  "       kestrova-cli help COMMAND\n"
                                  "       kestrova-cli --help | --version\n\n"
                                  "Kestrova's imaging engine without a window.\n\n"
                                  "Commands:\n");
    // leftJustified pads the name to 10 columns without cutting a longer one, so "info" gets six
    // spaces before its summary.
    for (const auto& c : kCommands)
        text += QStringLiteral("  %1%2\n")
                    .arg(QString::fromLatin1(c.name).leftJustified(10), QLatin1String(c.summary));
    text += QStringLiteral("  help      show the help of a command\n\n");
    // The shared input options and the exit codes come after the commands, so --help and a bare
    // "help" show all of them.
    return text + inputOptionsUsage() + u'\n' + QLatin1String(kExitCodes);
}

QString commandHelp(const Command& c) {
    return QStringLiteral("Usage: kestrova-cli %1\n\n%2")
        .arg(QLatin1String(c.synopsis), QLatin1String(c.details));
}

// Prints the message, then the synopsis of every command, all to stderr, and gives the usage exit
// code for the caller to return.
int usageError(const QString& message) {
    printError(message);
    QString text = QStringLiteral("usage:\n");
    for (const auto& c : kCommands)
        text += QStringLiteral("  kestrova-cli %1\n").arg(QLatin1String(c.synopsis));
    text += QStringLiteral("Run \"kestrova-cli --help\" for more.\n");
    std::fputs(text.toLocal8Bit().constData(), stderr);
    return kExitUsage;
}

bool isHelpOption(const QString& a) {
    return a == QLatin1String("--help") || a == QLatin1String("-h");
}
} // namespace

void printError(const QString& message) {
    std::fputs(("kestrova-cli: " + message + u'\n').toLocal8Bit().constData(), stderr);
}

void printOut(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

int run(const QStringList& commandLine) {
    QStringList args = commandLine;
    // The options are taken out of a copy wherever they stand, even after the command name, so no
    // command sees them; a bad value ends with exit code 2 before any command runs.
    if (QString error; !takeInputOptions(args, &error)) {
        printError(error);
        return 2;
    }
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given"));
    // args is not changed after this point, so the reference stays valid.
    const QString& first = args.first();
    if (isHelpOption(first)) {
        printOut(overview());
        return kExitOk;
    }
    if (first == QLatin1String("--version")) {
        printOut(QStringLiteral("kestrova-cli %1\n").arg(QLatin1String(KESTROVA_VERSION)));
        return kExitOk;
    }
    // "help" alone shows the overview and "help convert" one command's help; "help nope" or "help
    // convert extra" is a usage error with exit code 2.
    if (first == QLatin1String("help")) {
        if (args.size() == 1) {
            printOut(overview());
            return kExitOk;
        }
        const Command* c = findCommand(args.at(1));
        if (!c || args.size() > 2)
            return usageError(c ? QStringLiteral("help takes one command")
                                : QStringLiteral("no command \"%1\"").arg(args.at(1)));
        printOut(commandHelp(*c));
        return kExitOk;
    }
    const Command* c = findCommand(first);
    if (!c)
        return usageError(first.startsWith(u'-') ? QStringLiteral("unknown option \"%1\"").arg(first)
                                                 : QStringLiteral("unknown command \"%1\"").arg(first));
    // "COMMAND --help" is the command's help, wherever the option stands.
    for (const QString& a : args.mid(1))
        if (isHelpOption(a)) {
            // Any argument equal to -h or --help, even one meant as a file name, shows the help
            // instead of running the command.
            printOut(commandHelp(*c));
            return kExitOk;
        }
    // The command gets its arguments without its own name, e.g. "a.png", "b.jpg" for "convert
    // a.png b.jpg".
    return c->run(args.mid(1));
}

} // namespace kestrova::cli
