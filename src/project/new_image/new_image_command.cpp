#include "project/new_image/new_image_command.h"

#include "app/window/main_window.h"

namespace kestrova {
void installNewImageCommand(MainWindow& window)
{
    (void)window;
}
} // namespace kestrova
