// Entry routine of the editor. --help and --version answer on the terminal before anything
// else starts: no window, no display connection, no hand-over to a running instance.
#include "app/startup.h"
#include "app/window/main_window.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kHelp =
    "Usage: kestrova [FILE]\n"
    "       kestrova --help | --version\n"
    "\n"
    "Kestrova photo editor. Opens FILE (a picture or a .kstv project) as a project page. When\n"
    "Kestrova is already running, FILE opens in the running window and this start ends.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "  Qt's own options (-platform NAME, -display DISPLAY, -style NAME, ...) are understood too.\n"
    "\n"
    "Exit codes: 0 success, 1 failure (for example the data folder cannot be created).\n"
    "The command-line tool kestrova-cli converts pictures and exports projects without a window.\n";

} // namespace

int main(int argc, char** argv) {
    // Other options are Qt's (QApplication takes them out of the arguments); the first
    // remaining argument is the file to open.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(a, "--version") == 0) {
            std::printf("Kestrova %s\n", kestrova::MainWindow::kProgramVersion);
            return 0;
        }
    }
    return kestrova::runApplication(argc, argv);
}
