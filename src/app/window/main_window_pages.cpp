// Project pages: finding the variant views, making a page, and closing pages with the save
// question.
#include "widgets/close_tab_sheet.h"
#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "widgets/variant_view.h"

#include <QFileInfo>
#include <QVBoxLayout>
#include <QProgressBar>

namespace kestrova {

QList<VariantView*> MainWindow::variantViews(int Index) const {
    QList<VariantView*> views;
    // An index out of range gives an empty list, so callers loop over nothing and GetImageEnView
    // returns null.
    if (Index < 0 || Index >= m_pgcEditor->count())
        return views;
    // The page's layout holds the variants in their order (the default variant first).
    QWidget* page = m_pgcEditor->widget(Index);
    // Layout order is used when the page has a layout. Otherwise the page's child order is used.
    if (QLayout* layout = page->layout()) {
        for (int i = 0; i < layout->count(); ++i)
            if (auto* v = qobject_cast<VariantView*>(layout->itemAt(i)->widget()))
                views << v;
        return views;
    }
    for (QObject* child : page->children())
        if (auto* v = qobject_cast<VariantView*>(child))
            views << v;
    return views;
}

VariantView* MainWindow::GetImageEnView(int Index) const {
    // The result is the first view that is not hidden, in layout order, or null if every view is
    // hidden.
    for (VariantView* v : variantViews(Index))
        if (!v->isHidden())
            return v;
    return nullptr;
}

VariantView* MainWindow::ActiveImageEnView() const {
    // With no pages, currentIndex() is -1, so the result is null.
    return GetImageEnView(m_pgcEditor->currentIndex());
}

TCloseTabSheet* MainWindow::createProjectPage(const QString& path) {
    auto* page = new TCloseTabSheet(path);
    auto* layout = new QVBoxLayout(page); // the variants, in order; one is visible at a time
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The page's close query and close callbacks lead back to the window, so closing a page asks
    // about saving and then updates the window.
    page->fOnCloseQuery = [this](TCloseTabSheet* p, bool& canClose) { TabSheetCloseQuery(p, canClose); };
    page->fOnClose = [this] { pgcEditorChange(); };
    return page;
}

void MainWindow::insertProjectPage(TCloseTabSheet* page) {
    m_pgcEditor->show();
    // A new page goes right after the current one, or at 0 when there are no pages. With 3 pages
    // and page 1 current, it goes in at 2.
    const int at = m_pgcEditor->count() == 0 ? 0 : m_pgcEditor->currentIndex() + 1;
    m_pgcEditor->insertTab(at, page, QFileInfo(page->fOriginalFileName).completeBaseName());
    m_pgcEditor->setCurrentIndex(at);
}

void MainWindow::TabSheetCloseQuery(TCloseTabSheet* page, bool& canClose) {
    // A page may close unless a check below says otherwise. Once No to All has been chosen, no
    // page asks again.
    canClose = true;
    if (NoToAllClicked)
        return;
    const int index = m_pgcEditor->indexOf(page);
    QString modifiedFile;
    bool anyModified = false;
    // If several variants are modified, the question names the last one found.
    for (VariantView* v : variantViews(index))
        if (v->document().isModified()) {
            anyModified = true;
            modifiedFile = v->TheFileName();
        }
    if (!anyModified)
        return;
    // The page is made current and repainted so the user sees which page the question is about.
    m_pgcEditor->setCurrentIndex(index);
    m_pgcEditor->repaint();
    MsgDlgButtons buttons = mbYes | mbNo | mbCancel;
    // No to All is offered only while all tabs are being closed.
    if (ClosingAllTabs)
        buttons |= mbNoToAll;
    const QString question =
        TranslateString("Save changes to \"%s\"?").replace("%s", QFileInfo(modifiedFile).completeBaseName());
    switch (TranslatedMessageDlg(question, MsgDlgType::Confirmation, buttons, 0, this)) {
    // Yes closes the page only if a save callback exists and returns true.
    case mrYes: canClose = m_saveActivePage && m_saveActivePage(); break;
    case mrNoToAll: NoToAllClicked = true; break;
    case mrNo: break;
    // Cancel, or closing the dialog, keeps the page open.
    default: canClose = false; break;
    }
}

void MainWindow::ActionCloseExecute() {
    // When there is no current page, page() gives null and nothing is closed.
    if (TCloseTabSheet* page = m_pgcEditor->page(m_pgcEditor->currentIndex()))
        page->Close();
}

void MainWindow::ActionCloseAllExecute() {
    m_progressBar->setMaximum(m_pgcEditor->count());
    // Closing from the last page backwards means a removal never shifts the index of a page not
    // yet visited. With 4 pages, the progress goes 1, 2, 3, 4 as i goes 3 down to 0.
    for (int i = m_pgcEditor->count() - 1; i >= 0; --i) {
        m_progressBar->setValue(m_progressBar->maximum() - i);
        m_progressBar->repaint();
        TCloseTabSheet* page = m_pgcEditor->page(i);
        // The first page that refuses to close stops the loop, and the pages before it stay open.
        if (page && !page->Close())
            break;
    }
    // The progress bar is reset to 0 after the loop ends or stops.
    m_progressBar->setValue(0);
}

} // namespace kestrova
