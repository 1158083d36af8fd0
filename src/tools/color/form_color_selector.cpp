/*
 * Builds the colour selector dialog and keeps its HSV box, RGB and HSV spin boxes, hex field and
 * colour panel in step, keeps palette categories as files in a folder, and can take a colour from
 * any screen pixel. The HSV box holds the colour: each field edit becomes a call on the box, and
 * the box's changed signal drives HSVBox1Change, which rewrites every field under the fChanging
 * guard so those rewrites do not feed back. UpdateColors re-reads the category files from disk
 * after each selection, add, rename or remove, while palette edits are written back at once by
 * saveCurrentCategory. prompt runs the dialog modally and reports a colour only when OK set the
 * tag to 1.
 */
#include "tools/color/form_color_selector.h"

#include "services/translation/translator.h"
#include "tools/color/color_math.h"
#include "tools/color/color_palette.h"
#include "tools/color/hsv_box.h"
#include "widgets/dialog_buttons.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// The category selected when the last selector closed; lives as long as the process.
QString& lastCategoryName() {
    // Written by done and read into m_selectedName by showEvent, so the next dialog reopens on the
    // same category.
    static QString name;
    return name;
}

QString& categoriesFolderOverride() {
    // Empty until setCategoriesFolder is called; categoriesFolder then falls back to
    // colorsFolder().
    static QString folder;
    return folder;
}

struct SortEntry {
    PaletteSort sort;
    const char* caption;
    const char* objectName;
};
// One table drives both the building of the sorting submenu and its translation; the captions stay
// English here and are translated in translateCaptions.
constexpr SortEntry kSortEntries[] = {
    {PaletteSort::None, KTR("None"), "miSortNone"},
    {PaletteSort::Hue, KTR("Hue"), "miSortHue"},
    {PaletteSort::Luminance, KTR("Luminance"), "miSortLuminance"},
    {PaletteSort::Saturation, KTR("Saturation"), "miSortSaturation"},
};

QSpinBox* makeField(QWidget* parent, const char* name, int max) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, max);
    box->setAccelerated(true);
    return box;
}

QToolButton* makeToolButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setAutoRaise(false);
    return b;
}

} // namespace

