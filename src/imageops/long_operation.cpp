/*
 * Runs `work` on the global thread pool while a nested QEventLoop keeps the user-interface thread
 * painting. Progress, the abort flag, the done flag and the result sit in one heap struct shared
 * through a shared_ptr by the worker and the caller. A 50 ms timer copies the percentage to the
 * bar and turns the window's NeedAbort into the abort flag. InputGate blocks all other input for
 * the whole call and is removed when it goes out of scope.
 */
#include "imageops/long_operation.h"

#include "services/editor_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProgressBar>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>

namespace kestrova {

namespace {

// Swallows input meant for anything but the abort button; Esc aborts.
class InputGate : public QObject {
public:
    InputGate(QWidget* abort, std::atomic<bool>& aborted) : m_abort(abort), m_aborted(aborted) {
        qApp->installEventFilter(this);
    }
    ~InputGate() override { qApp->removeEventFilter(this); }

protected:
    // Every key press is swallowed, Esc only after setting the abort flag. Mouse, wheel, shortcut
    // and Close events pass only when aimed at the abort button; all other events, painting
    // included, go through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                m_aborted = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Close:
            return !(m_abort && watched == m_abort);
        default:
            return false;
        }
    }

private:
    QWidget* m_abort;
    std::atomic<bool>& m_aborted;
};

} // namespace

Bitmap runLongOperation(EditorWindow& window, const std::function<Bitmap(const OperationHooks&)>& work,
                        bool* aborted) {
    struct Shared {
        std::atomic<int> percent{0};
        std::atomic<bool> aborted{false};
        std::atomic<bool> done{false};
        Bitmap result;
    };
    // Shared ownership lets the worker's hooks keep the flags alive for as long as the worker
    // needs them.
    auto shared = std::make_shared<Shared>();
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    auto* abort = window.findChild<QAbstractButton*>(QStringLiteral("btnAbort"));
    window.NeedAbort = false;
    if (abort)
        abort->show();
    InputGate gate(abort, shared->aborted);

    QEventLoop loop;
    // The loop is captured by reference; that is valid because this function waits for `done`
    // before the loop goes out of scope. The queued quit then runs on the loop's own thread.
    QThreadPool::globalInstance()->start([shared, work, &loop] {
        OperationHooks hooks;
        hooks.progress = [shared](int p) { shared->percent = p; };
        hooks.cancelled = [shared] { return shared->aborted.load(); };
        Bitmap out = work(hooks);
        shared->result = std::move(out);
        shared->done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (window.NeedAbort)
            shared->aborted = true;
        if (bar)
            bar->setValue(shared->percent);
    });
    poll.start(50);
    // exec is entered again until the worker has set `done`, so a loop exit before that does not
    // end the wait.
    while (!shared->done)
        loop.exec();
    poll.stop();
    if (bar)
        bar->setValue(0);
    if (abort)
        abort->hide();
    window.NeedAbort = false;
    if (aborted)
        *aborted = shared->aborted;
    // Once aborted, the work's result is discarded even if it completed.
    return shared->aborted ? Bitmap() : std::move(shared->result);
}

} // namespace kestrova
