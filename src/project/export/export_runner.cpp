#include "project/export/export_runner.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace kestrova {

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// Holds back input to everything but the abort button, and the window's close.
class InputHold : public QObject {
public:
    InputHold(QWidget& window, QWidget* allowed) : m_window(&window), m_allowed(allowed) {
        qApp->installEventFilter(this);
    }
    ~InputHold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && watched == m_window) {
            event->ignore();
            return true;
        }
        if (!isUserInput(event->type()))
            return false;
        // Input arrives at the native window first, which hands it to the widget under the
        // pointer or in focus: the widget decides.
        if (watched->isWindowType())
            return false;
        if (m_allowed && watched->isWidgetType()) {
            const auto* w = static_cast<QWidget*>(watched);
            if (w == m_allowed || m_allowed->isAncestorOf(w))
                return false;
        }
        // Shortcuts are matched on the window's own objects; swallowing the override keeps
        // them from firing.
        return true;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_allowed;
};

} // namespace

void runWhileResponsive(QWidget& window, QWidget* abortButton, const std::function<void()>& work) {
    InputHold hold(window, abortButton);
    QEventLoop loop;
    QThread* thread = QThread::create(work);
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    thread->wait();
    delete thread;
}

} // namespace kestrova
