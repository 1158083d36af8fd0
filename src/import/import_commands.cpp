#include "import/import_commands.h"

#include "widgets/close_tab_sheet.h"
#include "services/editor_window.h"
#include "engine/io/codec_registry.h"
#include "import/form_cull_and_open_dialog.h"
#include "import/raw_import_commands.h"
#include "import/thumbnail_strip.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QTabWidget>

namespace kestrova {

namespace {

// Every file the editor's pages came from (a photo stays "open" after its page was saved as a
// project) and every file they were saved to.
QSet<QString> openFiles(const EditorWindow& window) {
    QSet<QString> files;
    const auto add = [&files](const QString& path) {
        if (!path.isEmpty())
            files.insert(QFileInfo(path).absoluteFilePath());
    };
    const int pages = window.pgcEditor() ? window.pgcEditor()->count() : 0;
    for (int i = 0; i < pages; ++i) {
        if (auto* page = qobject_cast<TCloseTabSheet*>(window.pgcEditor()->widget(i)))
            add(page->fOriginalFileName);
        for (VariantView* view : window.variantViews(i))
            add(view->TheFileName());
    }
    return files;
}

// Made once: its folder, sort order and layout stay between uses.
TFormCullAndOpenDialog* cullDialog(EditorWindow& window) {
    if (auto* form = window.findChild<TFormCullAndOpenDialog*>())
        return form;
    auto* form = new TFormCullAndOpenDialog(&window);
    form->setOpenFilesProvider([&window] { return openFiles(window); });
    return form;
}

void ActionOpenExecute(EditorWindow& window) {
    TFormCullAndOpenDialog* form = cullDialog(window);
    form->strip()->setAllMarked(false);
    form->setStartFolder(window.toolState().fOpenFile_RecentFolder);
    form->exec();
    if (form->tag() != 1)
        return;
    // Copy the list first: opening pages runs the event loop. Every page of every marked file
    // opens with btnAbort to stop the run.
    const ThumbnailStrip* strip = form->strip();
    QStringList marked;
    for (int i = 0; i < strip->count(); ++i)
        if (strip->isMarked(i))
            marked.append(strip->fileName(i));
    window.OpenFiles(marked);
}

} // namespace

void installImportCommands(EditorWindow& window) {
    cullDialog(window);
    installRawImport(window);
    window.connectAction("ActionOpen", [&window] { ActionOpenExecute(window); });
}

void beginRawImportBatch(EditorWindow& window) {
    if (auto* box = window.findChild<QCheckBox*>("chApplyToAll"))
        box->setChecked(false);
}

} // namespace kestrova
