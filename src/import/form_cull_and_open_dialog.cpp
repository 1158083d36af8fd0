/*
 * Builds the Mark and Open dialog: a folder tree with a list of places on the left, and on the
 * right a tool row, a large preview and a thumbnail strip. Choosing a folder runs openFolder,
 * which calls reloadFolder to list, filter and sort the files into the strip and select the first
 * one. Selecting an item starts a preview decode on a worker thread, and the result is shown only
 * if that file is still selected when it arrives. Nearly every change ends in refreshState, which
 * sets the buttons' enabled and checked states and the marked label from the strip's marks through
 * cullDialogState. The first show reads the settings and opens the start folder, later shows
 * reload the current folder, and done writes the settings back.
 */
#include "import/form_cull_and_open_dialog.h"

#include "services/settings/settings_store.h"
#include "services/translation/translator.h"
#include "engine/io/codec_registry.h"
#include "engine/io/display_load.h"
#include "import/preview_view.h"
#include "import/thumbnail_cache.h"
#include "import/thumbnail_strip.h"
#include "platform/known_folders.h"
#include "widgets/dialog_buttons.h"
#include "widgets/folder_places.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>

namespace kestrova {

namespace {

// Settings group under which readSettings and writeSettings keep every OpenDialog_ key.
const char* const kSettingsGroup = "OpenDialog";

// The glyph is the button's only text. Checkable buttons act as toggles, and their clicked signal
// carries the new checked state that markSelected and markAll receive.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& glyph, bool checkable = false) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(glyph);
    b->setCheckable(checkable);
    b->setMinimumSize(30, 28);
    b->setAutoRaise(false);
    return b;
}

// The default file-type filter: every readable format (projects first, which open like
// pictures: each variant becomes one of the page's variants), then one entry per format, then
// all files.
void fillFilter(QComboBox* box, QStringList& masks) {
    // The combo entries and masks are cleared and filled together, so entry i of the box always
    // matches masks[i]; reloadFolder depends on this when it reads a mask by the box's current
    // index.
    box->clear();
    masks.clear();
    box->addItem(TranslateString("All Supported Formats"));
    // The patterns are joined with ';' into one mask string, the same form filterPatterns splits
    // when the folder is listed.
    masks.append(readableFilePatterns(true).join(';'));
    box->addItem(QStringLiteral("Kestrova (*.kstv)"));
    masks.append(QStringLiteral("*.kstv"));
    for (const auto& codec : CodecRegistry::instance().codecs()) {
        const CodecInfo& info = codec->info();
        // A codec that cannot read, or that has no extensions, adds neither a combo entry nor a
        // mask, which keeps the two lists the same length.
        if (!info.canRead || info.extensions.isEmpty())
            continue;
        QStringList patterns;
        for (const QString& ext : info.extensions)
            patterns.append("*." + ext);
        box->addItem(info.name + " (" + patterns.join(';') + ")");
        masks.append(patterns.join(';'));
    }
    // "*.*" lists every file, but listCullFolder still leaves out folders and video files.
    box->addItem(TranslateString("All Files") + " (*.*)");
    masks.append("*.*");
}

// The photo of the preview, turned by its orientation tag, decoded at the size the view needs.
QImage loadPreview(const QString& path, QSize viewSize) {
    // Requests twice the view's larger side, so an 800 by 600 view asks for 1600. A failed decode
    // or a null bitmap gives an empty QImage. This runs on a worker thread through
    // QtConcurrent::run in showSelected.
    IoResult<DecodedImage> decoded =
        loadForDisplay(path, std::max(viewSize.width(), viewSize.height()) * 2, RawOutputSize::EmbeddedJpeg);
    if (!decoded || decoded->bitmap.isNull())
        return {};
    return decoded->bitmap.toQImage();
}

} // namespace

