#pragma once
namespace kestrova {
class MainWindow;
// Makes the RAW import dialog and installs it as the window's RAW import function.
void installRawImport(MainWindow& window);
} // namespace kestrova
