#pragma once
// Bringing photos in: Open goes through the Mark and Open dialog, RAW files through the RAW
// import dialog.
namespace kestrova {
class MainWindow;
// Connects ActionOpen to the Mark and Open dialog and installs the RAW import dialog as the
// window's RAW import function.
void installImportCommands(MainWindow& window);
} // namespace kestrova