TFormCullAndOpenDialog::TFormCullAndOpenDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("TFormCullAndOpenDialog");
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(1100, 720);

    auto* root = new QVBoxLayout(this);
    m_split = new QSplitter(Qt::Horizontal, this);
    root->addWidget(m_split, 1);

    // Left pane: path and folder tree.
    m_panelLeft = new QWidget(m_split);
    m_panelLeft->setObjectName("PanelLeft");
    auto* left = new QVBoxLayout(m_panelLeft);
    left->setContentsMargins(0, 0, 0, 0);
    m_edPath = new QLineEdit(m_panelLeft);
    m_edPath->setObjectName("edPath");
    m_edPath->setReadOnly(true);
    // The model holds only directories and drives, without "." and "..". Rooting it at "/" lets
    // index() find any absolute folder.
    m_folderModel = new QFileSystemModel(this);
    m_folderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_folderModel->setRootPath("/");
    m_folderTree = new QTreeView(m_panelLeft);
    m_folderTree->setObjectName("IEFolderTree1");
    m_folderTree->setModel(m_folderModel);
    // Every column after the name (size, type, date) is hidden, so the tree shows folder names
    // only.
    for (int c = 1; c < m_folderModel->columnCount(); ++c)
        m_folderTree->hideColumn(c);
    m_folderTree->header()->hide();
    // Home, Pictures, Documents and mounted volumes above the tree.
    auto* places = new FolderPlacesList(m_panelLeft);
    // Selects the place in the tree, opens it, then gives the strip focus so Space marks right
    // away.
    connect(places, &FolderPlacesList::placeChosen, this, [this](const QString& path) {
        m_folderTree->setCurrentIndex(m_folderModel->index(path));
        m_folderTree->scrollTo(m_folderModel->index(path));
        openFolder(path);
        m_strip->setFocus();
    });
    left->addWidget(m_edPath);
    left->addWidget(places);
    left->addWidget(m_folderTree, 1);
    m_split->addWidget(m_panelLeft);

    // Right: tool row, preview, strip.
    m_rightSplit = new QSplitter(Qt::Vertical, m_split);
    auto* top = new QWidget(m_rightSplit);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    m_btPrevious = toolButton(top, "btPrevious", QString::fromUtf8("\u25C0"));
    m_btNext = toolButton(top, "btNext", QString::fromUtf8("\u25B6"));
    m_rotateLeft = toolButton(top, "SpeedButton1", QString::fromUtf8("\u21BA"));
    m_rotateRight = toolButton(top, "SpeedButton2", QString::fromUtf8("\u21BB"));
    m_zoom = toolButton(top, "SpeedButton3", QString::fromUtf8("\u2295"), true);
    m_scroll = toolButton(top, "SpeedButton4", QString::fromUtf8("\u2725"), true);
    m_mark = toolButton(top, "SpeedButton5", QString::fromUtf8("\u2713"), true);
    m_markAll = toolButton(top, "SpeedButton6", QString::fromUtf8("\u2713\u2713"), true);
    // The exclusive group makes zoom and scroll two modes, with exactly one checked. Scroll is the
    // starting mode.
    auto* modeGroup = new QButtonGroup(this);
    modeGroup->setExclusive(true);
    modeGroup->addButton(m_zoom);
    modeGroup->addButton(m_scroll);
    m_scroll->setChecked(true);
    m_label1 = new QLabel(top);
    m_label1->setObjectName("Label1");
    m_sortLabel = new QLabel(top);
    m_sort = new QComboBox(top);
    m_sort->setObjectName("ComboBox1");
    m_filterLabel = new QLabel(top);
    m_filter = new QComboBox(top);
    m_filter->setObjectName("FilterComboBox1");
    m_filter->setMaximumWidth(260);
    // The casts give the initializer list a single element type; the buttons are added in the
    // order they appear on screen.
    for (QWidget* w : {static_cast<QWidget*>(m_btPrevious), static_cast<QWidget*>(m_btNext),
                       static_cast<QWidget*>(m_rotateLeft), static_cast<QWidget*>(m_rotateRight),
                       static_cast<QWidget*>(m_zoom), static_cast<QWidget*>(m_scroll),
                       static_cast<QWidget*>(m_mark), static_cast<QWidget*>(m_markAll)})
        tools->addWidget(w);
    tools->addSpacing(12);
    tools->addWidget(m_label1);
    tools->addStretch(1);
    tools->addWidget(m_sortLabel);
    tools->addWidget(m_sort);
    tools->addWidget(m_filterLabel);
    tools->addWidget(m_filter);
    topLayout->addLayout(tools);
    m_preview = new PreviewView(top);
    m_preview->setObjectName("NewImageEnView");
    topLayout->addWidget(m_preview, 1);
    m_panel1 = new QWidget(m_rightSplit);
    m_panel1->setObjectName("Panel1");
    auto* stripLayout = new QVBoxLayout(m_panel1);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    m_strip = new ThumbnailStrip(m_panel1);
    m_strip->setObjectName("ImageEnFolderMView1");
    stripLayout->addWidget(m_strip);
    m_rightSplit->addWidget(top);
    m_rightSplit->addWidget(m_panel1);
    // The preview pane takes any extra height while the strip panel keeps its own, starting at 500
    // and 170 pixels.
    m_rightSplit->setStretchFactor(0, 1);
    m_rightSplit->setStretchFactor(1, 0);
    m_rightSplit->setSizes({500, 170});
    m_split->addWidget(m_rightSplit);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({260, 840});

    const DialogButtons buttons = makeDialogButtons(this, false);
    m_open = buttons.accept;
    m_cancel = buttons.cancel;
    root->addLayout(buttons.row);

    // m_tag becomes 1 only through Open, so tag() tells Open apart from Cancel or closing the
    // window. showEvent resets it to 0.
    connect(m_open, &QPushButton::clicked, this, [this] {
        m_tag = 1;
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A single click opens the folder and moves focus to the strip. Activation opens it but leaves
    // focus in the tree.
    connect(m_folderTree, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        openFolder(m_folderModel->filePath(index));
        m_strip->setFocus();
    });
    connect(m_folderTree, &QTreeView::activated, this,
            [this](const QModelIndex& index) { openFolder(m_folderModel->filePath(index)); });
    // A new current item restarts the preview load and then updates the buttons.
    connect(m_strip, &ThumbnailStrip::currentItemChanged, this, [this] {
        showSelected();
        refreshState();
    });
    connect(m_strip->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { refreshState(); });
    connect(m_strip, &ThumbnailStrip::marksChanged, this, &TFormCullAndOpenDialog::refreshState);
    connect(m_btPrevious, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_btNext, &QToolButton::clicked, this, [this] { step(1); });
    // Rotation turns only the preview; the file and the thumbnail are left unchanged.
    connect(m_rotateLeft, &QToolButton::clicked, this, [this] {
        if (m_strip->count() > 0)
            m_preview->rotate(90);
    });
    connect(m_rotateRight, &QToolButton::clicked, this, [this] {
        if (m_strip->count() > 0)
            m_preview->rotate(-90);
    });
    m_preview->bindModeButtons(m_zoom, m_scroll);
    connect(m_mark, &QToolButton::clicked, this, [this](bool down) { markSelected(down); });
    connect(m_markAll, &QToolButton::clicked, this, [this](bool down) { markAll(down); });
    // activated fires only when the user picks an entry. The setCurrentIndex calls in translate
    // and readSettings therefore do not re-sort or reload.
    connect(m_sort, qOverload<int>(&QComboBox::activated), this, &TFormCullAndOpenDialog::sortChanged);
    connect(m_filter, qOverload<int>(&QComboBox::activated), this, &TFormCullAndOpenDialog::filterChanged);
    // Compares the path the decode was started for with the file selected now.
    connect(&m_previewWatcher, &QFutureWatcher<QImage>::finished, this, [this] {
        // A result for a photo no longer selected is dropped.
        if (m_previewPath == m_strip->fileName(m_strip->selectedIndex()))
            m_preview->setImage(m_previewWatcher.result());
    });
    // The strip filter handles Space and refreshes after key and mouse releases; the panel filter
    // resizes the thumbnails.
    m_strip->installEventFilter(this);
    m_panel1->installEventFilter(this);
}

