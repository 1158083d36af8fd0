/*
 * Implements the width and height pop-up. Display positions it under the card's edits and loads
 * their numbers into two sliders. Each slider move writes back into its edit, mirrors into the
 * other bar when the link toggle is down, and redraws the preview from previewTipForTools.
 * SkipChange mutes the write-back both while Display loads values and while one bar copies into
 * the other. paintEvent draws a frame kFrame pixels wide around the form.
 */
#include "tools/popups/tool_size_form.h"

#include "services/editor_window.h"
#include "widgets/numeric_edit.h"
#include "tools/popups/tool_popups.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

namespace kestrova {

namespace {

constexpr QSize kFormSize(159, 148);
constexpr int kPreviewSide = 100;
// Width of the frame line; the layout margins add it to the 4-pixel gap so the content stays clear
// of the frame.
constexpr int kFrame = 2;

QSlider* sizeBar(Qt::Orientation orientation, const char* name, QWidget* parent) {
    auto* bar = new QSlider(orientation, parent);
    bar->setObjectName(name);
    bar->setRange(TFormToolSizeAdjustment::kMin, TFormToolSizeAdjustment::kMax);
    bar->setPageStep(25);
    bar->setTickPosition(QSlider::NoTicks);
    return bar;
}

} // namespace

TFormToolSizeAdjustment::TFormToolSizeAdjustment(EditorWindow& window)
    : QWidget(&window, Qt::Popup | Qt::FramelessWindowHint), m_window(window) {
    setObjectName("FormToolSizeAdjustment");
    setFixedSize(kFormSize);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(kFrame + 4, kFrame + 4, kFrame + 4, kFrame + 4);
    grid->setSpacing(4);

    m_width = sizeBar(Qt::Horizontal, "trkBrushWidth", this);
    m_height = sizeBar(Qt::Vertical, "trkBrushHeight", this);
    // Larger heights downwards, as the height grows on the picture.
    m_height->setInvertedAppearance(true);
    m_link = new QToolButton(this);
    m_link->setObjectName("btnLink");
    m_link->setCheckable(true);
    m_link->setChecked(true);
    m_link->setAutoRaise(true);
    m_link->setIcon(QIcon::fromTheme("insert-link"));
    // A theme without the link icon gives the button a one-character text instead, so it never
    // shows empty.
    if (m_link->icon().isNull())
        m_link->setText(QStringLiteral("\u221e"));
    m_preview = new QLabel(this);
    m_preview->setObjectName("ievPreview");
    m_preview->setFixedSize(kPreviewSide, kPreviewSide);

    grid->addWidget(m_link, 0, 0);
    grid->addWidget(m_width, 0, 1);
    grid->addWidget(m_height, 1, 0);
    grid->addWidget(m_preview, 1, 1, Qt::AlignLeft | Qt::AlignTop);

    connect(m_width, &QSlider::valueChanged, this, [this] { barMoved(m_width); });
    connect(m_height, &QSlider::valueChanged, this, [this] { barMoved(m_height); });
}

void TFormToolSizeAdjustment::Display(QLineEdit* EditWidth, QLineEdit* EditHeight) {
    if (!EditWidth || !EditHeight)
        return;
    SkipChange = true;
    // The right edge lines up with the height edit's right edge, and the top with the width edit's
    // bottom edge.
    const int right = EditHeight->mapToGlobal(QPoint(EditHeight->width(), 0)).x();
    const int top = EditWidth->mapToGlobal(QPoint(0, EditWidth->height())).y();
    move(right - width(), top);
    m_editWidth = EditWidth;
    m_editHeight = EditHeight;
    // Unparsable text shows kMin. QSlider keeps other numbers inside kMin..kMax, so 500 shows as
    // 120.
    m_width->setValue(parseCardInteger(EditWidth->text()).value_or(kMin));
    m_height->setValue(parseCardInteger(EditHeight->text()).value_or(kMin));
    show();
    SkipChange = false;
    UpdatePreview();
}

void TFormToolSizeAdjustment::barMoved(QSlider* bar) {
    if (SkipChange)
        return;
    QSlider* other = bar == m_width ? m_height : m_width;
    QLineEdit* edit = bar == m_width ? m_editWidth : m_editHeight;
    QLineEdit* otherEdit = bar == m_width ? m_editHeight : m_editWidth;
    const QString text = QString::number(bar->value());
    if (edit)
        edit->setText(text);
    // Example: with the link down, dragging width to 40 sets the width edit to 40. It then sets
    // the height bar to 40 with SkipChange on, so that bar's own barMoved returns at once. Finally
    // it sets the height edit to 40 directly.
    if (m_link->isChecked()) {
        SkipChange = true;
        other->setValue(bar->value());
        SkipChange = false;
        if (otherEdit)
            otherEdit->setText(text);
    }
    UpdatePreview();
}

void TFormToolSizeAdjustment::UpdatePreview() {
    const BrushTip tip = previewTipForTools(m_window, m_width->value(), m_height->value());
    m_preview->setPixmap(QPixmap::fromImage(drawBrushPreview(m_preview->size(), tip)));
}

void TFormToolSizeAdjustment::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Mid), kFrame));
    p.setBrush(Qt::NoBrush);
    // The rectangle is inset by half the pen width so the 2-pixel stroke lies inside the widget:
    // for a width of 159 it runs from x 1 to 158.
    p.drawRect(QRectF(rect()).adjusted(kFrame / 2.0, kFrame / 2.0, -kFrame / 2.0, -kFrame / 2.0));
}

} // namespace kestrova
