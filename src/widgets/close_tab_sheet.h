#pragma once
// Project pages of pgcEditor as closable tabs: TCloseTabSheet is one page (its children are the
// page's variant views); TClosePageControlHandler is the page control's tab bar that paints each
// tab with its own close button and closes a page when that button is clicked.
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <functional>

namespace kestrova {

class TCloseTabSheet : public QWidget {
    Q_OBJECT
public:
    explicit TCloseTabSheet(const QString& originalFileName, QWidget* parent = nullptr);

    QString fOriginalFileName;
    QRect fCloseButtonRect; // in tab-bar coordinates, updated at each paint
    // Asked before closing; may set canClose to false.
    std::function<void(TCloseTabSheet* page, bool& canClose)> fOnCloseQuery;
    // Told after every close attempt, whether it went through or not.
    std::function<void()> fOnClose;

    // Runs the close query; when it allows, takes the page out of its page control and deletes it
    // (later, from the event loop). Runs the close notification in both cases. Returns whether
    // the page closed.
    bool Close();
};

class TClosePageControlHandler : public QTabBar {
    Q_OBJECT
public:
    explicit TClosePageControlHandler(QTabWidget* pageControl);

    bool closeButtonPushed() const { return fCloseButtonPushed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TCloseTabSheet* pageAt(int index) const;
    int tabWithButtonAt(const QPoint& pos) const;

    QTabWidget* m_pageControl;
    TCloseTabSheet* fMouseDownTab = nullptr;
    bool fCloseButtonPushed = false;
};

// pgcEditor: a page control whose tabs are drawn by TClosePageControlHandler.
class EditorPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit EditorPageControl(QWidget* parent = nullptr);
    TClosePageControlHandler* closeHandler() const { return m_handler; }
    TCloseTabSheet* page(int index) const;

private:
    TClosePageControlHandler* m_handler;
};

} // namespace kestrova