TFormCullAndOpenDialog::~TFormCullAndOpenDialog() {
    // Blocks until a running preview decode finishes, so the watcher is not destroyed while its
    // future is still running.
    m_previewWatcher.waitForFinished();
}

void TFormCullAndOpenDialog::translate() {
    setWindowTitle(TranslateString("Mark and Open"));
    m_btPrevious->setToolTip(TranslateString("Previous Image"));
    m_btNext->setToolTip(TranslateString("Next Image"));
    m_mark->setToolTip(TranslateString("Mark/Unmark [Space]"));
    m_markAll->setToolTip(TranslateString("Mark/Unmark All"));
    m_rotateLeft->setToolTip(TranslateString("Rotate Left"));
    m_rotateRight->setToolTip(TranslateString("Rotate Right"));
    m_zoom->setToolTip(TranslateString("Zoom In/Out"));
    m_scroll->setToolTip(TranslateString("Scroll"));
    m_open->setText(TranslateString("Open"));
    m_cancel->setText(TranslateString("Cancel"));
    m_filterLabel->setText(TranslateString("Filter:"));
    m_sortLabel->setText(TranslateString("Sort:"));
    // Clearing the box resets its index, so the index is saved first. An empty box reports -1,
    // which becomes 0.
    const int sortIndex = std::max(0, m_sort->currentIndex());
    m_sort->clear();
    for (const QString& name : cullSortOrderNames())
        m_sort->addItem(TranslateString(name));
    m_sort->setCurrentIndex(sortIndex);
}

