/*
 * Builds and runs the folder-and-format dialog shared by the save and export commands. prepare
 * shows or hides panels by layout, picks the starting folder, and resets the size and variant
 * controls. showModal runs the dialog and returns Tag, which is 1 only after OK. The folder tree
 * is backed by a QFileSystemModel that reads folders in the background, so the chosen folder is
 * kept in m_pendingFolder and reselected as reading and sorting go on, until the user moves in the
 * tree. Each change runs CheckOkState, and SkipChanges keeps programmatic edits of the size fields
 * from running the linked width and height update.
 */
#include "project/export/form_folder_and_format_selection.h"

#include "services/translation/translator.h"
#include "engine/io/export/export_naming.h"
#include "project/export/format_params_dialog.h"
#include "widgets/folder_places.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QScrollBar>
#include <QTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace kestrova {

namespace {

QLabel* label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Returns the same widget, so a widget can be created and named in one expression.
template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A chain of two links, drawn so that it shows without an icon theme.
QIcon linkIcon() {
    // Drawn in a 32 x 32 pixmap around its centre and rotated -45 degrees: two rounded rectangles
    // overlapping between x -3 and 3 form the two links.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 3));
    p.setBrush(Qt::NoBrush);
    p.translate(16, 16);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-14, -5, 17, 10), 5, 5);
    p.drawRoundedRect(QRectF(-3, -5, 17, 10), 5, 5);
    return QIcon(pixmap);
}

// An empty path counts as no folder.
bool folderExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

