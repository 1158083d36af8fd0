/*
 * Shows a pop-up slider for the brush angle under a card's angle edit. Display places it, loads
 * the edit's number and shows it. Each later slider move writes the number back into the edit and
 * redraws the tip preview; SkipChange mutes those writes while Display loads the value.
 */
#include "tools/popups/tool_angle_form.h"

#include "services/editor_window.h"
#include "widgets/numeric_edit.h"
#include "tools/popups/tool_popups.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

namespace kestrova {

TFormToolAngleAdjustment::TFormToolAngleAdjustment(EditorWindow& window)
    : QWidget(&window, Qt::Popup | Qt::FramelessWindowHint), m_window(window) {
    setObjectName("FormToolAngleAdjustment");
    setFixedSize(160, 150);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_bar = new QSlider(Qt::Horizontal, this);
    m_bar->setObjectName("trkBrushAngle");
    m_bar->setRange(0, 360);
    m_bar->setTickPosition(QSlider::NoTicks);
    m_preview = new QLabel(this);
    m_preview->setObjectName("ievPreview");
    m_preview->setFixedSize(100, 100);
    layout->addWidget(m_bar);
    layout->addWidget(m_preview, 1, Qt::AlignHCenter | Qt::AlignTop);
    // The edit is held by a QPointer, so if it has been deleted only the preview redraws.
    connect(m_bar, &QSlider::valueChanged, this, [this] {
        if (SkipChange)
            return;
        if (m_edit)
            m_edit->setText(QString::number(m_bar->value()));
        UpdatePreview();
    });
}

void TFormToolAngleAdjustment::Display(QLineEdit* Edit) {
    if (!Edit)
        return;
    SkipChange = true;
    const QPoint bottomRight = Edit->mapToGlobal(QPoint(Edit->width(), Edit->height()));
    // The pop-up's right edge lines up with the edit's right edge, and its top sits on the edit's
    // bottom edge.
    move(bottomRight.x() - width(), bottomRight.y());
    m_edit = Edit;
    // Text that does not parse starts the slider at 0. QSlider keeps any other number inside
    // 0..360, so 400 shows as 360.
    m_bar->setValue(parseCardInteger(Edit->text()).value_or(0));
    show();
    SkipChange = false;
    // The preview is drawn here, after SkipChange is cleared, because the valueChanged handler
    // returned early during setValue.
    UpdatePreview();
}

void TFormToolAngleAdjustment::UpdatePreview() {
    m_preview->setPixmap(
        QPixmap::fromImage(drawBrushPreview(m_preview->size(), brushTipAtAngle(m_window, m_bar->value()))));
}

} // namespace kestrova