void TFormCullAndOpenDialog::showEvent(QShowEvent* event) {
    // translate must run first: it fills the sort box, so readSettings in firstActivation can set
    // the saved sort index on it.
    translate();
    m_tag = 0;
    if (m_openFiles)
        m_strip->setOpenFiles(m_openFiles());
    if (!m_activated) {
        m_activated = true;
        firstActivation();
    } else {
        reloadFolder();
    }
    QDialog::showEvent(event);
    // Runs after the base show so the strip panel has its laid-out height.
    resizeThumbnails();
    refreshState();
}

void TFormCullAndOpenDialog::firstActivation() {
    // Settings are read before openFolder so the saved sort order applies to the first listing.
    readSettings();
    fillFilter(m_filter, m_filterMasks);
    m_filter->setCurrentIndex(0);
    QString start = m_startFolder;
    // Falls back from the start folder to the Pictures folder, then to home, whenever the previous
    // choice is empty or missing.
    if (start.isEmpty() || !QDir(start).exists())
        start = picturesFolder();
    if (!QDir(start).exists())
        start = QDir::homePath();
    openFolder(start);
    m_strip->setFocus();
}

void TFormCullAndOpenDialog::openFolder(const QString& folder) {
    // The cleaned path is what the tree's index lookup and currentFolder() use. If the model has
    // no index for it, the tree is left alone and the strip still loads.
    m_folder = QDir::cleanPath(folder);
    m_edPath->setText(QDir::toNativeSeparators(m_folder));
    const QModelIndex index = m_folderModel->index(m_folder);
    if (index.isValid()) {
        m_folderTree->setCurrentIndex(index);
        m_folderTree->scrollTo(index);
        m_folderTree->expand(index);
    }
    reloadFolder();
}

void TFormCullAndOpenDialog::reloadFolder() {
    // openFolder is public and can run before the first show, when no masks exist yet.
    if (m_filterMasks.isEmpty())
        fillFilter(m_filter, m_filterMasks);
    // Keeps the index within the masks: a box with no current item (-1) uses the first mask.
    const int filter = std::clamp(m_filter->currentIndex(), 0, int(m_filterMasks.size()) - 1);
    std::vector<CullItem> items = listCullFolder(m_folder, m_filterMasks.value(filter));
    sortCullItems(items, CullSortOrder(std::max(0, m_sort->currentIndex())));
    m_strip->setItems(std::move(items));
    // Clears the old folder's image, so a photo from the previous listing does not stay on screen.
    m_preview->clear();
    if (m_strip->count() > 0)
        m_strip->setSelectedIndex(0);
    refreshState();
}

