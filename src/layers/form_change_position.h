#pragma once
// TfrmChangePosition: asks for the new X and Y of the selected layers. Both fields must hold a
// whole number (digits with '-' or '+') before OK can be pressed.
#include <QDialog>
#include <QPoint>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kestrova {

class TfrmChangePosition : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChangePosition(QWidget* parent = nullptr);

    // Fills the fields with a position, or leaves them empty.
    void setPosition(const std::optional<QPoint>& position);
    // The typed position when both fields are acceptable.
    std::optional<QPoint> position() const;

private:
    void updateOk();

    QLineEdit* m_x;
    QLineEdit* m_y;
    QPushButton* m_ok;
};

} // namespace kestrova
