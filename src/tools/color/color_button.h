#pragma once
// ColorButton: the colour button of the tool cards and dialogs. It shows its colour as a swatch
// and, on click, opens the colour selector (TfrmColorSelector::prompt) under itself; a colour
// chosen with OK becomes the button's colour and is announced with colorChanged.
#include <QColor>
#include <QPushButton>

namespace kestrova {

class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);

    QColor selectedColor() const { return m_color; }
    // Shows the colour; emits nothing (loading a card is not a change).
    void setSelectedColor(const QColor& color);

    // The prompt the button opens; tests and embedders may replace it.
    using Prompt = bool (*)(QWidget* parent, QColor& colour, QPoint pos);
    void setPrompt(Prompt prompt) { m_prompt = prompt; }

signals:
    // The user chose a colour in the prompt (also when it equals the old one).
    void colorChanged(const QColor& color);

private:
    void pick();

    QColor m_color = Qt::white;
    Prompt m_prompt = nullptr;
};

} // namespace kestrova
