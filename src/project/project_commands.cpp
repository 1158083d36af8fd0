/*
 * Connects the project commands of the editor window to a ProjectCommands object that the window
 * owns: Save, Save As, Open and Place, Duplicate, Printer Preview and the Open Recent menu. Saving
 * writes every variant view of the current page into one .kstv project, then clears their modified
 * flags and points them at the path. Open and Place reads all chosen files first, then appends
 * their layers to the active document under one undo step. The recent list comes from recent.txt
 * in the application data folder and the menu is rebuilt from it after opens, retranslation, Save
 * As and clearing.
 */
#include "project/project_commands.h"

#include "services/translation/translator.h"
#include "services/editor_window.h"
#include "engine/document/commands/layer_stack_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/io/codec_registry.h"
#include "engine/io/display_load.h"
#include "engine/io/kstv/project_file.h"
#include "engine/io/kstv/project_stream.h"
#include "engine/pixels/convert.h"
#include "platform/known_folders.h"
#include "project/document_loader.h"
#include "project/export/export_commands.h"
#include "project/print_preview.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTabWidget>

namespace kestrova {

namespace {

// File dialog filter over every readable format, projects first.
QString openFilter() {
    return TranslateString("All supported files") + " (" + readableFilePatterns(true).join(' ') + ")";
}

} // namespace

// The window is the QObject parent, so this object lives as long as the window. The recent list is
// loaded before the first build of the menu.
ProjectCommands::ProjectCommands(EditorWindow& window) : QObject(&window), m_window(window) {
    setObjectName("ProjectCommands");
    window.connectAction("ActionSave", [this] { ActionSaveExecute(); });
    window.connectAction("ActionSaveAs", [this] { ActionSaveAsExecute(); });
    window.connectAction("ActionOpenAndPlace", [this] { ActionOpenAndPlaceExecute(); });
    window.connectAction("ActionImageDuplicate", [this] { ActionImageDuplicateExecute(); });
    window.connectAction("ActionPrinterPreview", [this] { ActionPrinterPreviewExecute(m_window); });
    // The window's own save-page requests go through ActionSaveExecute, so they also fall back to
    // Save As for files that are not projects.
    window.setSaveActivePage([this] { return ActionSaveExecute(); });
    connect(&window, &EditorWindow::fileOpened, this, &ProjectCommands::UpdateRecenttems);
    connect(&window, &EditorWindow::interfaceTranslated, this, [this] { UpdateRecenttems(QString()); });
    m_recent.load(recentFilesPath());
    UpdateRecenttems(QString());
}

QString ProjectCommands::recentFilesPath() {
    return QDir(applicationDataFolder()).filePath("recent.txt");
}

// Collects the documents of every variant view on the current editor tab into one project file. On
// a write error the message is shown and no view is marked as saved.
bool ProjectCommands::saveActivePageTo(const QString& path) {
    const QList<VariantView*> views = m_window.variantViews(m_window.pgcEditor()->currentIndex());
    std::vector<const Document*> documents;
    for (VariantView* v : views)
        documents.push_back(&v->document());
    QString error;
    if (!ProjectFile::write(path, documents, &error)) {
        TranslatedMessageDlg(error, MsgDlgType::Error, mbOK, 0, &m_window);
        return false;
    }
    for (VariantView* v : views) {
        v->document().setModified(false);
        v->setTheFileName(path);
    }
    m_window.UpdatePageCaptionAndHint(-1);
    m_window.UpdateStatusCaption(false);
    return true;
}

bool ProjectCommands::ActionSaveExecute() {
    VariantView* view = m_window.ActiveImageEnView();
    if (!view)
        return false;
    // Only a file that already is a project (exactly ".kstv") is saved in place; anything else,
    // the photo it came from included, goes through Save As so the source is never overwritten.
    if (QFileInfo(view->TheFileName()).suffix() == "kstv")
        return saveActivePageTo(view->TheFileName());
    return ActionSaveAsExecute();
}

// The chosen extension is replaced with .kstv by completeBaseName: "photo.final.png" becomes
// "photo.final.kstv". The folder is remembered even if the overwrite question is then answered No,
// which returns false.
bool ProjectCommands::ActionSaveAsExecute() {
    VariantView* view = m_window.ActiveImageEnView();
    if (!view)
        return false;
    QString chosen;
    if (!showSaveAsDialog(m_window, chosen))
        return false;
    const QFileInfo info(chosen);
    m_window.toolState().fSaveFile_RecentFolder = info.absolutePath();
    m_window.SaveSettingsInRegistry();
    const QString target = QDir(info.absolutePath()).filePath(info.completeBaseName() + ".kstv");
    bool written = false;
    if (QFileInfo::exists(target)) {
        const QString question =
            TranslateString("File \"%s\" already exists. Rewrite?").replace("%s", QFileInfo(target).fileName());
        if (TranslatedMessageDlg(question, MsgDlgType::Confirmation, mbYes | mbNo, 0, &m_window) == mrYes)
            written = saveActivePageTo(target);
    } else {
        written = saveActivePageTo(target);
    }
    m_window.UpdatePageCaptionAndHint(-1);
    // The active view holds the new path only if the write succeeded; otherwise its old name goes
    // to the recent list.
    if (VariantView* active = m_window.ActiveImageEnView())
        UpdateRecenttems(active->TheFileName());
    return written;
}

void ProjectCommands::ActionOpenAndPlaceExecute() {
    if (!m_window.ActiveImageEnView())
        return;
    const QStringList files = QFileDialog::getOpenFileNames(&m_window, TranslateString("Open and Place"),
                                                            m_window.toolState().fOpenFile_RecentFolder, openFilter());
    if (!files.isEmpty())
        placeFiles(files);
}

void ProjectCommands::placeFiles(const QStringList& paths) {
    VariantView* view = m_window.ActiveImageEnView();
    if (!view)
        return;
    Document& doc = view->document();
    // Files are read before anything changes; a file that cannot be read is reported and adds
    // nothing, and when none could be read no undo step is recorded.
    struct Placed {
        QString path;
        std::unique_ptr<Document> project; // the first record of a project file
        Bitmap bitmap;
    };
    std::vector<Placed> placed;
    for (const QString& path : paths) {
        if (isProjectFileName(path)) {
            // The stream offset is reset to 0 both before and after the record is read, so this
            // read starts at 0 and none is left behind for later reads.
            setProjectStreamOffset(0);
            auto project = std::make_unique<Document>();
            QString error;
            const bool read = readVariantRecord(path, *project, false, &error);
            setProjectStreamOffset(0);
            if (read)
                placed.push_back({path, std::move(project), {}});
            else
                ShowUnableToOpenFile(error.isEmpty() ? path : error, &m_window);
            continue;
        }
        IoResult<DecodedImage> loaded = loadImage(path);
        if (loaded)
            placed.push_back({path, nullptr, std::move(loaded->bitmap)});
        else
            ShowUnableToOpenFile(loaded.error(), &m_window);
    }
    if (placed.empty())
        return;
    // Pushed once for the whole batch, before any layer is appended, and only when at least one
    // file was read.
    doc.undoStore().push(std::make_unique<LayerStackCommand>(TranslateString("Import layer"), doc));
    // Without a background, Rgb24 is used.
    const PixelFormat working =
        doc.background() ? doc.background()->bitmap().format() : PixelFormat::Rgb24;
    for (Placed& p : placed) {
        if (p.project) {
            // Taking index 0 repeatedly moves the project's layers over in their original order
            // and leaves the read document empty.
            while (!p.project->layers().isEmpty())
                doc.layers().append(p.project->layers().take(0));
            continue;
        }
        auto layer = std::make_unique<RasterLayer>(std::move(p.bitmap));
        // The new layer takes the working pixel format (the background's).
        if (layer->bitmap().format() != working && working != PixelFormat::None)
            layer->setBitmap(convertPixelFormat(layer->bitmap(), working));
        // The layer is named after the file without its last extension, so "cat.photo.jpg" gives
        // "cat.photo".
        layer->properties().name = QFileInfo(p.path).completeBaseName();
        doc.layers().append(std::move(layer));
    }
    // The last layer appended becomes current.
    doc.layers().setCurrentIndex(doc.layers().count() - 1);
    doc.layers().deselectAll();
    doc.setModified(true);
    view->documentChanged();
    m_window.UpdatePageCaptionAndHint(-1);
    m_window.UpdateButtonStatus();
    emit m_window.variantsChanged();
}

void ProjectCommands::ActionImageDuplicateExecute() {
    VariantView* view = m_window.ActiveImageEnView();
    if (!view)
        return;
    const bool modified = view->document().isModified();
    std::vector<std::unique_ptr<Document>> copy;
    copy.push_back(view->document().duplicate());
    // A copy of a project must not save into the project it came from: it keeps the project's
    // name without the extension, so its first Save asks where to go.
    QString name = view->TheFileName();
    // "/a/trip.kstv" becomes "/a/trip", whose suffix is not "kstv", so ActionSaveExecute sends the
    // copy through Save As.
    if (isProjectFileName(name))
        name = QFileInfo(name).dir().filePath(QFileInfo(name).completeBaseName());
    copy.front()->settings().fileName = name;
    VariantView* made = m_window.addProjectPage(name, std::move(copy));
    // The copy starts with the source's modified state rather than as freshly saved.
    made->document().setModified(modified);
    m_window.UpdatePageCaptionAndHint(-1);
}

// An empty path only rebuilds the menu; the list file is written only when a real path was added.
void ProjectCommands::UpdateRecenttems(const QString& NewFilePath) {
    m_recent.add(NewFilePath);
    if (!NewFilePath.isEmpty())
        m_recent.save(recentFilesPath());
    QMenu* menu = m_window.menu("ActionOpenRecent");
    if (!menu)
        return;
    menu->clear();
    for (int i = 0; i < m_recent.paths().size(); ++i) {
        QAction* a = menu->addAction(m_recent.paths()[i]);
        a->setObjectName(QString("RecentItem_%1").arg(i));
        a->setProperty("category", "RecentFiles");
        a->setData(i);
        // The menu is rebuilt on every change, so the index captured here matches the list as it
        // stands when the item is clicked.
        connect(a, &QAction::triggered, this, [this, i] { RecentItemClick(i); });
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(TranslateString("Clear Recent Items"));
    clear->setObjectName("ClearRecentItems");
    // 10000 marks the Clear item apart from the recent items, whose data is their list index.
    clear->setData(10000);
    connect(clear, &QAction::triggered, this, &ProjectCommands::ClearRecentItemsClick);
    m_window.setActionConnected("ActionOpenRecent");
}

void ProjectCommands::RecentItemClick(int index) {
    // A stale index does nothing. A file that has disappeared is reported and stays in the list.
    if (index < 0 || index >= m_recent.paths().size())
        return;
    const QString path = m_recent.paths()[index];
    if (!QFileInfo::exists(path)) {
        TranslatedMessageDlg(TranslateString("The file \"%s\" no longer exists at the specified path.")
                                 .replace("%s", QFileInfo(path).fileName()),
                             MsgDlgType::Error, mbOK, 0, &m_window);
        return;
    }
    m_window.OpenFiles({path});
}

// The empty list is saved before the menu is rebuilt, because UpdateRecenttems does not save for
// an empty path.
void ProjectCommands::ClearRecentItemsClick() {
    m_recent.clear();
    m_recent.save(recentFilesPath());
    UpdateRecenttems(QString());
}

void installProjectCommands(EditorWindow& window) {
    // No pointer is kept: the window, as parent, owns the object and deletes it.
    new ProjectCommands(window);
}

} // namespace kestrova
