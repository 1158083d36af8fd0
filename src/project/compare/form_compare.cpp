/*
 * A modal dialog with three tabs: the two pictures being compared and a grey map of where they
 * differ. Picture 1 comes from the editor through setFirstFromEditor or, like picture 2, from a
 * file chosen with the replaceable m_pickFile. loadImage reads the file with readComparable and
 * shows it; once both loaded flags are set, compare runs compareImages on the two views' images
 * and writes the similarity into the third tab's caption. reset starts each showing with empty
 * views and restored captions, and done empties the views again when the dialog ends.
 */
#include "project/compare/form_compare.h"

#include "engine/io/display_load.h"

#include "services/translation/translator.h"
#include "engine/document/document.h"
#include "engine/io/codec_registry.h"
#include "engine/io/kstv/project_stream.h"
#include "import/preview_view.h"
#include "project/compare/image_compare.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// Builds a QFileDialog filter string: one entry listing all readable patterns separated by blanks,
// then ';;' and a catch-all entry.
QString openFilter() {
    return TranslateString("All Supported Formats") + " (" + readableFilePatterns(true).join(' ') + ");;" +
           TranslateString("All Files") + " (*)";
}

QString tabCaption(const QString& text) {
    return "  " + text + "  ";
}

} // namespace

TFormCompare::TFormCompare(QWidget* parent) : QDialog(parent) {
    setObjectName("TFormCompare");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1018, 608);
    auto* root = new QVBoxLayout(this);
    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName("PageControl1");
    // Builds one borderless tab holding a PreviewView and stores the view in the referenced
    // member; the tab captions stay empty until translate runs.
    auto makeTab = [this](const char* tabName, const char* viewName, PreviewView*& view) {
        auto* tab = new QWidget;
        tab->setObjectName(tabName);
        auto* l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        view = new PreviewView(tab);
        view->setObjectName(viewName);
        l->addWidget(view);
        m_pageControl->addTab(tab, QString());
    };
    makeTab("tabImage1", "ImageEnView1", m_view1);
    makeTab("tabImage2", "ImageEnView2", m_view2);
    makeTab("tabDifferences", "ImageEnView3", m_view3);
    root->addWidget(m_pageControl, 1);
    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    panel->setFixedHeight(42);
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_button1 = new QPushButton(panel);
    m_button1->setObjectName("Button1");
    m_button2 = new QPushButton(panel);
    m_button2->setObjectName("Button2");
    m_button3 = new QPushButton(panel);
    m_button3->setObjectName("Button3");
    // With auto-default off, pressing Enter in the dialog does not trigger one of these buttons.
    for (QPushButton* b : {m_button1, m_button2, m_button3})
        b->setAutoDefault(false);
    buttons->addWidget(m_button1);
    buttons->addWidget(m_button2);
    buttons->addStretch(1);
    buttons->addWidget(m_button3);
    root->addWidget(panel);
    connect(m_button1, &QPushButton::clicked, this, [this] { loadClicked(1); });
    connect(m_button2, &QPushButton::clicked, this, [this] { loadClicked(2); });
    connect(m_button3, &QPushButton::clicked, this, &QDialog::reject);
    m_pickFile = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, TranslateString("Open"), QString(), openFilter());
    };
    translate();
}

// Any number other than 1 or 2 gives the difference view.
PreviewView* TFormCompare::view(int which) const {
    return which == 1 ? m_view1 : which == 2 ? m_view2 : m_view3;
}

void TFormCompare::translate() {
    setWindowTitle(TranslateString("Compare Images"));
    m_pageControl->setTabText(0, "  " + TranslateString("Image") + " 1 ");
    m_pageControl->setTabText(1, "  " + TranslateString("Image") + " 2 ");
    m_pageControl->setTabText(2, tabCaption(TranslateString("Differences")));
    m_button1->setText(TranslateString("Load Image 1..."));
    m_button2->setText(TranslateString("Load Image 2..."));
    m_button3->setText(TranslateString("Close"));
}

void TFormCompare::reset() {
    m_coverage = 1.0;
    m_view1->clear();
    m_view2->clear();
    m_view3->clear();
    m_loaded1 = false;
    m_loaded2 = false;
    // -1 marks that no comparison has run yet; translate restores the captions that file names and
    // the similarity replaced.
    m_similarity = -1;
    translate();
}

void TFormCompare::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The dialog is centred on the parent's top-level window after it is shown.
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
}

void TFormCompare::setFirstFromEditor(const QImage& flattened, const QString& fileName) {
    if (flattened.isNull())
        return;
    m_view1->setImage(flattened);
    m_loaded1 = true;
    m_pageControl->setTabText(0, tabCaption(QFileInfo(fileName).fileName()));
}

QImage TFormCompare::readComparable(const QString& path) {
    if (QFileInfo(path).suffix().compare("kstv", Qt::CaseInsensitive) == 0) {
        // The shared project stream offset is reset before reading, so the first variant is read,
        // and again afterwards, so a later reader does not start in the middle of the stream.
        setProjectStreamOffset(0);
        Document document;
        QString error;
        const bool ok = readVariantRecord(path, document, false, &error);
        setProjectStreamOffset(0);
        if (!ok)
            return {};
        return document.mergeAll(true).toQImage();
    }
    LoadOptions options;
    // Only the composite picture is needed, not the separate layers.
    options.loadLayers = false;
    const IoResult<DecodedImage> decoded = kestrova::loadImage(path, options);
    if (!decoded || decoded->bitmap.isNull())
        return {};
    return decoded->bitmap.toQImage();
}

bool TFormCompare::loadImage(int which, const QString& path) {
    const QImage image = readComparable(path);
    // A which of 1 selects picture 1's flag and any other value selects picture 2's; a failed load
    // clears the flag, so no comparison runs until that picture loads again.
    bool& loaded = which == 1 ? m_loaded1 : m_loaded2;
    loaded = !image.isNull();
    if (!loaded) {
        ShowUnableToOpenFile(path, this);
        return false;
    }
    view(which)->setImage(image);
    m_pageControl->setTabText(which - 1, tabCaption(QFileInfo(path).fileName()));
    if (m_loaded1 && m_loaded2)
        compare();
    return true;
}

void TFormCompare::loadClicked(int which) {
    const QString path = m_pickFile ? m_pickFile(this) : QString();
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    loadImage(which, path);
}

void TFormCompare::compare() {
    const ImageComparison result = compareImages(m_view1->image(), m_view2->image());
    m_similarity = result.similarity;
    m_view3->setImage(result.difference);
    // The caption uses the default locale's decimal separator; for example, 0.875 becomes 87.5% in
    // an English locale.
    m_pageControl->setTabText(2, similarityCaption(result.similarity, QLocale()));
}

void TFormCompare::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
}

void TFormCompare::done(int result) {
    // The pictures are released here because the dialog ends through done, whichever button closed
    // it.
    m_view1->clear();
    m_view2->clear();
    m_view3->clear();
    QDialog::done(result);
}

} // namespace kestrova
