#pragma once
// TFormToolAngleAdjustment: the brush angle pop-up, one bar from 0 to 360 degrees and a preview
// of the brush tip turned by it.
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QLabel;

class QSlider;

namespace kestrova {

class EditorWindow;

class TFormToolAngleAdjustment : public QWidget {
    Q_OBJECT
public:
    explicit TFormToolAngleAdjustment(EditorWindow& window);

    void Display(QLineEdit* Edit);

    QSlider* trkBrushAngle() const { return m_bar; }
    QLabel* ievPreview() const { return m_preview; }
    QLineEdit* AssociatedEdit() const { return m_edit; }
    bool SkipChange = false;

private:
    void UpdatePreview();

    EditorWindow& m_window;
    QSlider* m_bar;
    QLabel* m_preview;
    QPointer<QLineEdit> m_edit;
};

} // namespace kestrova
