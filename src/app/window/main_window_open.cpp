// Opening a file handed to the program from outside (command line, second start).
#include "services/translation/translator.h"
#include "app/window/main_window.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QMessageBox>
#include <QPushButton>

namespace kestrova {

namespace {
// This file-local flag is set by OpenExternalFile and is never cleared in this code.
bool g_commandLineFileHandled = false;
}

bool MainWindow::commandLineFileHandled() {
    return g_commandLineFileHandled;
}

void MainWindow::OpenExternalFile(const QString& path) {
    // The flag is set before opening, so it is true even when the file fails to open.
    g_commandLineFileHandled = true;
    OpenFiles({path});
}

void MainWindow::OpenFiles(const QStringList& paths) {
    // Without a page factory, every path is reported as unable to open and nothing else happens.
    if (!m_createEditorTab) {
        // Without project pages there is nowhere to open the files.
        for (const QString& path : paths)
            ShowUnableToOpenFile(path, this);
        return;
    }
    emit openBatchStarting();
    NeedAbort = false;
    m_btnAbort->show();
    for (const QString& path : paths) {
        // Without a frame counter, a file opens once. A count below 1 is raised to 1, so a file
        // reporting 0 frames still opens as frame 0.
        int count = m_frameCount ? m_frameCount(path) : 1;
        if (count < 1)
            count = 1;
        for (int index = 0; index < count && !NeedAbort; ++index) {
            m_createEditorTab(path, index);
            m_btnAbort->repaint();
            // Processing events between frames lets a click on Abort arrive and set NeedAbort.
            QApplication::processEvents();
        }
        // An abort also skips the remaining paths, and the flag is reset for the next batch.
        if (NeedAbort) {
            NeedAbort = false;
            break;
        }
    }
    m_btnAbort->hide();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted, so other drops are refused.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    // Non-local URLs are skipped. If nothing is left, OpenFiles runs with an empty list and only
    // shows and hides the Abort button.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    OpenFiles(paths);
}

} // namespace kestrova
