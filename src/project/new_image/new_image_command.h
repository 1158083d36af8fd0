#pragma once
namespace kestrova {
class MainWindow;
// Connects ActionNew to the new image dialog.
void installNewImageCommand(MainWindow& window);
} // namespace kestrova
