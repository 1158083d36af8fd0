/*
 * Implements the one-slider pop-up. Display sizes and places it under a card parameter and sets
 * the slider's range and starting value with SkipChange on. TrackBar1Change then writes each later
 * move into the edit as a number.
 */
#include "tools/popups/track_bar_form.h"

#include "widgets/numeric_edit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>

namespace kestrova {

TFormTrackBar::TFormTrackBar(QWidget* owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName("FormTrackBar");
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    m_bar = new QSlider(Qt::Horizontal, this);
    m_bar->setObjectName("TrackBar1");
    m_bar->setTickPosition(QSlider::NoTicks);
    layout->addWidget(m_bar);
    connect(m_bar, &QSlider::valueChanged, this, &TFormTrackBar::TrackBar1Change);
}

void TFormTrackBar::Display(QWidget* MostLeftControl, QWidget* DropdownButton, QLineEdit* Edit, int MinValue,
                            int MaxValue) {
    if (!MostLeftControl || !DropdownButton || !Edit)
        return;
    SkipChange = true;
    const QPoint bottomLeft = MostLeftControl->mapToGlobal(QPoint(0, MostLeftControl->height()));
    const int right = DropdownButton->mapToGlobal(QPoint(DropdownButton->width(), 0)).x();
    // Example: a label starting at global x 100 and a button ending at 260 give a width of 160
    // pixels. A result under kHeight falls back to kHeight.
    setFixedWidth(std::max(kHeight, right - bottomLeft.x()));
    move(bottomLeft);
    // The range is set before the value so the value is kept inside the new range rather than the
    // previous one.
    m_bar->setRange(MinValue, MaxValue);
    m_edit = Edit;
    // The edits hold numbers the user typed or a bound; anything else shows the bar at its start.
    m_bar->setValue(parseCardInteger(Edit->text()).value_or(MinValue));
    show();
    SkipChange = false;
}

void TFormTrackBar::TrackBar1Change() {
    // Skipped while Display loads the value, and once the edit has been deleted.
    if (SkipChange || !m_edit)
        return;
    m_edit->setText(QString::number(m_bar->value()));
}

} // namespace kestrova
