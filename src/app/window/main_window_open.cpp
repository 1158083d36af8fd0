// Opening a file handed to the program from outside (command line, second start).
#include "app/translation/translator.h"
#include "app/window/main_window.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace kestrova {

namespace {
bool g_commandLineFileHandled = false;
}

bool MainWindow::commandLineFileHandled() {
    return g_commandLineFileHandled;
}

void MainWindow::OpenExternalFile(const QString& path) {
    g_commandLineFileHandled = true;
    if (!m_createEditorTab) {
        // Without project pages there is nowhere to open the file.
        QMessageBox::warning(this, "Kestrova", TranslateString("Unable to open file:") + "\r\n" + path);
        return;
    }
    NeedAbort = false;
    m_btnAbort->show();
    int count = m_frameCount ? m_frameCount(path) : 1;
    if (count < 1)
        count = 1;
    for (int index = 0; index < count; ++index) {
        m_createEditorTab(path, index);
        m_btnAbort->repaint();
        QApplication::processEvents();
        if (NeedAbort) {
            NeedAbort = false;
            break;
        }
    }
    m_btnAbort->hide();
}

} // namespace kestrova