void TFormCullAndOpenDialog::refreshState() {
    // Every tool button shares one enabled flag. setChecked does not emit clicked, so updating the
    // mark buttons here does not mark anything again.
    const CullDialogState s = cullDialogState(m_strip->marks(), m_strip->selectedIndex());
    for (QToolButton* b :
         {m_btPrevious, m_btNext, m_rotateLeft, m_rotateRight, m_zoom, m_scroll, m_mark, m_markAll})
        b->setEnabled(s.itemsEnabled);
    m_label1->setText(s.label);
    m_open->setEnabled(s.openEnabled);
    m_markAll->setChecked(s.markAllDown);
    m_mark->setChecked(s.markDown);
}

void TFormCullAndOpenDialog::showSelected() {
    const QString path = m_strip->fileName(m_strip->selectedIndex());
    // A repeated notice for the file already shown starts no new decode. An empty path clears the
    // preview.
    if (path.isEmpty() || path == m_previewPath) {
        if (path.isEmpty())
            m_preview->clear();
        m_previewPath = path;
        return;
    }
    m_previewPath = path;
    const QSize size = m_preview->size();
    // setFuture replaces any decode still running, so only the latest one reports to the watcher.
    // The path check in the finished handler covers selection changes made while it runs.
    m_previewWatcher.setFuture(QtConcurrent::run([path, size] { return loadPreview(path, size); }));
}

void TFormCullAndOpenDialog::waitForPreview() {
    m_previewWatcher.waitForFinished();
    // Lets the queued finished signal arrive, so the image is on the preview before this returns.
    QCoreApplication::processEvents();
}

void TFormCullAndOpenDialog::step(int direction) {
    if (m_strip->count() == 0)
        return;
    // cullNeighbour stops at the ends: with 5 items, selected 4 and step +1 stays at 4, and
    // selected 0 and step -1 stays at 0.
    m_strip->setSelectedIndex(cullNeighbour(m_strip->selectedIndex(), m_strip->count(), direction));
    m_strip->viewport()->update();
    refreshState();
}

void TFormCullAndOpenDialog::markSelected(bool marked) {
    // Clicking the checkable button already toggled it, so refreshState here sets it back to match
    // the real marks.
    if (m_strip->count() == 0 || m_strip->selectedIndex() < 0) {
        refreshState();
        return;
    }
    QList<int> rows = m_strip->selectedRows();
    // With no selected rows, only the current item is marked.
    if (rows.isEmpty())
        rows.append(m_strip->selectedIndex());
    for (int row : rows)
        m_strip->setMarked(row, marked);
    refreshState();
}

void TFormCullAndOpenDialog::markAll(bool marked) {
    // Same guard as markSelected: with nothing to mark, refreshState undoes the toggle the click
    // made.
    if (m_strip->count() == 0 || m_strip->selectedIndex() < 0) {
        refreshState();
        return;
    }
    m_strip->setAllMarked(marked);
    refreshState();
}

void TFormCullAndOpenDialog::sortChanged(int index) {
    // Re-sorts the strip's own items without listing the folder again. A box with no current item
    // (-1) means None.
    m_strip->sortItems(CullSortOrder(std::max(0, index)));
    // Step once to the left, as after any re-sorting: the current photo stays in view.
    m_strip->scrollTo(m_strip->currentIndex());
    refreshState();
}

void TFormCullAndOpenDialog::filterChanged(int) {
    // The mask is applied while listing, so a new filter needs a full reload, which also applies
    // the current sort order again.
    reloadFolder();
}