TFormFolderAndFormatSelection::TFormFolderAndFormatSelection(QWidget* parent) : QDialog(parent) {
    setObjectName("FormFolderAndFormatSelection");
    setModal(true);
    resize(760, 520);

    // Only folders and drives are listed, without dot entries. The read-only flag keeps the tree
    // from renaming or deleting through the model.
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_model->setRootPath(QDir::rootPath());
    m_model->setReadOnly(true);

    Edit1 = named(new QLineEdit(this), "Edit1");
    Edit1->setReadOnly(true);
    m_places = new FolderPlacesList(this);
    IEFolderTree1 = named(new QTreeView(this), "IEFolderTree1");
    IEFolderTree1->setModel(m_model);
    IEFolderTree1->setRootIndex(m_model->index(QDir::rootPath()));
    // Only the name column stays; QFileSystemModel's size, type and date columns are hidden.
    for (int c = 1; c < m_model->columnCount(); ++c)
        IEFolderTree1->hideColumn(c);
    IEFolderTree1->header()->hide();
    IEFolderTree1->setSelectionMode(QAbstractItemView::SingleSelection);
    IEFolderTree1->setAutoExpandDelay(300);
    btNewFolder = named(new QPushButton(this), "btNewFolder");
    btRenameFolder = named(new QPushButton(this), "btRenameFolder");
    // With auto-default off, Enter in a field triggers only Button2, the dialog's default button.
    btNewFolder->setAutoDefault(false);
    btRenameFolder->setAutoDefault(false);

    // File name.
    PanFileName = named(new QWidget(this), "PanFileName");
    lblFileName = label(PanFileName, "lblFileName");
    EdFileName = named(new QLineEdit(PanFileName), "EdFileName");
    {
        auto* l = new QVBoxLayout(PanFileName);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(lblFileName);
        l->addWidget(EdFileName);
    }

    // Format.
    PanFormat = named(new QWidget(this), "PanFormat");
    lblFormat = label(PanFormat, "lblFormat");
    cmbImageFormats = named(new QComboBox(PanFormat), "cmbImageFormats");
    // Captions come from exportFormatEntries in order. selectedExtension later maps the caption
    // text back to an extension, so the caption is the key.
    for (const ExportFormatEntry& e : exportFormatEntries())
        cmbImageFormats->addItem(QString::fromLatin1(e.caption));
    cmbImageFormats->setCurrentIndex(0);
    cmbImageFormats->setMaxVisibleItems(24);
    // prepare shows only one of the two combos, depending on the layout.
    cmbNativeFormat = named(new QComboBox(PanFormat), "cmbNativeFormat");
    cmbNativeFormat->addItem(nativeFormatCaption());
    btParameters = named(new QPushButton(PanFormat), "btParameters");
    btParameters->setAutoDefault(false);
    {
        auto* l = new QVBoxLayout(PanFormat);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(lblFormat);
        auto* row = new QHBoxLayout;
        row->addWidget(cmbImageFormats, 1);
        row->addWidget(cmbNativeFormat, 1);
        row->addWidget(btParameters);
        l->addLayout(row);
    }

    // Size and variants.
    PanParameters = named(new QWidget(this), "PanParameters");
    lblSize = label(PanParameters, "lblSize");
    chSizeDontChange = named(new QCheckBox(PanParameters), "chSizeDontChange");
    lblWidth = label(PanParameters, "lblWidth");
    EdWidth = named(new QLineEdit(PanParameters), "EdWidth");
    lblHeight = label(PanParameters, "lblHeight");
    EdHeight = named(new QLineEdit(PanParameters), "EdHeight");
    btnLink = named(new QToolButton(PanParameters), "btnLink");
    btnLink->setCheckable(true);
    btnLink->setIcon(linkIcon());
    btnLink->setIconSize(QSize(18, 18));
    cmbSizeType = named(new QComboBox(PanParameters), "cmbSizeType");
    // Index 0 means pixels and 1 means percent; exportResize and linkedChange read the index, not
    // the text.
    cmbSizeType->addItems({"px", "%"});
    lblWhatToExport = label(PanParameters, "lblWhatToExport");
    ChDefaultVariants = named(new QCheckBox(PanParameters), "ChDefaultVariants");
    ChOtherVariants = named(new QCheckBox(PanParameters), "ChOtherVariants");
    {
        auto* g = new QGridLayout(PanParameters);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(lblSize, 0, 0);
        g->addWidget(chSizeDontChange, 0, 1, 1, 3);
        g->addWidget(lblWidth, 1, 0);
        g->addWidget(EdWidth, 1, 1);
        g->addWidget(btnLink, 1, 2, 2, 1);
        g->addWidget(cmbSizeType, 1, 3, 2, 1);
        g->addWidget(lblHeight, 2, 0);
        g->addWidget(EdHeight, 2, 1);
        g->addWidget(lblWhatToExport, 3, 0, 1, 4);
        g->addWidget(ChDefaultVariants, 4, 0, 1, 4);
        g->addWidget(ChOtherVariants, 5, 0, 1, 4);
    }

    Panel3 = named(new QWidget(this), "Panel3");
    CheckBox1 = named(new QCheckBox(Panel3), "CheckBox1");
    {
        auto* l = new QVBoxLayout(Panel3);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(CheckBox1);
    }

    Button2 = named(new QPushButton(this), "Button2");
    Button3 = named(new QPushButton(this), "Button3");
    // Button2 is OK and the default button; Button3 cancels.
    Button2->setDefault(true);
    Button3->setAutoDefault(false);

    auto* root = new QVBoxLayout(this);
    root->addWidget(Edit1);
    auto* columns = new QHBoxLayout;
    root->addLayout(columns, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(m_places);
    left->addWidget(IEFolderTree1, 1);
    auto* folderButtons = new QHBoxLayout;
    folderButtons->addWidget(btNewFolder);
    folderButtons->addWidget(btRenameFolder);
    folderButtons->addStretch(1);
    left->addLayout(folderButtons);
    columns->addLayout(left, 3);
    auto* right = new QVBoxLayout;
    right->addWidget(PanFileName);
    right->addWidget(PanFormat);
    right->addSpacing(8);
    right->addWidget(PanParameters);
    right->addSpacing(8);
    right->addWidget(Panel3);
    right->addStretch(1);
    columns->addLayout(right, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Button2);
    bottom->addWidget(Button3);
    root->addLayout(bottom);

    // The model reads folders in the background: once the folders on the way to the chosen one
    // are read, open them and bring the chosen folder into view.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString& dir) {
        // Reacts when the folder just read is the pending one, one of its ancestors, or the root,
        // because each of these may now let the model give the pending folder an index.
        if (!m_pendingFolder.isEmpty() && (m_pendingFolder == dir || m_pendingFolder.startsWith(dir + u'/') ||
                                           dir == QDir::rootPath()))
            selectTreeFolder(m_pendingFolder);
    });
    // Rows keep arriving and being sorted after a folder is read, which moves the chosen folder
    // down the list: follow it until the user picks a folder. A short single shot coalesces
    // the bursts of changes.
    m_followTimer = new QTimer(this);
    // Each burst of changes restarts the 30 ms timer, so selectTreeFolder runs once after the
    // burst ends.
    m_followTimer->setSingleShot(true);
    m_followTimer->setInterval(30);
    connect(m_followTimer, &QTimer::timeout, this, [this] {
        if (!m_pendingFolder.isEmpty())
            selectTreeFolder(m_pendingFolder);
    });
    auto follow = [this] {
        if (!m_pendingFolder.isEmpty())
            m_followTimer->start();
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, follow);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, follow);
    // The user opening, closing or scrolling the tree ends the following too.
    auto userMoved = [this] {
        // m_selectingFolder is set while selectTreeFolder expands the parents itself, so those
        // expansions do not count as the user moving.
        if (!m_selectingFolder)
            m_pendingFolder.clear();
    };
    connect(IEFolderTree1, &QTreeView::expanded, this, userMoved);
    connect(IEFolderTree1, &QTreeView::collapsed, this, userMoved);
    connect(IEFolderTree1->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, userMoved);
    // selectTreeFolder blocks this signal when it sets the index, so the handler runs only for
    // changes it did not make.
    connect(IEFolderTree1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { IEFolderTree1Change(); });
    connect(m_places, &FolderPlacesList::placeChosen, this, [this](const QString& path) {
        setFolder(path);
        IEFolderTree1->setFocus();
    });
    connect(EdFileName, &QLineEdit::textChanged, this, [this] { CheckOkState(); });
    connect(cmbImageFormats, &QComboBox::currentIndexChanged, this, [this] { cmbImageFormatsChange(); });
    connect(btParameters, &QPushButton::clicked, this, [this] { btParametersClick(); });
    connect(chSizeDontChange, &QCheckBox::toggled, this, [this] { chSizeDontChangeClick(); });
    connect(cmbSizeType, &QComboBox::activated, this, [this] { cmbSizeTypeCloseUp(); });
    connect(EdWidth, &QLineEdit::textChanged, this, [this] { EdWidthChange(); });
    connect(EdHeight, &QLineEdit::textChanged, this, [this] { EdHeightChange(); });
    connect(btnLink, &QToolButton::clicked, this, [this] { btnLinkClick(); });
    connect(ChDefaultVariants, &QCheckBox::toggled, this, [this] { CheckOkState(); });
    connect(ChOtherVariants, &QCheckBox::toggled, this, [this] { CheckOkState(); });
    connect(btNewFolder, &QPushButton::clicked, this, [this] { btNewFolderClick(); });
    connect(btRenameFolder, &QPushButton::clicked, this, [this] { btRenameFolderClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] {
        // Tag is set before accept so that showModal returns 1; Cancel or closing the dialog
        // leaves it at 0.
        if (!Button2->isEnabled())
            return;
        Tag = 1;
        accept();
    });
    connect(Button3, &QPushButton::clicked, this, [this] { reject(); });

    // Captions and the parameters button state are set here once, and again in prepare.
    translateCaptions();
    cmbImageFormatsChange();
}

