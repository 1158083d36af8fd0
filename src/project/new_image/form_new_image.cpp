/*
 * Builds and drives the New Image dialog: a category combo and a scrolling column of template
 * buttons on the left, and title, width, height, unit, DPI and fill fields with OK and Cancel on
 * the right. Each showing runs translateAndPrepare, which retranslates the texts, resets the title
 * and the result tag, and rebuilds the template catalogue at the current DPI and the buttons of
 * the first category. Picking a template writes its size, unit and DPI into the fields, and
 * changing the unit converts the width and height texts from m_previousUnit. checkOkState enables
 * OK from the field texts only after showEvent sets m_showing, and accept records tag 1 only while
 * OK is enabled.
 */
#include "project/new_image/form_new_image.h"

#include "engine/util/rounding.h"

#include "services/translation/translator.h"
#include "widgets/dialog_buttons.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrova {

namespace {
// Halves-to-even rounding kept as a floating-point value (measures in any unit).
double roundHalfToEvenF(double value) {
    return double(roundHalfToEven(value));
}
} // namespace

namespace {
// Height of each template button and side of the square picture drawn for it; the icon is then
// shown 8 pixels smaller, at 92 x 92.
constexpr int kTemplateButtonHeight = 100;
}

// Every child gets an object name here, but label texts and combo items are filled only in
// translateAndPrepare, so the labels stay empty until the first showing.
TFormNewImage::TFormNewImage(QWidget* parent) : QDialog(parent) {
    setObjectName("TFormNewImage");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(660, 388);

    auto* root = new QHBoxLayout(this);

    // Left: category and the column of template buttons.
    auto* left = new QVBoxLayout;
    auto* catRow = new QHBoxLayout;
    m_label5 = new QLabel(this);
    m_label5->setObjectName("Label5");
    m_cmbTemplateCategory = new QComboBox(this);
    m_cmbTemplateCategory->setObjectName("cmbTemplateCategory");
    catRow->addWidget(m_label5);
    catRow->addWidget(m_cmbTemplateCategory, 1);
    left->addLayout(catRow);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent; the scroll area takes ownership through setWidget below.
    m_buttonGroup1 = new QWidget;
    m_buttonGroup1->setObjectName("ButtonGroup1");
    // The rules are scoped by the object name "ButtonGroup1", so renaming the widget drops the
    // dark background of the column.
    m_buttonGroup1->setStyleSheet(
        "#ButtonGroup1 { background: #26282a; }"
        "QPushButton { background: #26282a; color: #e8e8e8; border: 1px solid #3a3c3e; text-align: left;"
        " padding-left: 4px; }"
        "QPushButton:hover { background: #34373a; }"
        "QPushButton:focus { border: 1px solid #7aa7e0; }");
    // Template buttons are inserted by index at the top of this column, ahead of the trailing
    // stretch added on the first build.
    m_buttonColumn = new QVBoxLayout(m_buttonGroup1);
    m_buttonColumn->setContentsMargins(0, 0, 0, 0);
    m_buttonColumn->setSpacing(0);
    scroll->setWidget(m_buttonGroup1);
    left->addWidget(scroll, 1);
    root->addLayout(left, 1);
    // Each button's id in this group is its template's index within the selected category;
    // idClicked passes that id straight to templatePicked.
    m_templateGroup = new QButtonGroup(this);
    connect(m_templateGroup, &QButtonGroup::idClicked, this, &TFormNewImage::templatePicked);

    // Right: the fields, then OK and Cancel.
    auto* right = new QVBoxLayout;
    auto* grid = new QGridLayout;
    // Creates the label into the referenced member pointer, then places it in column 0 and the
    // field in column 1 of the given row.
    auto addRow = [&](int row, QLabel*& label, const char* labelName, QWidget* field) {
        label = new QLabel(this);
        label->setObjectName(labelName);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    m_edit1 = new QLineEdit(this);
    m_edit1->setObjectName("Edit1");
    // The size and DPI edits get their start values only here; translateAndPrepare never resets
    // them, so a dialog that is shown again keeps what was last entered.
    m_edWidth = new QLineEdit("1280", this);
    m_edWidth->setObjectName("EdWidth");
    m_edHeight = new QLineEdit("720", this);
    m_edHeight->setObjectName("EdHeight");
    m_cmbUnits = new QComboBox(this);
    m_cmbUnits->setObjectName("cmbUnits");
    m_edDPI = new QLineEdit("72", this);
    m_edDPI->setObjectName("edDPI");
    m_comboBox1 = new QComboBox(this);
    m_comboBox1->setObjectName("ComboBox1");
    m_colorButton = new ColorButton(this);
    m_colorButton->setObjectName("IEColorButton1");
    // The fill combo takes the spare width and the colour button keeps its own size beside it.
    auto* fillRow = new QWidget(this);
    auto* fillLayout = new QHBoxLayout(fillRow);
    fillLayout->setContentsMargins(0, 0, 0, 0);
    fillLayout->addWidget(m_comboBox1, 1);
    fillLayout->addWidget(m_colorButton);
    addRow(0, m_label1, "Label1", m_edit1);
    addRow(1, m_label2, "Label2", m_edWidth);
    addRow(2, m_label4, "Label4", m_edHeight);
    addRow(3, m_label6, "Label6", m_cmbUnits);
    addRow(4, m_label7, "Label7", m_edDPI);
    addRow(5, m_label3, "Label3", fillRow);
    right->addLayout(grid);
    right->addStretch(1);
    const DialogButtons buttons = makeDialogButtons(this);
    m_button1 = buttons.accept;
    m_button2 = buttons.cancel;
    right->addLayout(buttons.row);
    root->addLayout(right, 1);

    // Enter is handled in keyPressEvent: it acts as OK only while OK is enabled.
    m_button1->setAutoDefault(false);
    m_button2->setAutoDefault(false);
    connect(m_button1, &QPushButton::clicked, this, &TFormNewImage::accept);
    connect(m_button2, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires only on user choice, not on clear or setCurrentIndex, so translateAndPrepare
    // has to call buildTemplateButtons itself.
    connect(m_cmbTemplateCategory, qOverload<int>(&QComboBox::activated), this,
            [this](int) { buildTemplateButtons(); });
    // Because activated ignores programmatic changes, templatePicked's setCurrentIndex does not
    // convert the template's sizes; templatePicked sets m_previousUnit itself instead.
    connect(m_cmbUnits, qOverload<int>(&QComboBox::activated), this, &TFormNewImage::unitChanged);
    // currentIndexChanged also fires on programmatic changes, so the colour button follows any
    // change of the fill selection.
    connect(m_comboBox1, qOverload<int>(&QComboBox::currentIndexChanged), this, &TFormNewImage::fillChanged);
    // Programmatic texts from templatePicked and unitChanged also revalidate OK through these
    // connections.
    for (QLineEdit* edit : {m_edit1, m_edWidth, m_edHeight, m_edDPI})
        connect(edit, &QLineEdit::textChanged, this, &TFormNewImage::checkOkState);
}

QString TFormNewImage::title() const { return m_edit1->text(); }
QString TFormNewImage::widthText() const { return m_edWidth->text(); }
QString TFormNewImage::heightText() const { return m_edHeight->text(); }
QString TFormNewImage::dpiText() const { return m_edDPI->text(); }
// The combo's items are added in measureUnitNames order, so its index is the enum value; -1 from
// an empty combo is clamped to 0, which is pixels.
MeasureUnit TFormNewImage::unit() const { return MeasureUnit(std::max(0, m_cmbUnits->currentIndex())); }
// 0 is Transparent, 1 White and 2 Custom Color, the order in which translateAndPrepare names the
// items; -1 is clamped to 0.
int TFormNewImage::fillIndex() const { return std::max(0, m_comboBox1->currentIndex()); }
QColor TFormNewImage::customColor() const { return m_colorButton->selectedColor(); }

// The list is sorted by group id, which is the template index, so it follows catalogue order
// whatever order buttons() returns.
QList<QPushButton*> TFormNewImage::templateButtons() const {
    QList<QPushButton*> list;
    for (QAbstractButton* b : m_templateGroup->buttons())
        list.append(static_cast<QPushButton*>(b));
    std::sort(list.begin(), list.end(), [this](QAbstractButton* a, QAbstractButton* b) {
        return m_templateGroup->id(a) < m_templateGroup->id(b);
    });
    return list;
}

// The fields are prepared before the base show, then the dialog is centred on the parent's
// top-level window: with that window's centre at (800, 500) and this 660 x 388 rect's centre at
// (329, 193), the dialog moves to (471, 307).
void TFormNewImage::showEvent(QShowEvent* event) {
    translateAndPrepare();
    QDialog::showEvent(event);
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    // Set only after all fields hold their texts, so the single checkOkState below judges the
    // final values.
    m_showing = true;
    checkOkState();
}

// Clears m_showing first, so textChanged from the title reset below does not touch OK while the
// fields are being filled.
void TFormNewImage::translateAndPrepare() {
    m_showing = false;
    setWindowTitle(TranslateString("Create New Image"));
    m_label1->setText(TranslateString("Title:"));
    m_label2->setText(TranslateString("Width:"));
    m_label4->setText(TranslateString("Height:"));
    m_label6->setText(TranslateString("Units") + ":");
    m_label7->setText(TranslateString("DPI:"));
    m_label3->setText(TranslateString("Fill") + ":");
    m_button1->setText(TranslateString("OK"));
    m_button2->setText(TranslateString("Cancel"));
    m_label5->setText(TranslateString("Category:"));
    // The title is reset to the translated "New" at every showing, unlike the size, unit, DPI and
    // fill.
    m_edit1->setText(TranslateString("New"));

    // The three fill items are created once, with empty texts; later showings only rename them, so
    // the selection survives and a change of language is picked up.
    if (m_comboBox1->count() == 0) {
        m_comboBox1->addItems({QString(), QString(), QString()});
        m_comboBox1->setCurrentIndex(0);
    }
    const char* fills[] = {KTR("Transparent"), KTR("White"), KTR("Custom Color")};
    for (int i = 0; i < 3; ++i)
        m_comboBox1->setItemText(i, TranslateString(fills[i]));
    // Renaming items emits no index change, so the colour button's state is set here for the
    // current selection.
    m_colorButton->setEnabled(m_comboBox1->currentIndex() == 2);

    // The first showing adds the unit names and selects pixels, which matches the default
    // m_previousUnit; later showings only retranslate and keep the chosen unit.
    if (m_cmbUnits->count() == 0) {
        for (const QString& name : measureUnitNames())
            m_cmbUnits->addItem(TranslateString(name));
        m_cmbUnits->setCurrentIndex(0);
    } else {
        const QStringList names = measureUnitNames();
        for (int i = 0; i < names.size(); ++i)
            m_cmbUnits->setItemText(i, TranslateString(names[i]));
    }
    // Reset at every showing, so Cancel, Escape or closing the window leaves 0.
    m_tag = 0;

    // A DPI that is not a number or is below 1 gives the Mobile templates 72; otherwise it is
    // rounded half to even, so "300.5" gives 300.
    const auto dpi = readReal(m_edDPI->text(), QLocale());
    m_templates = templateCatalogue(dpi && *dpi >= 1 ? int(roundHalfToEvenF(*dpi)) : 72);
    // Rebuilding the category list resets the choice to the first category, and buttonless
    // categories are handled in buildTemplateButtons.
    m_cmbTemplateCategory->clear();
    for (const TemplateCategory& category : m_templates)
        m_cmbTemplateCategory->addItem(TranslateString(category.name));
    m_cmbTemplateCategory->setCurrentIndex(0);
    buildTemplateButtons();
}

void TFormNewImage::buildTemplateButtons() {
    for (QAbstractButton* b : m_templateGroup->buttons()) {
        m_templateGroup->removeButton(b);
        // Deleting the widget also takes it out of m_buttonColumn, so only the stretch is left
        // there when the new buttons are added.
        delete b;
    }
    const int category = m_cmbTemplateCategory->currentIndex();
    // A category of -1, as when the combo is empty, leaves the column with no buttons.
    if (category < 0 || category >= int(m_templates.size()))
        return;
    const int side = kTemplateButtonHeight;
    const QStringList units = measureUnitNames();
    const auto& list = m_templates[category].templates;
    for (int i = 0; i < int(list.size()); ++i) {
        const ImageTemplate& t = list[i];
        auto* button = new QPushButton(m_buttonGroup1);
        button->setObjectName(QStringLiteral("template_%1").arg(i));
        button->setFixedHeight(side);
        button->setIcon(QIcon(QPixmap::fromImage(templateIcon(t, side))));
        button->setIconSize(QSize(side - 8, side - 8));
        // The caption's unit name is looked up by the template's own unit and translated, for
        // example "A4 210 x 297 mm".
        button->setText(templateCaption(t, TranslateString(units[int(t.unit)]), QLocale()));
        button->setAutoDefault(false);
        // Id i is the index that templatePicked uses to find this template in the same category.
        m_templateGroup->addButton(button, i);
        m_buttonColumn->insertWidget(i, button);
    }
    // The column holds exactly the new buttons only on the first build, before any stretch exists;
    // later builds find the old stretch still there and add none.
    if (m_buttonColumn->count() == int(list.size()))
        m_buttonColumn->addStretch(1);
}

// The id is checked against the currently selected category, so a stale index does nothing.
// Picking A4, for example, writes "210", "297", millimetres and 300.
void TFormNewImage::templatePicked(int index) {
    const int category = m_cmbTemplateCategory->currentIndex();
    if (category < 0 || category >= int(m_templates.size()) || index < 0 ||
        index >= int(m_templates[category].templates.size()))
        return;
    const ImageTemplate& t = m_templates[category].templates[index];
    const QLocale locale;
    m_edWidth->setText(shortestDecimal(t.width, locale));
    m_edHeight->setText(shortestDecimal(t.height, locale));
    m_cmbUnits->setCurrentIndex(int(t.unit));
    // setCurrentIndex does not emit activated, so the previous unit is set here; the next unit
    // change then converts from the template's unit.
    m_previousUnit = t.unit;
    m_edDPI->setText(QString::number(t.dpi));
}

// With the edits at 1280 pixels and 72 DPI, switching to inches gives 1280 / 72 = 17.777…, shown
// as "17.78". If conversion fails, for example when a text is not a number or pixels are involved
// at DPI 0, the texts stay as they are, but the new unit is still recorded.
void TFormNewImage::unitChanged(int index) {
    const MeasureUnit to = MeasureUnit(std::max(0, index));
    if (const auto texts = convertSizeTexts(m_edWidth->text(), m_edHeight->text(), m_edDPI->text(), m_previousUnit,
                                            to, QLocale())) {
        m_edWidth->setText(texts->width);
        m_edHeight->setText(texts->height);
    }
    m_previousUnit = to;
}

void TFormNewImage::fillChanged(int index) {
    m_colorButton->setEnabled(index == 2);
}

void TFormNewImage::checkOkState() {
    // Skipped while translateAndPrepare fills the fields; showEvent runs the check once m_showing
    // is true.
    if (!m_showing)
        return;
    m_button1->setEnabled(newImageInputValid(m_edit1->text(), m_edWidth->text(), m_edHeight->text(),
                                             m_edDPI->text(), QLocale()));
}

// Return and Enter are consumed even when OK is disabled, so they never reach QDialog's default
// button handling. Other keys, Escape included, go to the base class.
void TFormNewImage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_button1->isEnabled())
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The guard also covers direct calls that bypass the disabled button. The tag is set before
// QDialog::accept, so it is already 1 when exec returns.
void TFormNewImage::accept() {
    if (!m_button1->isEnabled())
        return;
    m_tag = 1;
    QDialog::accept();
}

} // namespace kestrova
