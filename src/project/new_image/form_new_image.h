#pragma once
// TFormNewImage: the New Image dialog. Templates on the left (one column of buttons per
// category), title, size, unit, resolution and fill on the right. The rules live in
// new_image_templates.h; this class only wires the controls.
#include "project/new_image/new_image_templates.h"
#include "tools/color/color_button.h"

#include <QColor>
#include <QDialog>
#include <QPushButton>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;

class QVBoxLayout;

namespace kestrova {

class TFormNewImage : public QDialog {
    Q_OBJECT
public:
    explicit TFormNewImage(QWidget* parent = nullptr);

    // 1 after OK, 0 otherwise (set to 0 at every showing).
    int tag() const { return m_tag; }

    QString title() const;
    QString widthText() const;
    QString heightText() const;
    QString dpiText() const;
    MeasureUnit unit() const;
    int fillIndex() const;
    QColor customColor() const;
    // Buttons of the templates of the selected category, in order.
    QList<QPushButton*> templateButtons() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void translateAndPrepare();
    void buildTemplateButtons();
    void templatePicked(int index);
    void unitChanged(int index);
    void fillChanged(int index);
    void checkOkState();
    void accept() override;

    QLabel* m_label5 = nullptr;
    QComboBox* m_cmbTemplateCategory = nullptr;
    QWidget* m_buttonGroup1 = nullptr;
    QVBoxLayout* m_buttonColumn = nullptr;
    QButtonGroup* m_templateGroup = nullptr;
    QLabel* m_label1 = nullptr;
    QLineEdit* m_edit1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLineEdit* m_edWidth = nullptr;
    QLabel* m_label4 = nullptr;
    QLineEdit* m_edHeight = nullptr;
    QLabel* m_label6 = nullptr;
    QComboBox* m_cmbUnits = nullptr;
    QLabel* m_label7 = nullptr;
    QLineEdit* m_edDPI = nullptr;
    QLabel* m_label3 = nullptr;
    QComboBox* m_comboBox1 = nullptr;
    ColorButton* m_colorButton = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button2 = nullptr;

    std::vector<TemplateCategory> m_templates; // rebuilt at every showing
    MeasureUnit m_previousUnit = MeasureUnit::Pixels;
    int m_tag = 0;
    bool m_showing = false;
};

} // namespace kestrova
