#pragma once
// TFormTrackBar: a one-slider pop-up under a card parameter. It spans from the parameter's label
// to its drop-down button, starts at the edit's number and writes every move into the edit at
// once (which runs the edit's change handler).
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QSlider;

namespace kestrova {

class TFormTrackBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 24;

    explicit TFormTrackBar(QWidget* owner);

    void Display(QWidget* MostLeftControl, QWidget* DropdownButton, QLineEdit* Edit, int MinValue,
                 int MaxValue);

    QSlider* TrackBar1() const { return m_bar; }
    QLineEdit* AssociatedEdit() const { return m_edit; }
    bool SkipChange = false;

private:
    void TrackBar1Change();

    QSlider* m_bar;
    QPointer<QLineEdit> m_edit;
};

} // namespace kestrova
