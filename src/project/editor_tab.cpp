// CreateEditorTab: makes a project page and fills it with variant views, from a file (every
// variant of a project file) or as a blank image.
#include "app/tabs/close_tab_sheet.h"
#include "app/translation/translator.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "engine/io/codec_registry.h"
#include "engine/io/kstv/project_stream.h"
#include "project/document_loader.h"
#include "project/variant_view_config.h"
#include "widgets/variant_view.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

// Creates one project page and adds a VariantView for each loaded variant. Returns the last view
// created, or nullptr when the RAW import is cancelled before any page is made.
VariantView* MainWindow::CreateEditorTab(const QString& Name, int ImageIndexInFile, bool NewImage, int NewImageWidth,
                                         int NewImageHeight, int NewImageBodyType,
                                         const QColor& NewImageCustomBodyColor, double NewImageDPI) {
    RawSettings raw;
    if (!NewImage) {
        emit fileOpened(Name);
        m_state.fOpenFile_RecentFolder = QFileInfo(Name).absolutePath();
        // RAW files go through the m_rawImport callback, which fills raw; without a callback, the
        // default settings are used.
        if (isRawFileName(Name) && m_rawImport && !m_rawImport(Name, raw))
            return nullptr; // the user cancelled the RAW import
    }

    TCloseTabSheet* page = createProjectPage(Name);
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());

    setProjectStreamOffset(0);
    VariantView* last = nullptr;
    // The loop runs once for images and blank pages; for a project file it repeats while the
    // stream offset points at another record.
    do {
        const bool first = projectStreamOffset() == 0;
        std::unique_ptr<Document> doc;
        // A name that does not exist as a file also gets a blank image of the requested size.
        if (!NewImage && QFileInfo::exists(Name)) {
            VariantLoad loaded = loadVariant(Name, ImageIndexInFile, raw);
            doc = std::move(loaded.document);
            if (!loaded.ok)
                QMessageBox::warning(this, "Kestrova", TranslateString("Unable to open file:") + "\r\n" + Name);
            // A project record keeps its stored file name when it has one; other files take the
            // path that was opened.
            if (doc->settings().fileName.isEmpty() || !isProjectFileName(Name))
                doc->settings().fileName = Name;
        } else {
            // Body types outside 0..2 are clamped before the cast; for example, 5 becomes body 2.
            doc = Document::createBlank(NewImageWidth, NewImageHeight, PixelFormat::Rgb24,
                                        static_cast<BlankBody>(std::clamp(NewImageBodyType, 0, 2)),
                                        NewImageCustomBodyColor, NewImageDPI);
            if (!doc)
                doc = std::make_unique<Document>();
            doc->settings().fileName = Name;
        }
        // A freshly opened or created variant starts unmodified, with an empty undo history.
        doc->setModified(false);
        doc->undoStore().clear();
        if (!doc->layers().isEmpty())
            doc->layers().setCurrentIndex(0);
        if (doc->settings().versionName.isEmpty())
            doc->settings().versionName = TranslateString("Original");

        auto* view = new VariantView(std::move(doc), page);
        configureVariantView(*view, *this);
        connect(view, &VariantView::zoomChanged, this, [this] { UpdateStatusCaption(true); });
        layout->addWidget(view);
        // Only the first variant is visible; the others wait hidden on the same page.
        view->setVisible(first);
        view->requestFit();
        last = view;
    } while (projectStreamOffset() != 0);

    UpdatePageCaptionAndHint(-1);
    UpdateButtonStatus();
    UpdateStatusCaption(false);
    UpdateStartScreen();
    emit variantsChanged();
    return last;
}

} // namespace kestrova
