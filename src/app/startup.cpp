#include "app/startup.h"

#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "app/window/window_style.h"
#include "platform/known_folders.h"
#include "platform/secret_store.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace kestrova {

bool ensureApplicationDataFolder(const QString& folder) {
    // The XDG data folder itself may not exist yet on a fresh account, so parents are made too.
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    return QFileInfo(folder).isDir();
}

QString unableToCreateDirectoryMessage(const QString& folder) {
    return TranslateString("Unable to create directory:") + "\r\n" + folder;
}

namespace {

void bringToFront(QWidget* window) {
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

int runApplication(int argc, char** argv) {
    preventBusAutolaunch();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kestrova");
    QApplication::setOrganizationName("Kestrova");
    QApplication::setApplicationVersion(MainWindow::kProgramVersion);
    const QStringList args = QApplication::arguments();
    const QString commandLineFile = args.size() > 1 ? args.at(1) : QString();

    // One running instance per user: a second start hands its file over (or asks the running
    // instance to come forward) and ends without showing a window.
    // When the running instance does not take the hand-over (it hangs, or its socket is gone),
    // this start carries on as a window of its own, so the file is never opened nowhere.
    SingleInstance instance;
    if (!instance.tryBecomePrimary()) {
        // A running instance answers as soon as it has the message, so a few seconds are plenty.
        constexpr int kHandOverTimeoutMs = 3000;
        const bool handedOver =
            commandLineFile.isEmpty()
                ? instance.sendActivation(kHandOverTimeoutMs)
                : instance.sendFile(QFileInfo(commandLineFile).absoluteFilePath(), kHandOverTimeoutMs);
        if (handedOver)
            return 0;
    }

    if (!applyWindowStyle(kWindowStyleName))
        QMessageBox::warning(nullptr, "Kestrova", QString("Unable to apply the window style %1.").arg(kWindowStyleName));
    QApplication::setApplicationDisplayName(QString());
    LoadTranslations();

    const QString dataFolder = applicationDataFolder();
    if (!ensureApplicationDataFolder(dataFolder)) {
        QMessageBox::critical(nullptr, "Kestrova", unableToCreateDirectoryMessage(dataFolder));
        return 1;
    }

    MainWindow window;
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] { bringToFront(&window); });
    QObject::connect(&instance, &SingleInstance::fileReceived, &window, [&window](const QString& path) {
        bringToFront(&window);
        window.OpenExternalFile(path);
    });
    window.show();
    if (!commandLineFile.isEmpty())
        window.OpenExternalFile(QFileInfo(commandLineFile).absoluteFilePath());
    return app.exec();
}

} // namespace kestrova
