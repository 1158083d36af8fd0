#include "project/export/export_commands.h"

#include "app/window/main_window.h"

namespace kestrova {

void installExportCommands(MainWindow& window)
{
    (void)window;
}

bool showSaveAsDialog(MainWindow& window, QString& chosenPath)
{
    (void)window;
    (void)chosenPath;
    return false;
}

} // namespace kestrova