void TFormFolderAndFormatSelection::translateCaptions() {
    setWindowTitle(TranslateString("Select Output Folder and Format"));
    lblFormat->setText(TranslateString("Format:"));
    btParameters->setText(TranslateString("Parameters") + "...");
    Button2->setText(TranslateString("OK"));
    Button3->setText(TranslateString("Cancel"));
    lblFileName->setText(TranslateString("File Name") + ":");
    lblSize->setText(TranslateString("Size:"));
    chSizeDontChange->setText(TranslateString("No Change"));
    btnLink->setToolTip(TranslateString("Keep proportions"));
    lblWidth->setText(TranslateString("Width:"));
    lblHeight->setText(TranslateString("Height:"));
    lblWhatToExport->setText(TranslateString("What to export:"));
    ChDefaultVariants->setText(TranslateString("Default variant"));
    ChOtherVariants->setText(TranslateString("Other variants"));
    btNewFolder->setText(TranslateString("New Folder"));
    btRenameFolder->setText(TranslateString("Rename"));
    CheckBox1->setText(TranslateString("If a file with the same name exists, keep both files"));
}

// Called before each showModal. The one dialog object is reused, so every control that depends on
// the layout is reset here. The project layouts show the native format and no size panel; only the
// single-file layouts show the name field; only the all-pages layouts show keep both files.
void TFormFolderAndFormatSelection::prepare(FolderFormatLayout layout, const QString& recentFolder,
                                            const QString& fileName, QSize actualSize) {
    m_layout = layout;
    translateCaptions();
    const bool project = layout == FolderFormatLayout::SaveAs || layout == FolderFormatLayout::SaveAllToFolder;
    const bool named = layout == FolderFormatLayout::SaveAs || layout == FolderFormatLayout::ExportAs;
    PanFileName->setVisible(named);
    // The name field is cleared when it is hidden, so no earlier name remains in it.
    EdFileName->setText(named ? fileName : QString());
    cmbImageFormats->setVisible(!project);
    cmbNativeFormat->setVisible(project);
    PanParameters->setVisible(!project);
    Panel3->setVisible(layout == FolderFormatLayout::ExportAllToFolder ||
                       layout == FolderFormatLayout::SaveAllToFolder);

    // Starts in the recent folder if it still exists, otherwise in the folder already shown if
    // that exists, otherwise in the home folder.
    if (folderExists(recentFolder))
        setFolder(recentFolder);
    else if (!folderExists(folder()))
        setFolder(QDir::homePath());

    // SkipChanges stops the text changes below from running the linked update.
    // chSizeDontChangeClick is then called directly because the box may already have been checked,
    // and in that case toggled is not emitted.
    SkipChanges = true;
    chSizeDontChange->setChecked(true);
    ActualBitmapWidth = actualSize.width();
    ActualBitmapHeight = actualSize.height();
    EdWidth->setText(QString::number(ActualBitmapWidth));
    EdHeight->setText(QString::number(ActualBitmapHeight));
    cmbSizeType->setCurrentIndex(0);
    SkipChanges = false;
    chSizeDontChangeClick();
    // The link starts off and both variant boxes start on, every time.
    btnLink->setChecked(false);
    ChDefaultVariants->setChecked(true);
    ChOtherVariants->setChecked(true);
    cmbImageFormatsChange();
    CheckOkState();
}

