/*
 * Runs the editor window's three export commands and offers the Save As layout of the shared
 * folder-and-format dialog. Each command first goes through runDialog. runDialog prepares the
 * window's single dialog and fills in its format parameters; on OK it stores the chosen folder,
 * and the extension when exporting, in the tool state. The command then walks the variant views of
 * one page or of every page and asks about existing files. Each write is handed to
 * runWhileResponsive with a copy of the document, inside a beginProgress, one stepProgress per
 * item, endProgress bracket. Warnings are collected on the object until endProgress. The
 * yes-to-all and no-to-all answers are reset by the two commands that work over all pages.
 */
#include "project/export/export_commands.h"

#include "services/translation/translator.h"
#include "services/editor_window.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/io/kstv/project_file.h"
#include "engine/io/kstv/project_stream.h"
#include "platform/known_folders.h"
#include "engine/io/export/export_naming.h"
#include "engine/io/export/export_variant.h"
#include "project/export/export_runner.h"
#include "project/export/form_folder_and_format_selection.h"
#include "project/export/variant_format_params.h"
#include "project/project_commands.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>

namespace kestrova {

namespace {

// Only the file name, not the full path, replaces the %s; for example "/out/a.png" is shown as
// "a.png".
QString rewriteQuestion(const QString& target) {
    return TranslateString("File \"%s\" already exists. Rewrite?").replace("%s", QFileInfo(target).fileName());
}

// Paint and timer events get through, but mouse and keyboard events stay queued, so the progress
// bar redraws without the user starting something else in the middle of a run.
void letEventsRun() {
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The views of a page, watched: a view that goes away during a long run is skipped.
QList<QPointer<VariantView>> guarded(const QList<VariantView*>& views) {
    // Each QPointer becomes null if its view is deleted, and the loops test it before using the
    // view.
    QList<QPointer<VariantView>> out;
    for (VariantView* v : views)
        out.append(v);
    return out;
}

} // namespace

// Because the parameters live in a file, those chosen in one export become the starting point of
// the next, even after the application restarts. runDialog creates the folder before it saves.
QString formatParamsFilePath() {
    return QDir(applicationDataFolder()).filePath(QString::fromLatin1(kFormatParamsFileName));
}

QSize currentLayerImageSize(const VariantView& view) {
    const LayerStack& layers = view.document().layers();
    const int current = layers.currentIndex();
    if (current >= 0) {
        const Layer& layer = layers.at(current);
        if (layer.kind() == LayerKind::Image) {
            // The cast depends on layers of kind LayerKind::Image being RasterLayer objects.
            const Bitmap& b = static_cast<const RasterLayer&>(layer).bitmap();
            if (!b.isNull())
                return b.size();
        }
        const LayerProperties& p = layer.properties();
        if (p.width >= 1 && p.height >= 1)
            return {int(std::lround(p.width)), int(std::lround(p.height))};
    }
    return view.document().canvasSize();
}

// Looks the dialog up by object name among the window's direct children. The dialog's constructor
// sets that name and the dialog is parented to the window, so later calls find the dialog made by
// the first call.
TFormFolderAndFormatSelection& formFolderAndFormatSelection(EditorWindow& window) {
    auto* form = window.findChild<TFormFolderAndFormatSelection*>("FormFolderAndFormatSelection",
                                                                   Qt::FindDirectChildrenOnly);
    if (!form)
        form = new TFormFolderAndFormatSelection(&window);
    return *form;
}

// Unlike runDialog, this updates neither the recent folder nor the settings; the caller gets only
// the path. It returns false when no variant view is active.
bool showSaveAsDialog(EditorWindow& window, QString& chosenPath) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return false;
    TFormFolderAndFormatSelection& form = formFolderAndFormatSelection(window);
    form.prepare(FolderFormatLayout::SaveAs, window.toolState().fSaveFile_RecentFolder,
                 baseNameOfPath(view->TheFileName()), currentLayerImageSize(*view));
    if (form.showModal() != 1)
        return false;
    // The typed name passes through withoutExtension, and .kstv is then appended in the chosen
    // folder.
    chosenPath = QDir(form.folder()).filePath(withoutExtension(form.fileName()) + QStringLiteral(".kstv"));
    return true;
}

// Parenting to the window ties this object's lifetime to the window. That is why
// installExportCommands can drop the pointer it creates, and why the lambdas can capture this.
ExportCommands::ExportCommands(EditorWindow& window) : QObject(&window), m_window(window) {
    setObjectName("ExportCommands");
    window.connectAction("ActionExportAs", [this] { ActionExportAsExecute(); });
    window.connectAction("ActionExportAllToFolder", [this] { ActionExportAllToFolderExecute(); });
    window.connectAction("ActionSaveAllToFolder", [this] { ActionSaveAllToFolderExecute(); });
}

// The layout arrives as an int and is cast back. The function returns false without showing
// anything when no variant view is active.
bool ExportCommands::runDialog(int layoutValue) {
    const auto layout = static_cast<FolderFormatLayout>(layoutValue);
    VariantView* view = m_window.ActiveImageEnView();
    if (!view)
        return false;
    TFormFolderAndFormatSelection& form = formFolderAndFormatSelection(m_window);
    ToolState& state = m_window.toolState();
    form.prepare(layout, state.fSaveFile_RecentFolder, baseNameOfPath(view->TheFileName()),
                 currentLayerImageSize(*view));
    // Only the two export layouts touch format parameters; the Save As and Save All layouts leave
    // them as they are.
    const bool exporting = layout == FolderFormatLayout::ExportAs || layout == FolderFormatLayout::ExportAllToFolder;
    if (exporting) {
        // The dialog works on the active variant's parameters, unless the saved ones are there.
        form.formatParams() = variantFormatParams(*view);
        if (QFileInfo::exists(formatParamsFilePath()))
            form.formatParams() = FormatParams::loadFromFile(formatParamsFilePath());
    }
    if (form.showModal() != 1)
        return false;
    // The folder is remembered for every layout, but the extension and the parameters only when
    // exporting. Settings are written at this point, before any file is exported.
    state.fSaveFile_RecentFolder = form.folder();
    if (exporting) {
        state.fSaveFile_RecentExtension = form.selectedExtension();
        // mkpath creates the data folder on first use, so saveToFile has a place to write.
        QDir().mkpath(applicationDataFolder());
        form.formatParams().saveToFile(formatParamsFilePath());
    }
    m_window.SaveSettingsInRegistry();
    return true;
}

// The button is looked up by object name on each call. The result is null when the window has no
// such button, and every caller checks for that.
QPushButton* ExportCommands::abortButton() const {
    return m_window.findChild<QPushButton*>("btnAbort");
}

// The maximum is at least 1, so an empty run still gives a valid range. Clearing NeedAbort here
// keeps a press from an earlier run from stopping this one.
void ExportCommands::beginProgress(int total) {
    if (auto* bar = m_window.findChild<QProgressBar*>("ProgressBar1")) {
        bar->setMaximum(std::max(1, total));
        bar->setValue(0);
    }
    m_window.NeedAbort = false;
    m_warnings.clear();
    if (QPushButton* abort = abortButton())
        abort->show();
    letEventsRun();
}

// The value is capped at the maximum, so extra steps leave the bar full. Save All counts pages,
// for instance, and steps once per page. repaint draws at once, without waiting for the event
// pass. The result is false once the window's NeedAbort flag is set, and the loops treat that as a
// stop.
bool ExportCommands::stepProgress() {
    if (auto* bar = m_window.findChild<QProgressBar*>("ProgressBar1")) {
        bar->setValue(std::min(bar->maximum(), bar->value() + 1));
        bar->repaint();
    }
    if (QPushButton* abort = abortButton())
        abort->repaint();
    letEventsRun();
    return !m_window.NeedAbort;
}

// NeedAbort is cleared again so that a late press does not carry into the next command. The
// collected warnings are shown in one box, joined by CR LF.
void ExportCommands::endProgress() {
    if (auto* bar = m_window.findChild<QProgressBar*>("ProgressBar1"))
        bar->setValue(0);
    if (QPushButton* abort = abortButton())
        abort->hide();
    m_window.NeedAbort = false;
    // Files written with notes (metadata that could not go in, ...) are told once, together.
    if (!m_warnings.isEmpty())
        TranslatedMessageDlg(m_warnings.join("\r\n"), MsgDlgType::Warning, mbOK, 0, &m_window);
    m_warnings.clear();
}

// Copies the dialog's parameters and sets both resolutions from the variant's dpiX. The result is
// stored on the variant before the write.
bool ExportCommands::writeOne(const QString& target, VariantView& view, const ExportResize& resize) {
    // The variant takes the dialog's parameters at its own resolution and keeps them.
    FormatParams params = formFolderAndFormatSelection(m_window).formatParams();
    params.dpiX = params.dpiY = view.document().settings().dpiX;
    setVariantFormatParams(view, params);
    // The worker writes a copy (pixels shared), so the variant is never touched off this thread.
    const std::shared_ptr<const Document> copy = view.document().duplicate();
    ExportStatus written;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // copy, resize and params are captured by value; written and target by reference. The
    // references stay valid because runWhileResponsive returns only after the worker thread has
    // finished.
    runWhileResponsive(m_window, abortButton(),
                       [&written, &target, copy, resize, params] { written = exportVariant(target, *copy, resize, params); });
    QApplication::restoreOverrideCursor();
    // A successful write queues its warnings for endProgress. A failure is shown at once, and the
    // false result makes the caller leave its loop.
    if (written.ok()) {
        m_warnings << written.warnings;
        return true;
    }
    TranslatedMessageDlg(exportProblemMessage(written, target, [](const QString& text) { return TranslateString(text); }),
                         MsgDlgType::Error, mbOK, 0, &m_window);
    return false;
}

// A missing file needs no question. Yes to all is checked before no to all. Once either is set,
// later files are decided without asking until a command resets the flags.
bool ExportCommands::confirmOverwrite(const QString& target) {
    if (!QFileInfo::exists(target) || m_yesToAll)
        return true;
    if (m_noToAll)
        return false;
    const int answer = TranslatedMessageDlg(rewriteQuestion(target), MsgDlgType::Confirmation,
                                            mbYes | mbNo | mbNoToAll | mbYesToAll, 0, &m_window);
    switch (answer) {
    case mrNo:
        return false;
    case mrNoToAll:
        m_noToAll = true;
        return false;
    case mrYesToAll:
        m_yesToAll = true;
        return true;
    default: // Yes, or the box closed
        return true;
    }
}

// Exports only the variants of the current page. Tag is 0 while the dialog is open or was
// cancelled, and 1 after it was confirmed. Existing files get their own Yes/No question here, so
// the to-all answers of confirmOverwrite do not apply.
void ExportCommands::ActionExportAsExecute() {
    Tag = 0;
    if (!runDialog(int(FolderFormatLayout::ExportAs)))
        return;
    Tag = 1;
    TFormFolderAndFormatSelection& form = formFolderAndFormatSelection(m_window);
    const QString folder = form.folder();
    const QString name = withoutExtension(form.fileName());
    const QString ext = form.selectedExtension();
    const ExportResize resize = form.exportResize();
    // The views are watched because events processed during the run can delete one.
    const QList<QPointer<VariantView>> views = guarded(m_window.variantViews(m_window.pgcEditor()->currentIndex()));
    beginProgress(int(views.size()));
    for (int i = 0; i < views.size(); ++i) {
        VariantView* view = views[i];
        // A skipped or vanished view still takes a progress step, so the bar reaches its total.
        if (view && variantIsExported(i, form.defaultVariants(), form.otherVariants())) {
            const QString target = variantTargetPath(folder, name, ext, i, view->VersionName());
            // The question is asked only when the file exists. A No skips this variant but the
            // loop goes on.
            const bool write = !QFileInfo::exists(target) ||
                               TranslatedMessageDlg(rewriteQuestion(target), MsgDlgType::Confirmation, mbYes | mbNo,
                                                    0, &m_window) == mrYes;
            // A failed write ends the whole export; writeOne has already told the user.
            if (write && view && !writeOne(target, *view, resize))
                break;
        }
        if (!stepProgress())
            break;
    }
    endProgress();
}

// Exports the chosen variants of every page into one folder, each named after its own project
// file. Tag is left as it is.
void ExportCommands::ActionExportAllToFolderExecute() {
    if (!runDialog(int(FolderFormatLayout::ExportAllToFolder)))
        return;
    m_yesToAll = false;
    m_noToAll = false;
    TFormFolderAndFormatSelection& form = formFolderAndFormatSelection(m_window);
    const QString folder = form.folder();
    const QString ext = form.selectedExtension();
    const ExportResize resize = form.exportResize();
    QTabWidget* pages = m_window.pgcEditor();
    // The total counts every variant on every page, so one bar spans the whole run; for example,
    // pages with 3 and 2 variants give 5 steps.
    int total = 0;
    for (int p = 0; p < pages->count(); ++p)
        total += int(m_window.variantViews(p).size());
    beginProgress(total);
    bool stop = false;
    for (int p = 0; p < pages->count() && !stop; ++p) {
        const QList<QPointer<VariantView>> views = guarded(m_window.variantViews(p));
        // The first view's version name is passed to projectBaseName as the fallback for every
        // variant of the page. It is empty when the page has no views or the first one is gone.
        const QString fallbackName = views.isEmpty() || !views.first() ? QString() : views.first()->VersionName();
        for (int i = 0; i < views.size() && !stop; ++i) {
            VariantView* view = views[i];
            if (view && variantIsExported(i, form.defaultVariants(), form.otherVariants())) {
                // Every variant is named after its own file, so the variants of one project share it.
                QString target = variantTargetPath(folder, projectBaseName(view->TheFileName(), fallbackName), ext, i,
                                                   view->VersionName());
                // When keep both files is on, the path from keepBothPath is the one that
                // confirmOverwrite checks and the write uses.
                if (form.keepBothFiles())
                    target = keepBothPath(target, ext);
                if (confirmOverwrite(target) && view && !writeOne(target, *view, resize))
                    stop = true;
            }
            if (!stepProgress())
                stop = true;
        }
    }
    endProgress();
}

// Writes the variants of each page together into one .kstv project file in the chosen folder. It
// then marks those variants as saved under that path.
void ExportCommands::ActionSaveAllToFolderExecute() {
    Tag = 0;
    if (!runDialog(int(FolderFormatLayout::SaveAllToFolder)))
        return;
    m_yesToAll = false;
    m_noToAll = false;
    TFormFolderAndFormatSelection& form = formFolderAndFormatSelection(m_window);
    const QString folder = form.folder();
    const QString ext = QStringLiteral(".kstv");
    QTabWidget* pages = m_window.pgcEditor();
    auto* projects = m_window.findChild<ProjectCommands*>("ProjectCommands");
    // Progress here counts pages, not variants.
    beginProgress(pages->count());
    for (int p = 0; p < pages->count(); ++p) {
        const QList<VariantView*> views = m_window.variantViews(p);
        // An empty page still takes a progress step and can end the run on abort.
        if (views.isEmpty()) {
            if (!stepProgress())
                break;
            continue;
        }
        // The name comes from the first view's file name, with its version name as the fallback.
        QString target = QDir(folder).filePath(
            projectBaseName(views.first()->TheFileName(), views.first()->VersionName()) + ext);
        if (form.keepBothFiles())
            target = keepBothPath(target, ext);
        if (confirmOverwrite(target)) {
            // The worker writes copies (pixels shared) of the variants.
            std::vector<std::shared_ptr<const Document>> copies;
            for (VariantView* v : views)
                copies.push_back(v->document().duplicate());
            QString error;
            bool written = false;
            QApplication::setOverrideCursor(Qt::BusyCursor);
            // Capturing by reference is valid because runWhileResponsive waits for the thread. The
            // project stream offset is reset to 0 right before each project write.
            runWhileResponsive(m_window, abortButton(), [&] {
                std::vector<const Document*> documents;
                for (const auto& c : copies)
                    documents.push_back(c.get());
                setProjectStreamOffset(0);
                written = ProjectFile::write(target, documents, &error);
            });
            QApplication::restoreOverrideCursor();
            // A failed write shows the error and stops the command; pages written before stay
            // written.
            if (!written) {
                TranslatedMessageDlg(error, MsgDlgType::Error, mbOK, 0, &m_window);
                break;
            }
            // Only after a successful write are the variants marked unmodified and given the new
            // path as their file name.
            for (VariantView* v : views) {
                v->document().setModified(false);
                v->setTheFileName(target);
            }
        }
        // The caption and recent items are refreshed even when the user declined to overwrite. The
        // recent entry uses the active view's file name, which may belong to a page other than p.
        m_window.UpdatePageCaptionAndHint(p);
        if (projects)
            if (VariantView* active = m_window.ActiveImageEnView())
                projects->UpdateRecenttems(active->TheFileName());
        if (!stepProgress())
            break;
    }
    endProgress();
    m_window.UpdateStatusCaption(false);
    m_window.UpdateButtonStatus();
}

// The window owns the object through its parent link, so the pointer is not kept.
void installExportCommands(EditorWindow& window) {
    new ExportCommands(window);
}

} // namespace kestrova
