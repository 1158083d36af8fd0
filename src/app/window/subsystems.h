#pragma once
// Connects the commands of every subsystem to the main window, in one explicit list.
namespace kestrova {

class MainWindow;

void installSubsystems(MainWindow& window);

} // namespace kestrova