// Tag is reset before exec and set to 1 only by OK, so the result is 1 for OK and 0 for anything
// else.
int TFormFolderAndFormatSelection::showModal() {
    Tag = 0;
    CheckOkState();
    (PanFileName->isVisible() ? static_cast<QWidget*>(EdFileName) : IEFolderTree1)->setFocus();
    // Once the dialog is laid out (scrolling before that has no effect), bring the chosen folder
    // into view.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Queued, so this runs from exec's event loop once the dialog is shown. CheckOkState
            // runs again then because it passes isVisible(), which is false until exec shows the
            // dialog.
            CheckOkState();
            if (IEFolderTree1->currentIndex().isValid())
                IEFolderTree1->scrollTo(IEFolderTree1->currentIndex(), QAbstractItemView::PositionAtCenter);
        },
        Qt::QueuedConnection);
    exec();
    return Tag;
}

// The folder is whatever Edit1 shows. The user cannot type in it; only setFolder and the tree set
// it.
QString TFormFolderAndFormatSelection::folder() const {
    return Edit1->text();
}

QString TFormFolderAndFormatSelection::fileName() const {
    return EdFileName->text();
}

// For the project layouts the extension is always .kstv, whatever the hidden image combo holds.
QString TFormFolderAndFormatSelection::selectedExtension() const {
    if (m_layout == FolderFormatLayout::SaveAs || m_layout == FolderFormatLayout::SaveAllToFolder)
        return QStringLiteral(".kstv");
    return extensionOfFormatCaption(cmbImageFormats->currentText());
}

ExportResize TFormFolderAndFormatSelection::exportResize() const {
    ExportResize r;
    // noChange is also true when the size panel is hidden, so project layouts never resize. A
    // width or height that cannot be parsed becomes 0.
    r.noChange = chSizeDontChange->isChecked() || PanParameters->isHidden();
    r.percent = cmbSizeType->currentIndex() == 1;
    r.width = double(parseSizeInteger(EdWidth->text()).value_or(0));
    r.height = double(parseSizeInteger(EdHeight->text()).value_or(0));
    return r;
}

bool TFormFolderAndFormatSelection::defaultVariants() const {
    return ChDefaultVariants->isChecked();
}

bool TFormFolderAndFormatSelection::otherVariants() const {
    return ChOtherVariants->isChecked();
}

bool TFormFolderAndFormatSelection::keepBothFiles() const {
    return CheckBox1->isChecked();
}

