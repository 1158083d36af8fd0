#pragma once
// TFormToolSizeAdjustment: the width and height pop-up of the brush-like tools. A horizontal bar
// sets the width, a vertical bar the height; with the link toggle down both move together. The
// preview shows the tip of the tool in use at the chosen size.
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QLabel;

class QSlider;
class QToolButton;

namespace kestrova {

class EditorWindow;

class TFormToolSizeAdjustment : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMin = 1;
    static constexpr int kMax = 120;

    explicit TFormToolSizeAdjustment(EditorWindow& window);

    void Display(QLineEdit* EditWidth, QLineEdit* EditHeight);

    QSlider* trkBrushWidth() const { return m_width; }
    QSlider* trkBrushHeight() const { return m_height; }
    QToolButton* btnLink() const { return m_link; }
    QLabel* ievPreview() const { return m_preview; }
    QLineEdit* AssociatedEditWidth() const { return m_editWidth; }
    QLineEdit* AssociatedEditHeight() const { return m_editHeight; }
    bool SkipChange = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void barMoved(QSlider* bar);
    void UpdatePreview();

    EditorWindow& m_window;
    QSlider* m_width;
    QSlider* m_height;
    QToolButton* m_link;
    QLabel* m_preview;
    QPointer<QLineEdit> m_editWidth;
    QPointer<QLineEdit> m_editHeight;
};

} // namespace kestrova
