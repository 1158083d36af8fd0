// CreateEditorTab: makes a project page and fills it with variant views, from a file (every
// variant of a project file) or as a blank image.
#include "widgets/close_tab_sheet.h"
#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "engine/io/codec_registry.h"
#include "engine/io/kstv/project_stream.h"
#include "project/document_loader.h"
#include "project/variant_view_config.h"
#include "widgets/variant_view.h"

#include <QFileInfo>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace kestrova {

namespace {

// Reads every variant of Name before any page exists, so a file that cannot be read changes
// nothing in the window. A project whose later record is damaged keeps the variants read before
// it; `error` then tells what stopped the reading.
std::vector<std::unique_ptr<Document>> loadAllVariants(const QString& Name, int ImageIndexInFile,
                                                       const RawSettings& raw, QString& error,
                                                       QStringList& warnings) {
    std::vector<std::unique_ptr<Document>> documents;
    setProjectStreamOffset(0);
    do {
        VariantLoad loaded = loadVariant(Name, ImageIndexInFile, raw);
        if (!loaded.ok) {
            error = loaded.error.isEmpty() ? TranslateString("the file holds no picture") : loaded.error;
            setProjectStreamOffset(0);
            break;
        }
        if (!loaded.warning.isEmpty() && !warnings.contains(loaded.warning))
            warnings << loaded.warning;
        if (loaded.document->settings().fileName.isEmpty() || !isProjectFileName(Name))
            loaded.document->settings().fileName = Name;
        documents.push_back(std::move(loaded.document));
    } while (projectStreamOffset() != 0);
    return documents;
}

} // namespace

VariantView* MainWindow::CreateEditorTab(const QString& Name, int ImageIndexInFile, bool NewImage, int NewImageWidth,
                                         int NewImageHeight, int NewImageBodyType,
                                         const QColor& NewImageCustomBodyColor, double NewImageDPI) {
    std::vector<std::unique_ptr<Document>> documents;
    QString error;
    QStringList warnings;
    if (!NewImage) {
        // A project that is open already comes forward: two pages saving into one file would
        // overwrite each other's work.
        if (isProjectFileName(Name)) {
            if (const int open = pageOfFile(Name); open >= 0) {
                m_pgcEditor->setCurrentIndex(open);
                return GetImageEnView(open);
            }
        }
        RawSettings raw;
        if (isRawFileName(Name) && m_rawImport && !m_rawImport(Name, raw))
            return nullptr; // the user cancelled the RAW import
        if (!QFileInfo::exists(Name))
            error = Name + ": " + TranslateString("file not found");
        else
            documents = loadAllVariants(Name, ImageIndexInFile, raw, error, warnings);
        if (documents.empty()) {
            ShowUnableToOpenFile(error, this);
            return nullptr;
        }
        emit fileOpened(Name);
        m_state.fOpenFile_RecentFolder = QFileInfo(Name).absolutePath();
    } else {
        auto doc = Document::createBlank(NewImageWidth, NewImageHeight, PixelFormat::Rgb24,
                                         static_cast<BlankBody>(std::clamp(NewImageBodyType, 0, 2)),
                                         NewImageCustomBodyColor, NewImageDPI);
        if (!doc)
            return nullptr;
        doc->settings().fileName = Name;
        documents.push_back(std::move(doc));
    }

    VariantView* last = addProjectPage(Name, std::move(documents));
    // Reported once the page stands: a project cut short keeps what was read, a damaged picture
    // shows what could be decoded.
    if (!error.isEmpty())
        ShowUnableToOpenFile(error, this);
    if (!warnings.isEmpty())
        TranslatedMessageDlg(warnings.join("\r\n"), MsgDlgType::Warning, mbOK, 0, this);
    return last;
}

VariantView* MainWindow::addProjectPage(const QString& Name, std::vector<std::unique_ptr<Document>> documents) {
    TCloseTabSheet* page = createProjectPage(Name);
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    VariantView* last = nullptr;
    for (std::unique_ptr<Document>& doc : documents) {
        const bool first = last == nullptr;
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
        view->setVisible(first);
        view->requestFit();
        last = view;
    }
    insertProjectPage(page);

    UpdatePageCaptionAndHint(-1);
    UpdateStartScreen();
    if (VariantView* shown = ActiveImageEnView())
        shown->setFocus();
    UpdateButtonStatus();
    UpdateStatusCaption(false);
    emit variantsChanged();
    return last;
}

int MainWindow::pageOfFile(const QString& path) const {
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < m_pgcEditor->count(); ++i) {
        const QList<VariantView*> views = variantViews(i);
        if (!views.isEmpty() && QFileInfo(views.first()->TheFileName()).canonicalFilePath() == wanted)
            return i;
    }
    return -1;
}

} // namespace kestrova