void TFormFolderAndFormatSelection::setFolder(const QString& path) {
    // Relative paths are made absolute and cleaned; for example "/a/b/../c/" becomes "/a/c". Edit1
    // is set directly because the tree's own change signal is blocked during selection.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    selectTreeFolder(clean);
    Edit1->setText(clean);
    CheckOkState();
}

void TFormFolderAndFormatSelection::selectTreeFolder(const QString& path) {
    // The tree starts at the place holding the folder (its parents up to "/" only when no place
    // holds it), and that place is marked in the list.
    const int place = placeHolding(m_places->places(), path);
    const QString root = place >= 0 ? m_places->places()[place].path : QDir::rootPath();
    if (m_model->filePath(IEFolderTree1->rootIndex()) != root)
        IEFolderTree1->setRootIndex(m_model->index(root));
    m_places->showFolder(path);
    // The folder is remembered before the index check, so a folder not yet read is selected later
    // by the directoryLoaded and timer handlers.
    m_pendingFolder = path;
    const QModelIndex index = m_model->index(path);
    if (!index.isValid())
        return;
    m_selectingFolder = true;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        IEFolderTree1->expand(p);
    m_selectingFolder = false;
    // Blocking the selection model keeps IEFolderTree1Change from running, which would clear
    // m_pendingFolder and end the following.
    const QSignalBlocker block(IEFolderTree1->selectionModel());
    IEFolderTree1->setCurrentIndex(index);
    IEFolderTree1->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TFormFolderAndFormatSelection::IEFolderTree1Change() {
    m_pendingFolder.clear(); // the user chose: stop following the background reading
    const QModelIndex index = IEFolderTree1->currentIndex();
    // An invalid current index leaves Edit1 as it was.
    if (index.isValid())
        Edit1->setText(QDir::cleanPath(m_model->filePath(index)));
    CheckOkState();
}

// The folder buttons depend only on whether the shown folder exists; okStateEnabled gets
// everything else that decides OK.
void TFormFolderAndFormatSelection::CheckOkState() {
    const bool exists = folderExists(folder());
    btNewFolder->setEnabled(exists);
    btRenameFolder->setEnabled(exists);
    OkStateInput in;
    in.fileNameShown = !PanFileName->isHidden();
    in.fileName = EdFileName->text();
    in.folderExists = exists;
    in.sizeShown = !PanParameters->isHidden();
    in.noChange = chSizeDontChange->isChecked();
    in.showing = isVisible();
    in.widthText = EdWidth->text();
    in.heightText = EdHeight->text();
    in.defaultVariant = ChDefaultVariants->isChecked();
    in.otherVariants = ChOtherVariants->isChecked();
    Button2->setEnabled(okStateEnabled(in));
}

void TFormFolderAndFormatSelection::chSizeDontChangeClick() {
    // The size fields are usable only while No Change is off.
    const bool on = !chSizeDontChange->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblWidth), static_cast<QWidget*>(EdWidth),
                       static_cast<QWidget*>(lblHeight), static_cast<QWidget*>(EdHeight),
                       static_cast<QWidget*>(btnLink), static_cast<QWidget*>(cmbSizeType)})
        w->setEnabled(on);
    CheckOkState();
}

// Choosing a unit resets the fields, even when the same unit is chosen again: pixels give the
// actual size, percent gives 100 x 100. SkipChanges keeps the reset from running the linked
// update.
void TFormFolderAndFormatSelection::cmbSizeTypeCloseUp() {
    SkipChanges = true;
    if (cmbSizeType->currentIndex() == 0) {
        EdWidth->setText(QString::number(ActualBitmapWidth));
        EdHeight->setText(QString::number(ActualBitmapHeight));
    } else {
        EdWidth->setText("100");
        EdHeight->setText("100");
    }
    SkipChanges = false;
    CheckOkState();
}

// Does nothing before the dialog is shown or while SkipChanges is set. With the link on,
// linkedSizeText works out the other field from the changed one and both actual sizes; when it
// returns nothing, the other field stays.
void TFormFolderAndFormatSelection::linkedChange(QLineEdit* changed, QLineEdit* other, int actualThis,
                                                 int actualOther) {
    if (!isVisible() || SkipChanges)
        return;
    if (btnLink->isChecked()) {
        const std::optional<QString> text =
            linkedSizeText(changed->text(), cmbSizeType->currentIndex() == 1, actualThis, actualOther);
        if (text) {
            SkipChanges = true;
            // SkipChanges stops the other field's textChanged from calling back here and
            // recomputing the first field.
            other->setText(*text);
            SkipChanges = false;
        }
    }
    CheckOkState();
}

