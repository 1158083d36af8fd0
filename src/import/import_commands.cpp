#include "import/import_commands.h"

#include "app/window/main_window.h"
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

// Every file the editor's pages were opened from.
QSet<QString> openFiles(const MainWindow& window) {
    QSet<QString> files;
    const int pages = window.pgcEditor() ? window.pgcEditor()->count() : 0;
    for (int i = 0; i < pages; ++i)
        for (VariantView* view : window.variantViews(i))
            if (!view->TheFileName().isEmpty())
                files.insert(QFileInfo(view->TheFileName()).absoluteFilePath());
    return files;
}

// Made once: its folder, sort order and layout stay between uses.
TFormCullAndOpenDialog* cullDialog(MainWindow& window) {
    if (auto* form = window.findChild<TFormCullAndOpenDialog*>())
        return form;
    auto* form = new TFormCullAndOpenDialog(&window);
    form->setOpenFilesProvider([&window] { return openFiles(window); });
    return form;
}

int frameCount(const QString& path) {
    const IoResult<ImageHeader> header = readImageHeader(path);
    return header ? std::max(1, header->pageCount) : 1;
}

void ActionOpenExecute(MainWindow& window) {
    TFormCullAndOpenDialog* form = cullDialog(window);
    form->strip()->setAllMarked(false);
    form->setStartFolder(window.toolState().fOpenFile_RecentFolder);
    form->exec();
    if (form->tag() != 1)
        return;
    beginRawImportBatch(window);
    window.NeedAbort = false;
    const ThumbnailStrip* strip = form->strip();
    // Copy the list first: opening pages runs the event loop.
    QStringList marked;
    for (int i = 0; i < strip->count(); ++i)
        if (strip->isMarked(i))
            marked.append(strip->fileName(i));
    for (const QString& path : marked) {
        const int frames = frameCount(path);
        for (int index = 0; index < frames; ++index) {
            window.CreateEditorTab(path, index);
            QApplication::processEvents();
            if (window.NeedAbort)
                break;
        }
        QApplication::processEvents();
        if (window.NeedAbort) {
            window.NeedAbort = false;
            break;
        }
    }
}

} // namespace

void installImportCommands(MainWindow& window) {
    cullDialog(window);
    installRawImport(window);
    window.connectAction("ActionOpen", [&window] { ActionOpenExecute(window); });
}

void beginRawImportBatch(MainWindow& window) {
    if (auto* box = window.findChild<QCheckBox*>("chApplyToAll"))
        box->setChecked(false);
}

} // namespace kestrova
