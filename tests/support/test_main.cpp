// Entry point of every test executable. Before Qt starts, HOME and the XDG folders are pointed at
// a fresh temporary directory so that no test reads or writes the real user's settings and files.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef KESTROVA_TEST_GUI
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include <cstdlib>

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + "/kestrova-test-XXXXXX");
    if (!home.isValid())
        return 2;
    const QByteArray root = home.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    const char* folders[][2] = {{"XDG_CONFIG_HOME", "/config"}, {"XDG_DATA_HOME", "/data"},
                                {"XDG_CACHE_HOME", "/cache"},   {"XDG_STATE_HOME", "/state"},
                                {"XDG_RUNTIME_DIR", "/runtime"}};
    for (const auto& f : folders) {
        const QByteArray path = root + f[1];
        QDir().mkpath(QString::fromUtf8(path));
        setenv(f[0], path.constData(), 1);
    }
    QFile::setPermissions(QString::fromUtf8(root + "/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // No desktop keyring in tests: secrets go to the user-only file store.
    setenv("KESTROVA_NO_KEYRING", "1", 1);

    TestApplication app(argc, argv);
#ifdef KESTROVA_TEST_GUI
    // A modal window nobody answers would hang the suite: one left open for 20 seconds is
    // closed and reported, and the test that opened it fails on what follows.
    QTimer watchdog;
    QWidget* lastModal = nullptr;
    int modalTicks = 0;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        modalTicks = (modal && modal == lastModal) ? modalTicks + 1 : 0;
        lastModal = modal;
        if (modal && modalTicks >= 20) {
            ADD_FAILURE() << "modal window left open: " << modal->metaObject()->className() << " "
                          << modal->objectName().toStdString() << " \"" << modal->windowTitle().toStdString()
                          << "\"";
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            modalTicks = 0;
        }
    });
    watchdog.start(1000);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
