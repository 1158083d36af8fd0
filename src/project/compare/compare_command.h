#pragma once
namespace kestrova {
class MainWindow;
// Connects ActionCompareImages to the compare dialog.
void installCompareCommand(MainWindow& window);
} // namespace kestrova
