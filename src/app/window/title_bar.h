#pragma once
// TitleBarPanel1: the window's own dark title bar. It holds the menu bar and the caption buttons,
// paints the window title itself and moves the frameless window when dragged.
#include <QColor>
#include <QWidget>

class QMenuBar;
class QLabel;
class QToolButton;

namespace kestrova {

class TitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 38;
    static QColor background() { return QColor(0x20, 0x22, 0x24); } // 0x242220 as BBGGRR

    explicit TitleBar(QWidget* window);

    QMenuBar* menuBar() const { return m_menuBar; }
    // Text painted as the title: caption prefix + "Kestrova" + " " + version.
    void setTitleText(const QString& text);
    QString titleText() const { return m_titleText; }
    // Width the title may take (the right panel's width minus the icon); the text is shortened
    // with "..." to fit unless truncation is off.
    void setTitleWidth(int width);
    void setTruncate(bool truncate);
    // The title as painted after shortening.
    QString shownTitle() const;
    void updateMaximizeButton();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggleMaximized();
    void layoutChildren();
    static void setHint(QToolButton* button, const char* hint);

    QWidget* m_window;
    QMenuBar* m_menuBar;
    QLabel* m_appIcon;     // VirtualImage1
    QLabel* m_titleIcon;   // VirtualImage3
    QLabel* m_updateLabel; // Label89 (new-version notice)
    QToolButton* m_minimize;
    QToolButton* m_maximize;
    QToolButton* m_close;
    QString m_titleText;
    int m_titleWidth = 240;
    bool m_truncate = true;
};

} // namespace kestrova