QCursor colorPickerCursor() {
    // A pipette pointing down-left: the tip is the hot spot, drawn dark with a light outline so
    // it shows on any background.
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The pipette's shaft, starting at the tip (2, 29) that becomes the cursor's hot spot.
    QPainterPath body;
    body.moveTo(2, 29);
    body.lineTo(4, 23);
    body.lineTo(18, 9);
    body.lineTo(22, 13);
    body.lineTo(8, 27);
    body.closeSubpath();
    QPainterPath bulb;
    bulb.addRoundedRect(QRectF(17, 3, 10, 8), 3, 3);
    QTransform turn;
    turn.translate(22, 7);
    turn.rotate(45);
    // Translating there and back makes the 45-degree turn happen about (22, 7), the bulb's end
    // nearest the shaft, instead of about the pixmap's origin.
    turn.translate(-22, -7);
    bulb = turn.map(bulb);
    // The wide white stroke goes first and the thin black one over it, leaving a light outline
    // around a dark line.
    for (const auto& [pen, width] : {std::pair{QColor(Qt::white), 3.0}, std::pair{QColor(Qt::black), 1.2}}) {
        p.setPen(QPen(pen, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(body);
        p.drawPath(bulb);
    }
    // Filled after the strokes so the bulb's inside is solid dark over the inner half of its
    // outline.
    p.fillPath(bulb, QColor(40, 40, 40));
    p.end();
    return QCursor(pix, 2, 29);
}

TfrmColorSelector::TfrmColorSelector(QWidget* parent) : QDialog(parent) {
    setObjectName("TfrmColorSelector");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    buildControls();
    translateCaptions();
    HSVBox1Change();  // the fields start in step with the box (black)
}

void TfrmColorSelector::buildControls() {
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    root->addLayout(top);

    m_box = new HSVBox(this);
    m_box->setObjectName("HSVBox1");
    top->addWidget(m_box, 1);
    connect(m_box, &HSVBox::changed, this, &TfrmColorSelector::HSVBox1Change);

    auto* fields = new QGridLayout;
    top->addLayout(fields);
    m_lblColor = new QLabel(this);
    m_lblColor->setObjectName("lblColor");
    m_pnlColor = new QFrame(this);
    m_pnlColor->setObjectName("pnlColor");
    m_pnlColor->setFrameShape(QFrame::Box);
    m_pnlColor->setMinimumSize(60, 28);
    m_pnlColor->setAutoFillBackground(true);
    fields->addWidget(m_lblColor, 0, 0);
    fields->addWidget(m_pnlColor, 0, 1);

    m_edR = makeField(this, "edR", 255);
    m_edG = makeField(this, "edG", 255);
    m_edB = makeField(this, "edB", 255);
    m_edH = makeField(this, "edH", 359);
    m_edS = makeField(this, "edS", 99);
    m_edV = makeField(this, "edV", 99);
    // Wrapping lets stepping up from 359 reach 0 and down from 0 reach 359, as hue is circular.
    m_edH->setWrapping(true);
    const std::pair<char, QSpinBox*> rows[] = {{'R', m_edR}, {'G', m_edG}, {'B', m_edB},
                                               {'H', m_edH}, {'S', m_edS}, {'V', m_edV}};
    int row = 1;
    for (const auto& [letter, edit] : rows) {
        auto* label = new QLabel(QString(QChar(letter)) + u':', this);
        label->setBuddy(edit);
        // Kept by letter so the captions can be reached later.
        m_fieldLabels[letter] = label;
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
        ++row;
    }
    for (QSpinBox* e : {m_edR, m_edG, m_edB})
        connect(e, &QSpinBox::valueChanged, this, &TfrmColorSelector::rgbEditChange);
    connect(m_edH, &QSpinBox::valueChanged, this, &TfrmColorSelector::hueEditChange);
    connect(m_edS, &QSpinBox::valueChanged, this, &TfrmColorSelector::saturationValueEditChange);
    connect(m_edV, &QSpinBox::valueChanged, this, &TfrmColorSelector::saturationValueEditChange);

    m_edHex = new QLineEdit(this);
    m_edHex->setObjectName("edHex");
    fields->addWidget(new QLabel(QStringLiteral("#"), this), row, 0);
    fields->addWidget(m_edHex, row, 1);
    // textChanged also fires for the setText in HSVBox1Change; fChanging makes that call return
    // early.
    connect(m_edHex, &QLineEdit::textChanged, this, &TfrmColorSelector::hexEditChange);
    // The stretch below the hex row keeps the fields packed at the top.
    fields->setRowStretch(row + 1, 1);

    // Categories: the list with add, rename and remove, then the palette of the selected one.
    auto* categories = new QHBoxLayout;
    root->addLayout(categories);
    m_cmbCategories = new QComboBox(this);
    m_cmbCategories->setObjectName("cmbCategories");
    m_btnAddCategory = makeToolButton(this, "btnAddCategory", QStringLiteral("+"));
    m_btnRenameCategory = makeToolButton(this, "btnRenameCategory", QStringLiteral("..."));
    m_btnRemoveCategory = makeToolButton(this, "btnRemoveCategory", QStringLiteral("-"));
    categories->addWidget(m_cmbCategories, 1);
    categories->addWidget(m_btnAddCategory);
    categories->addWidget(m_btnRenameCategory);
    categories->addWidget(m_btnRemoveCategory);
    // activated comes only from the user, so the setCurrentIndex calls inside UpdateColors do not
    // re-enter it.
    connect(m_cmbCategories, &QComboBox::activated, this, &TfrmColorSelector::cmbCategoriesChange);
    connect(m_btnAddCategory, &QToolButton::clicked, this, &TfrmColorSelector::btnAddCategoryClick);
    connect(m_btnRenameCategory, &QToolButton::clicked, this, &TfrmColorSelector::btnRenameCategoryClick);
    connect(m_btnRemoveCategory, &QToolButton::clicked, this, &TfrmColorSelector::btnRemoveCategoryClick);

    auto* paletteRow = new QHBoxLayout;
    root->addLayout(paletteRow, 1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(90);
    m_palette = new ColorPalette(scroll);
    m_palette->setObjectName("IEColorPalette1");
    // A right click reaches paletteMenu with a position local to the palette widget.
    m_palette->setContextMenuPolicy(Qt::CustomContextMenu);
    scroll->setWidget(m_palette);
    paletteRow->addWidget(scroll, 1);
    // A left-clicked cell becomes the box's colour.
    connect(m_palette, &ColorPalette::colorClicked, this, [this](QRgb c) { m_box->setColor(c); });
    connect(m_palette, &ColorPalette::customContextMenuRequested, this, &TfrmColorSelector::paletteMenu);

    auto* paletteButtons = new QVBoxLayout;
    paletteRow->addLayout(paletteButtons);
    m_btnColorAddToCategory = makeToolButton(this, "btnColorAddToCategory", QStringLiteral("+"));
    m_btnColorPick = makeToolButton(this, "btnColorPick", QString());
    m_btnColorPick->setIcon(QIcon(colorPickerCursor().pixmap()));
    paletteButtons->addWidget(m_btnColorAddToCategory);
    paletteButtons->addWidget(m_btnColorPick);
    paletteButtons->addStretch(1);
    connect(m_btnColorAddToCategory, &QToolButton::clicked, this,
            &TfrmColorSelector::btnColorAddToCategoryClick);
    connect(m_btnColorPick, &QToolButton::clicked, this, &TfrmColorSelector::btnColorPickClick);
    // While picking, the button holds the mouse and keyboard grab, so the filter on it sees the
    // click anywhere on screen and the Escape key.
    m_btnColorPick->installEventFilter(this);

    m_paletteMenu = new QMenu(this);
    m_paletteMenu->setObjectName("PopupMenu1");
    m_miRemoveColor = m_paletteMenu->addAction(QString());
    m_miRemoveColor->setObjectName("miRemoveColor");
    connect(m_miRemoveColor, &QAction::triggered, this, &TfrmColorSelector::miRemoveColorClick);
    m_sortingMenu = m_paletteMenu->addMenu(QString());
    m_sortingMenu->setObjectName("miSorting");
    // The group makes the four sort actions exclusive, so checking one unchecks the others.
    auto* group = new QActionGroup(this);
    for (const SortEntry& e : kSortEntries) {
        QAction* a = m_sortingMenu->addAction(QString());
        a->setObjectName(QString::fromLatin1(e.objectName));
        a->setCheckable(true);
        group->addAction(a);
        m_sortActions[e.sort] = a;
        connect(a, &QAction::triggered, this, [this, sort = e.sort] { sortingClick(sort); });
    }

    const DialogButtons buttons = makeDialogButtons(this);
    m_button1 = buttons.accept;
    m_button2 = buttons.cancel;
    root->addLayout(buttons.row);
    // The tag, not the exec result, tells prompt that OK was pressed; Cancel and closing the
    // window leave it at 0.
    connect(m_button1, &QPushButton::clicked, this, [this] {
        m_tag = 1;
        accept();
    });
    connect(m_button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Called from the constructor and again on every show, so a language change between openings is
// picked up.
void TfrmColorSelector::translateCaptions() {
    setWindowTitle(TranslateString("Select Color"));
    m_lblColor->setText(TranslateString("Color:"));
    m_button1->setText(TranslateString("OK"));
    m_button2->setText(TranslateString("Cancel"));
    m_btnAddCategory->setToolTip(TranslateString("Add Category"));
    m_btnRemoveCategory->setToolTip(TranslateString("Remove Category"));
    m_btnRenameCategory->setToolTip(TranslateString("Edit Name of Category"));
    m_btnColorAddToCategory->setToolTip(TranslateString("Add color to current category"));
    m_btnColorPick->setToolTip(TranslateString("Pick Color"));
    // These buttons show only symbols or an icon, so their tooltips double as the name read by
    // assistive technology.
    for (QToolButton* b : {m_btnAddCategory, m_btnRemoveCategory, m_btnRenameCategory,
                           m_btnColorAddToCategory, m_btnColorPick})
        b->setAccessibleName(b->toolTip());
    m_miRemoveColor->setText(TranslateString("Remove Color"));
    m_sortingMenu->setTitle(TranslateString("Sorting"));
    for (const SortEntry& e : kSortEntries)
        m_sortActions[e.sort]->setText(TranslateString(e.caption));
}

QString TfrmColorSelector::lastCategory() {
    return lastCategoryName();
}

void TfrmColorSelector::setCategoriesFolder(const QString& folder) {
    categoriesFolderOverride() = folder;
}

QString TfrmColorSelector::categoriesFolder() {
    return categoriesFolderOverride().isEmpty() ? colorsFolder() : categoriesFolderOverride();
}

bool TfrmColorSelector::prompt(QWidget* parent, QColor& colour, QPoint pos) {
    TfrmColorSelector dialog(parent);
    dialog.setColor(colour);
    // A null point (0, 0) means no anchor: the dialog then keeps its default placement.
    if (!pos.isNull())
        dialog.m_anchor = pos;
    dialog.exec();
    if (dialog.tag() != 1)
        return false;
    colour = dialog.color();
    return true;
}

void TfrmColorSelector::setColor(const QColor& colour) {
    // An invalid colour opens the selector on black.
    m_box->setColor(colour.isValid() ? colour.rgb() : qRgb(0, 0, 0));
}

QColor TfrmColorSelector::color() const {
    return QColor::fromRgb(m_box->color());
}

void TfrmColorSelector::showEvent(QShowEvent* event) {
    translateCaptions();
    m_pickerActive = false;
    m_tag = 0;
    // The last closed category is handed to UpdateColors as the one to select.
    m_selectedName = lastCategoryName();
    UpdateColors();
    if (m_anchor) {
        // Placed once its contents (the category list) are known, so the right edge is right.
        layout()->activate();
        adjustSize();
        // The dialog's right edge meets the anchor: an anchor at (500, 300) and a frame 420 wide
        // put the left edge at x 80.
        move(m_anchor->x() - frameGeometry().width(), m_anchor->y());
        // Cleared so later shows of the same dialog are not moved again.
        m_anchor.reset();
    }
    QDialog::showEvent(event);
}

void TfrmColorSelector::done(int result) {
    if (m_pickerActive)
        endColorPick(nullptr);
    // Stored for OK and Cancel alike.
    lastCategoryName() = currentCategory();
    QDialog::done(result);
}

// ---- synchronisation -------------------------------------------------------------------------

void TfrmColorSelector::HSVBox1Change() {
    // The previous value is restored at the end rather than false, so a call nested inside another
    // guarded update leaves the outer guard set.
    const bool was = fChanging;
    fChanging = true;
    const QRgb c = m_box->color();
    // H, S and V come from the box's own HSV, not from the RGB value c.
    const HsvFields f = hsvFields(m_box->hsv());
    m_edR->setValue(qRed(c));
    m_edG->setValue(qGreen(c));
    m_edB->setValue(qBlue(c));
    m_edH->setValue(f.h);
    m_edS->setValue(f.s);
    m_edV->setValue(f.v);
    m_edHex->setText(hexColorText(c));
    QPalette pal = m_pnlColor->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(c));
    m_pnlColor->setPalette(pal);
    fChanging = was;
}

void TfrmColorSelector::rgbEditChange() {
    if (fChanging)
        return;
    // Any one RGB field change sends all three current values.
    m_box->setColor(qRgb(m_edR->value(), m_edG->value(), m_edB->value()));
}

void TfrmColorSelector::hueEditChange() {
    if (fChanging)
        return;
    m_box->setHue(m_edH->value());
}

void TfrmColorSelector::saturationValueEditChange() {
    if (fChanging)
        return;
    // Both fields are sent together, each divided back by 99.
    m_box->setSaturationValue(saturationFromField(m_edS->value()), valueFromField(m_edV->value()));
}

void TfrmColorSelector::hexEditChange() {
    if (fChanging)
        return;
    // Incomplete text such as "#12" while typing gives nothing and leaves the colour alone.
    if (const std::optional<QRgb> c = parseHexColor(m_edHex->text()))
        m_box->setColor(*c);
}

// ---- categories --------------------------------------------------------------------------------

QString TfrmColorSelector::currentCategory() const {
    return m_cmbCategories->currentText();
}

QStringList TfrmColorSelector::allCategoryNames() const {
    QStringList names;
    for (const CategoryFile& f : listCategoryFiles(categoriesFolder()))
        names << f.name;
    return names;
}

void TfrmColorSelector::UpdateColors() {
    // A name set by a caller wins; otherwise the shown category is kept. Clearing it makes a later
    // plain call keep the current one.
    const QString previous = m_selectedName.isEmpty() ? currentCategory() : m_selectedName;
    m_selectedName.clear();
    QStringList names;
    std::optional<Palette> selectedPalette;
    QStringList damaged;
    const QList<CategoryFile> files = listCategoryFiles(categoriesFolder());
    std::vector<Palette> palettes;
    for (const CategoryFile& f : files) {
        PaletteReadResult r = readPaletteFile(f.path);
        if (!r.palette) {
            // A file we cannot read is left alone (never overwritten) and not offered.
            if (!m_reportedDamaged.contains(f.path)) {
                m_reportedDamaged << f.path;
                damaged << f.path + QStringLiteral(" (") + TranslateString(r.error) + u')';
            }
            continue;
        }
        names << f.name;
        // Palettes are stored in step with names, so the combo index also picks the matching
        // palette.
        palettes.push_back(std::move(*r.palette));
    }
    m_cmbCategories->clear();
    m_cmbCategories->addItems(names);
    int index = names.indexOf(previous);
    // A vanished or unknown name falls back to the first category; with no categories the index
    // stays -1 and an empty palette is shown.
    if (index < 0 && !names.isEmpty())
        index = 0;
    m_cmbCategories->setCurrentIndex(index);
    m_palette->setColorPalette(index >= 0 ? palettes[size_t(index)] : Palette{});
    // Removing needs at least two categories, so the button never removes the last one.
    m_btnRemoveCategory->setEnabled(names.size() > 1);
    m_btnRenameCategory->setEnabled(index >= 0);
    if (!damaged.isEmpty())
        TranslatedMessageDlg(TranslateString("These palette files cannot be read and are skipped:") +
                                 QStringLiteral("\r\n") + damaged.join(QStringLiteral("\r\n")),
                             MsgDlgType::Error, mbOK, 0, this);
}

void TfrmColorSelector::cmbCategoriesChange() {
    m_selectedName = currentCategory();
    UpdateColors();
}

bool TfrmColorSelector::askName(const QString& title, QString& name) {
    bool ok = false;
    const QString answer = QInputDialog::getText(this, title, TranslateString("Specify new name:"),
                                                 QLineEdit::Normal, name, &ok);
    // Only an accepted answer is trimmed and stored; on cancel the name keeps its old value.
    if (ok)
        name = answer.trimmed();
    return ok;
}

void TfrmColorSelector::btnAddCategoryClick() {
    QString name;
    if (!askName(TranslateString("New Category"), name) || name.isEmpty())
        return;
    const CategoryNameCheck check = checkCategoryName(name, allCategoryNames());
    if (check != CategoryNameCheck::Ok) {
        TranslatedMessageDlg(categoryNameMessage(check), MsgDlgType::Error, mbOK, 0, this);
        return;
    }
    // Creates the folder first, as the first category may be added before it exists.
    QDir().mkpath(categoriesFolder());
    const QString path = categoryFilePath(categoriesFolder(), name);
    // A new category starts as a file holding an empty palette.
    const QString error = writePaletteFile(path, Palette{});
    if (!error.isEmpty()) {
        TranslatedMessageDlg(TranslateString("Unable to save the palette file:") + QStringLiteral("\r\n") +
                                 path + QStringLiteral(" (") + error + u')',
                             MsgDlgType::Error, mbOK, 0, this);
        return;
    }
    m_selectedName = name;
    UpdateColors();
}

void TfrmColorSelector::btnRenameCategoryClick() {
    const QString current = currentCategory();
    if (current.isEmpty())
        return;
    QString name = current;
    if (!askName(TranslateString("Rename Category"), name) || name.isEmpty() ||
        name.compare(current, Qt::CaseInsensitive) == 0)
        return;
    const CategoryNameCheck check = checkCategoryName(name, allCategoryNames());
    if (check != CategoryNameCheck::Ok) {
        TranslatedMessageDlg(categoryNameMessage(check), MsgDlgType::Error, mbOK, 0, this);
        return;
    }
    QString from;
    for (const CategoryFile& f : listCategoryFiles(categoriesFolder()))
        if (f.name == current)
            from = f.path;
    const QString to = categoryFilePath(categoriesFolder(), name);
    // from is the path of the file whose name matches the current category exactly.
    QFile file(from);
    if (!file.rename(to)) {
        TranslatedMessageDlg(TranslateString("Unable to rename the palette file:") + QStringLiteral("\r\n") +
                                 from + QStringLiteral(" (") + file.errorString() + u')',
                             MsgDlgType::Error, mbOK, 0, this);
        return;
    }
    m_selectedName = name;
    UpdateColors();
}

void TfrmColorSelector::btnRemoveCategoryClick() {
    const QString current = currentCategory();
    if (current.isEmpty())
        return;
    // %s is filled with the category's name.
    if (TranslatedMessageDlg(fillPlaceholders(TranslateString("Remove the category \"%s\"?"), {current}),
                             MsgDlgType::Confirmation, mbYes | mbCancel, 0, this) != mrYes)
        return;
    for (const CategoryFile& f : listCategoryFiles(categoriesFolder()))
        if (f.name == current)
            QFile::remove(f.path);
    // The removed name is no longer found, so UpdateColors falls back to the first category.
    UpdateColors();
}

void TfrmColorSelector::saveCurrentCategory() {
    const QString current = currentCategory();
    if (current.isEmpty())
        return;
    QString path = categoryFilePath(categoriesFolder(), current);
    for (const CategoryFile& f : listCategoryFiles(categoriesFolder()))
        if (f.name == current)
            path = f.path; // keeps the file's own spelling of ".pal"
    const QString error = writePaletteFile(path, m_palette->colorPalette());
    if (!error.isEmpty())
        TranslatedMessageDlg(TranslateString("Unable to save the palette file:") + QStringLiteral("\r\n") +
                                 path + QStringLiteral(" (") + error + u')',
                             MsgDlgType::Error, mbOK, 0, this);
}

void TfrmColorSelector::btnColorAddToCategoryClick() {
    m_palette->addColor(m_box->color());
    // Each palette edit is saved at once, whatever the dialog's result.
    saveCurrentCategory();
}

void TfrmColorSelector::paletteMenu(const QPoint& pos) {
    m_miRemoveColor->setEnabled(m_palette->selectedIndex() >= 0);
    // Marks the palette's stored sort before showing the menu.
    m_sortActions[m_palette->sortMethod()]->setChecked(true);
    m_paletteMenu->popup(m_palette->mapToGlobal(pos));
}

void TfrmColorSelector::miRemoveColorClick() {
    if (m_palette->removeSelected())
        saveCurrentCategory();
}

void TfrmColorSelector::sortingClick(PaletteSort sort) {
    m_palette->setSortMethod(sort);
    m_sortActions[sort]->setChecked(true);
    saveCurrentCategory();
}

// ---- screen colour pick ------------------------------------------------------------------------

void TfrmColorSelector::btnColorPickClick() {
    if (m_pickerActive)
        return;
    m_pickerActive = true;
    // The grab sends every mouse event to the button and shows the pipette cursor wherever the
    // pointer is.
    m_btnColorPick->grabMouse(colorPickerCursor());
    m_btnColorPick->grabKeyboard();
}

void TfrmColorSelector::endColorPick(const QPoint* globalPos) {
    m_pickerActive = false;
    m_btnColorPick->releaseMouse();
    m_btnColorPick->releaseKeyboard();
    if (!globalPos)
        return;
    // Any failure (no screen there, a platform that refuses screen grabs) leaves the colour.
    QScreen* screen = QGuiApplication::screenAt(*globalPos);
    if (!screen)
        return;
    // grabWindow takes coordinates relative to the screen: a screen at (1920, 0) and a click at
    // (2000, 50) give (80, 50).
    const QPoint local = *globalPos - screen->geometry().topLeft();
    const QImage pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
    if (pixel.isNull() || pixel.width() < 1 || pixel.height() < 1)
        return;
    // The grabbed pixel becomes the box's colour.
    m_box->setColor(pixel.pixel(0, 0));
}

bool TfrmColorSelector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_btnColorPick && m_pickerActive) {
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            endColorPick(&at);
            // Eaten so the button does not take the picking click as a click of its own.
            return true;
        }
        // The rest of the picking click is swallowed too.
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick)
            return true;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Escape stops picking and keeps the colour.
            endColorPick(nullptr);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kestrova