bool TFormCullAndOpenDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_strip && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ignoring auto-repeat means a held Space toggles only once. Space is consumed even when
        // the strip is empty, so the strip never handles it.
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) {
            if (m_strip->count() > 0 && m_strip->selectedIndex() >= 0) {
                m_mark->setChecked(!m_mark->isChecked());
                markSelected(m_mark->isChecked());
            }
            return true;
        }
    }
    // Keys and clicks handled by the strip may change its selection, so the buttons are refreshed
    // after them.
    if (watched == m_strip &&
        (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease))
        refreshState();
    if (watched == m_panel1 && event->type() == QEvent::Resize)
        resizeThumbnails();
    return QDialog::eventFilter(watched, event);
}

void TFormCullAndOpenDialog::resizeThumbnails() {
    // Thumbnail size follows the height of the strip panel.
    m_strip->setStripHeight(m_panel1->height());
}

void TFormCullAndOpenDialog::readSettings() {
    auto settings = openSettingsForReading();
    if (!settings)
        return;
    settings->beginGroup(kSettingsGroup);
    auto value = [&](const char* name) { return readSettingInteger(*settings, name); };
    const auto x = value("OpenDialog_X");
    const auto y = value("OpenDialog_Y");
    const auto w = value("OpenDialog_Width");
    const auto h = value("OpenDialog_Height");
    // The position is applied only when both coordinates are stored. The size is applied only when
    // both sides exceed 200.
    if (x && y)
        move(*x, *y);
    if (w && h && *w > 200 && *h > 200)
        resize(*w, *h);
    if (const auto leftWidth = value("OpenDialog_LeftWidth"); leftWidth && *leftWidth > 0) {
        QList<int> sizes = m_split->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // The right pane gets the rest of the current total, at least 100. With sizes 260 and 840
        // and a saved width of 300, the split becomes 300 and 800.
        m_split->setSizes({*leftWidth, std::max(100, total - *leftWidth)});
    }
    if (const auto grid = value("OpenDialog_GridHeight"); grid && *grid > 0) {
        QList<int> sizes = m_rightSplit->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // The strip gets the saved height and the preview gets the rest, at least 100. With 500
        // and 170 and a saved height of 200, the split becomes 470 and 200.
        m_rightSplit->setSizes({std::max(100, total - *grid), *grid});
    }
    // Only indexes 0 to 5, the six sort orders, are accepted.
    if (const auto sorting = value("OpenDialog_Sorting"); sorting && *sorting >= 0 && *sorting <= 5)
        m_sort->setCurrentIndex(*sorting);
    if (const auto maximized = value("OpenDialog_Maximized"); maximized && *maximized == 1)
        setWindowState(windowState() | Qt::WindowMaximized);
    settings->endGroup();
}

void TFormCullAndOpenDialog::writeSettings() {
    auto settings = openSettingsForWriting();
    if (!settings)
        return;
    settings->beginGroup(kSettingsGroup);
    const bool maximized = isMaximized();
    // When maximized, the normal geometry is stored, so the next show restores the un-maximized
    // size and position.
    const QRect normal = maximized ? normalGeometry() : geometry();
    settings->setValue("OpenDialog_X", normal.x());
    settings->setValue("OpenDialog_Y", normal.y());
    settings->setValue("OpenDialog_Width", normal.width());
    settings->setValue("OpenDialog_Height", normal.height());
    settings->setValue("OpenDialog_Maximized", maximized ? 1 : 0);
    settings->setValue("OpenDialog_LeftWidth", m_panelLeft->width());
    // The strip panel's height is what readSettings gives back to the lower part of the right
    // splitter.
    settings->setValue("OpenDialog_GridHeight", m_panel1->height());
    settings->setValue("OpenDialog_Sorting", std::max(0, m_sort->currentIndex()));
    settings->endGroup();
}

void TFormCullAndOpenDialog::done(int result) {
    // Thumbnails still queued are not made; the one or two being made finish on their own.
    m_strip->cache().cancelPending();
    writeSettings();
    QDialog::done(result);
}

} // namespace kestrova
