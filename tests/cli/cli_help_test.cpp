// Help, version and usage errors of kestrova-cli and kestrova: help on stdout with exit code 0,
// wrong usage on stderr with exit code 2, and kestrova answering before any window exists.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Exit code -1 marks a run that crashed or otherwise did not end normally, so it cannot be
// mistaken for the 0 or 2 the tests expect.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

QString binary(const char* name) {
    return QStringLiteral(KESTROVA_BINARY_DIR "/bin/") + QLatin1String(name);
}

// Waits up to a minute and reads both streams only after the process ends; a crash is reported as
// -1 rather than as whatever exit code Qt holds.
Outcome run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

class CliHelp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(binary("kestrova-cli")))
            GTEST_SKIP() << "kestrova-cli is not built";
    }
    Outcome cli(const QStringList& args) { return run(binary("kestrova-cli"), args); }
};

} // namespace

TEST_F(CliHelp, HelpListsEveryCommandAndTheExitCodes) {
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"help"}}) {
        const Outcome r = cli(args);
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        // Each command must start a line with a two-space indent and be followed by a space, so a
        // word merely mentioned elsewhere in the text does not count; the exit code table must be
        // printed too.
        for (const char* text :
             {"Usage: kestrova-cli COMMAND", "\n  info ", "\n  convert ", "\n  project ", "\n  help ",
              "0  success", "1  failure", "2  wrong usage", "3  damaged input"})
            EXPECT_TRUE(r.out.contains(QLatin1String(text))) << text << "\n" << r.out.toStdString();
    }
}

TEST_F(CliHelp, HelpOfACommandShowsItsUsageAndOptions) {
    // Help for a command can be asked for in three ways: help COMMAND, COMMAND --help, or -h after
    // other arguments. Each prints that command's usage on stdout with exit 0.
    const std::pair<QStringList, const char*> cases[] = {
        {{"help", "convert"}, "--all-pages"},
        {{"convert", "--help"}, "--all-pages"},
        {{"convert", "a.png", "-h"}, "--all-pages"}, // wherever the option stands
        {{"help", "project"}, "--only-default"},
        {{"project", "export", "--help"}, "--params FILE"},
        {{"help", "info"}, "Usage: kestrova-cli info FILE"},
    };
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("Usage: kestrova-cli ")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String(expected))) << r.out.toStdString();
    }
}

TEST_F(CliHelp, WrongUsageGoesToStderrWithExitCodeTwo) {
    const std::pair<QStringList, const char*> cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"help", "frobnicate"}, "no command \"frobnicate\""},
        {{"help", "info", "convert"}, "help takes one command"},
        {{"info"}, "usage: kestrova-cli info FILE"},
        {{"convert", "in.png", "out.png", "--quality", "0"}, "--quality must be between 1 and 100"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = cli(args);
        EXPECT_EQ(r.exitCode, 2);
        // Wrong usage leaves stdout empty; the message goes only to stderr.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(message))) << r.err.toStdString();
    }
}

// Both programs report the one version of the project, and kestrova does so without a display:
// an unusable platform plug-in would abort it if it started Qt first.
TEST_F(CliHelp, VersionAndHelpOfBothProgramsNeedNoDisplay) {
    const Outcome cliVersion = cli({"--version"});
    EXPECT_EQ(cliVersion.exitCode, 0);
    // Anchored at both ends: exactly one line holding the program name, a version of two or three
    // numbers and a single newline. Group 1 keeps the number for comparison with the other
    // program.
    const QRegularExpression versionLine("^kestrova-cli (\\d+\\.\\d+(\\.\\d+)?)\n$");
    const auto m = versionLine.match(cliVersion.out);
    ASSERT_TRUE(m.hasMatch()) << cliVersion.out.toStdString();

    if (!QFile::exists(binary("kestrova")))
        GTEST_SKIP() << "kestrova is not built";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An unknown platform plug-in and no X11 or Wayland display, so any attempt by kestrova to
    // start its Qt window layer fails; --version and --help must answer before that.
    env.insert("QT_QPA_PLATFORM", "no-such-platform");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    const Outcome version = run(binary("kestrova"), {"--version"}, env);
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    // The window program prints its name capitalised, with the same version number as
    // kestrova-cli.
    EXPECT_EQ(version.out, "Kestrova " + m.captured(1) + "\n");
    const Outcome help = run(binary("kestrova"), {"--help"}, env);
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("Usage: kestrova [FILE]")) << help.out.toStdString();
    // Without the option the same environment does need Qt: the check above is meaningful.
    const Outcome plain = run(binary("kestrova"), {}, env);
    // Only a non-zero code is required here, not a particular one.
    EXPECT_NE(plain.exitCode, 0);
}
