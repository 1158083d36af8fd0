#include "project/compare/compare_command.h"

#include "app/window/main_window.h"

namespace kestrova {
void installCompareCommand(MainWindow& window)
{
    (void)window;
}
} // namespace kestrova
