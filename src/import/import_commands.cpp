#include "import/import_commands.h"

#include "app/window/main_window.h"

namespace kestrova {
void installImportCommands(MainWindow& window)
{
    (void)window;
}
} // namespace kestrova