void TFormFolderAndFormatSelection::EdWidthChange() {
    linkedChange(EdWidth, EdHeight, ActualBitmapWidth, ActualBitmapHeight);
}

void TFormFolderAndFormatSelection::EdHeightChange() {
    linkedChange(EdHeight, EdWidth, ActualBitmapHeight, ActualBitmapWidth);
}

// Turning the link on recomputes the height from the width; turning it off changes nothing.
void TFormFolderAndFormatSelection::btnLinkClick() {
    if (btnLink->isChecked())
        EdWidthChange();
}

void TFormFolderAndFormatSelection::cmbImageFormatsChange() {
    // project is true only when the native combo is showing in a project layout.
    // formatHasParametersButton decides the button's state for the selected caption's extension.
    const bool project = !cmbNativeFormat->isHidden() &&
                         (m_layout == FolderFormatLayout::SaveAs || m_layout == FolderFormatLayout::SaveAllToFolder);
    btParameters->setEnabled(
        formatHasParametersButton(extensionOfFormatCaption(cmbImageFormats->currentText()), project));
}

void TFormFolderAndFormatSelection::btParametersClick() {
    const QString ext = extensionOfFormatCaption(cmbImageFormats->currentText());
    // When m_paramsEditor is set it replaces the parameters dialog; either way m_params is edited
    // in place.
    if (m_paramsEditor)
        m_paramsEditor(ext, m_params);
    else
        editFormatParams(ext, m_params, this);
}

// When m_nameQuery is set it replaces the input dialog. text is both the proposal and the result,
// and changes only when the user confirms.
bool TFormFolderAndFormatSelection::askName(const QString& title, QString& text) {
    const QString prompt = TranslateString("New folder name:");
    if (m_nameQuery)
        return m_nameQuery(title, prompt, text);
    bool ok = false;
    const QString answer = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, text, &ok);
    if (ok)
        text = answer;
    return ok;
}

void TFormFolderAndFormatSelection::btNewFolderClick() {
    const QString parent = folder();
    // Nothing happens when the shown folder does not exist; CheckOkState also disables the button
    // in that case.
    if (!folderExists(parent))
        return;
    QString name;
    if (!askName(TranslateString("New Folder"), name) || name.isEmpty())
        return;
    const QString path = QDir(parent).filePath(name);
    // An existing entry of any kind with that name is refused with a warning.
    if (QFileInfo::exists(path)) {
        TranslatedMessageDlg(TranslateString("Folder with the same name already exists. Please enter another name."),
                             MsgDlgType::Warning, mbOK, 0, this);
        return;
    }
    // errno is cleared first. When the name is not usable, the short-circuit skips mkdir and
    // EINVAL is reported instead of errno. The mode 0777 is reduced by the process umask.
    errno = 0;
    if (!folderNameIsUsable(name) || ::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
        TranslatedMessageDlg(qt_error_string(folderNameIsUsable(name) ? errno : EINVAL), MsgDlgType::Error, mbOK, 0,
                             this);
        return;
    }
    // The new folder becomes the shown and selected one.
    setFolder(path);
}

void TFormFolderAndFormatSelection::btRenameFolderClick() {
    const QString old = folder();
    if (!folderExists(old))
        return;
    const QFileInfo info(old);
    QString name = info.fileName();
    // Cancelling, an empty name or the unchanged name leaves everything as it is.
    if (!askName(TranslateString("Rename"), name) || name.isEmpty() || name == info.fileName())
        return;
    const QString path = QDir(info.absolutePath()).filePath(name);
    if (QFileInfo::exists(path)) {
        TranslatedMessageDlg(TranslateString("Folder with the same name already exists. Please enter another name."),
                             MsgDlgType::Warning, mbOK, 0, this);
        return;
    }
    errno = 0;
    // A root folder is not renamed. A root folder or an unusable name reports EINVAL; other
    // failures report the errno left by std::rename.
    if (info.isRoot() || !folderNameIsUsable(name) ||
        std::rename(QFile::encodeName(old).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = (info.isRoot() || !folderNameIsUsable(name)) ? EINVAL : errno;
        TranslatedMessageDlg(qt_error_string(error), MsgDlgType::Error, mbOK, 0, this);
        return;
    }
    // The renamed folder is then shown and selected.
    setFolder(path);
}

} // namespace kestrova
