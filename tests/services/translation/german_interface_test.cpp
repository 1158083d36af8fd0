// With German chosen, every text the interface shows must come out of the German column of
// transl.dt. The main window (with pictures of every colour depth open) and each dialog are built
// offscreen and walked: action texts and tool tips, menu titles, button and label texts, list
// items, tool tips and window titles. A literal that bypasses TranslateString shows up here as
// English and fails, which the scan of the sources cannot see.
#include "services/translation/translation_table.h"
#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "import/form_cull_and_open_dialog.h"
#include "import/form_raw_import.h"
#include "project/compare/form_compare.h"
#include "project/export/form_folder_and_format_selection.h"
#include "project/export/format_params_dialog.h"
#include "project/new_image/form_new_image.h"
#include "project/new_image/new_image_templates.h"
#include "support/window_test.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrova;

namespace {

// Texts that are right as they stand in a German interface, each with the reason.
struct Exception {
    const char* text;
    const char* reason;
};
const Exception kExceptions[] = {
    {"Kestrova", "the program's name"},
    {"Kestrova 3.4", "the program's name and version"},
    {"English", "each language is offered under its own name"},
    {"Deutsch", "each language is offered under its own name"},
    {"Français", "each language is offered under its own name"},
    {"Español", "each language is offered under its own name"},
    {"RGB->BGR", "channel orders, the same in every language"},
    {"RGB->BRG", "channel orders, the same in every language"},
    {"RGB->GBR", "channel orders, the same in every language"},
    {"RGB->GRB", "channel orders, the same in every language"},
    {"RGB->RBG", "channel orders, the same in every language"},
    {"px", "the pixel unit symbol of the export size"},
    {"%", "the percent sign of the export size"},
    {"2n", "the New Image category of powers of two, a symbol"},
    {"Conservative", "the AI upscale kinds, named as the service names them"},
    {"Creative", "the AI upscale kinds, named as the service names them"},
    {"Fast", "the AI upscale kinds, named as the service names them"},
    {"<a href=\"https://platform.stability.ai/account/keys\">https://platform.stability.ai/account/keys</a>",
     "the AI service's sign-up address, a link"},
};

// Resampling filter names of the zoom filter submenu: technical names kept as designed, and the
// submenu itself is hidden.
const char* const kZoomFilterNames[] = {
    "Triangle",
    "Hermite",
    "Bell",
    "B-Spline",
    "Lanczos 3",
    "Mitchell",
    "Nearest Neighbor",
    "Linear",
    "Fast Linear",
    "Bilinear",
    "Bicubic",
    "Project BW",
    "Project WB",
    "Nearest Neighbor (WIC)",
    "Bicubic (WIC)",
    "Bilinear (WIC)",
    "Fant (WIC)",
    "High Quality Bicubic (WIC)",
};

// Captions the design keeps as they were drawn, in every language (the layer commands shared with
// the view's own menu).
const char* const kKeptCaptions[] = {
    "Group Layers", "Ungroup Layers", "Merge Layers", "Bring to Front", "Bring Forward",
    "Send Backward", "Send to Back",  "Select All",   "Deselect All",
};

// Widgets the toolkit makes inside its own (the scroll arrows of a tab bar): their texts come from
// the toolkit's catalogue, not from transl.dt.
const QStringList kToolkitOwn = {"ScrollLeftButton", "ScrollRightButton"};

// The RAW developer's modes, listed by the names the developer gives them (colour spaces,
// highlight and interpolation modes), as in every language.
const QStringList kRawModeLists = {"cmbEngine", "cmbColorSpace", "cmbHighlight", "cmbInterpolation"};

// Decides whether a shown text is made of German table entries.
class GermanTexts {
public:
    GermanTexts() {
        const auto table = TranslationTable::load(QApplication::applicationDirPath() + "/transl.dt");
        if (!table)
            return;
        const int de = table->indexOfCode("de");
        for (int r = 2; r < table->rowCount(); ++r) {
            const QString german = table->entry(de, r);
            if (german.isEmpty())
                continue;
            m_entries.insert(german);
            m_entries.insert(strip(german)); // the toolkit's tool tip of an action drops the "..."
            if (table->entry(0, r) != german)
                m_english.insert(table->entry(0, r));
            if (german.contains(QLatin1String("%s")) || german.contains(QLatin1String("%d"))) {
                static const QRegularExpression marker(QStringLiteral("%[sd]"));
                QStringList pieces;
                for (const QString& piece : german.split(marker))
                    pieces << QRegularExpression::escape(piece);
                const QString pattern = pieces.join(QLatin1String("(.+?)"));
                m_patterns.append(QRegularExpression(QRegularExpression::anchoredPattern(pattern)));
            }
        }
        for (const Exception& e : kExceptions)
            m_entries.insert(QString::fromUtf8(e.text));
        for (const char* name : kZoomFilterNames)
            m_entries.insert(QString::fromUtf8(name));
        for (const char* caption : kKeptCaptions)
            m_entries.insert(QString::fromUtf8(caption));
        // New Image template names are shown as they stand (the categories are translated).
        for (const TemplateCategory& category : templateCatalogue(72))
            for (const ImageTemplate& t : category.templates)
                m_entries.insert(t.name);
    }
    bool loaded() const { return !m_entries.isEmpty(); }

    bool explained(const QString& shown, int depth = 0) const {
        QString text = shown;
        text.replace(QLatin1String("&&"), QLatin1String("\x01"));
        text.remove(u'&');
        text.replace(u'\x01', u'&');
        text = text.trimmed();
        if (text.isEmpty() || depth > 4)
            return text.isEmpty();
        if (text.contains(u'\n')) {
            for (const QString& line : text.split(u'\n'))
                if (!explained(line, depth + 1))
                    return false;
            return true;
        }
        // Numbers, sizes, zoom factors and symbols (texts without a letter).
        static const QRegularExpression number(QStringLiteral(R"(^[-+]?[\d.,]+\s*%?$|^[\d.,]+ x [\d.,]+$)"));
        if (number.match(text).hasMatch() ||
            std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }))
            return true;
        // File formats listed by their names with the file mask ("PNG - Portable Network Graphics
        // (*.png)"): names of formats are the same in every language.
        static const QRegularExpression format(QStringLiteral(R"(^([^()]+?) ?\(\*\.[\w;*.]+\)$)"));
        if (const QRegularExpressionMatch m = format.match(text);
            m.hasMatch() && !m_english.contains(m.captured(1)))
            return true;
        if (text == QLatin1String(".KSTV - Kestrova"))
            return true; // the program's own format under its name
        // A window title: the picture's file name before the program's name.
        if (text.endsWith(QLatin1String(" - Kestrova")) || text == QLatin1String("- Kestrova"))
            return true;
        // A caption with a number after it ("Bild 1").
        static const QRegularExpression numbered(QStringLiteral(R"(^(.*\D) (\d+)$)"));
        if (const QRegularExpressionMatch m = numbered.match(text);
            m.hasMatch() && explained(m.captured(1), depth + 1))
            return true;
        for (const QString& form : {text, strip(text)})
            if (m_entries.contains(form))
                return true;
        if (text.contains(QLatin1String(" / "))) {
            bool all = true;
            for (const QString& part : text.split(QLatin1String(" / ")))
                all = all && explained(part, depth + 1);
            if (all)
                return true;
        }
        for (const QRegularExpression& re : m_patterns) {
            for (const QString& form : {text, strip(text)}) {
                const QRegularExpressionMatch m = re.match(form);
                if (!m.hasMatch())
                    continue;
                bool all = true;
                for (int i = 1; i <= m.lastCapturedIndex(); ++i)
                    all = all && explained(m.captured(i), depth + 1);
                if (all)
                    return true;
            }
        }
        // A New Image template: its name, size and unit.
        static const QRegularExpression templ(QStringLiteral(R"(^(.*?) ?([\d.,]+ x [\d.,]+) (\S+)$)"));
        if (const QRegularExpressionMatch m = templ.match(text); m.hasMatch())
            return explained(m.captured(1), depth + 1) && explained(m.captured(3), depth + 1);
        return false;
    }

private:
    // Without the "..." of a command that opens a dialog, the ":" of a label and the " *" of a
    // modified page.
    static QString strip(QString text) {
        for (const char* tail : {"...", ":", " *"})
            if (text.endsWith(QLatin1String(tail)))
                text.chop(qsizetype(strlen(tail)));
        return text.trimmed();
    }

    QSet<QString> m_entries;
    QSet<QString> m_english; // English texts whose German differs
    QList<QRegularExpression> m_patterns;
};

class GermanInterfaceTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        LoadTranslationsFrom(QApplication::applicationDirPath() + "/transl.dt", "de");
        ASSERT_EQ(currentLanguageCode(), "de");
        ASSERT_TRUE(german.loaded());
    }
    void TearDown() override {
        setCurrentLanguageIndex(0);
        WindowTest::TearDown();
    }

    void check(const QString& text, const QString& where) {
        if (!german.explained(text))
            problems.append(QStringLiteral("%1: \"%2\"").arg(where, text));
    }

    static QString nameOf(const QObject* o) {
        QStringList path;
        for (; o; o = o->parent())
            if (!o->objectName().isEmpty())
                path.prepend(o->objectName());
        return path.isEmpty() ? QStringLiteral("<unnamed>") : path.join(u'/');
    }

    void walkAction(QAction* a) {
        if (a->isSeparator())
            return;
        check(a->text(), nameOf(a) + " text");
        check(a->toolTip(), nameOf(a) + " tool tip");
        check(a->statusTip(), nameOf(a) + " status tip");
        if (QMenu* m = a->menu())
            walk(m);
    }

    // Every text of `root` and its children. `userData` names widgets whose texts are the
    // user's own (file names, typed values), which are not looked up.
    void walk(QWidget* root, const QStringList& userData = {}) {
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* w : widgets) {
            const QString where = nameOf(w);
            if (userData.contains(w->objectName()) || kToolkitOwn.contains(w->objectName()))
                continue;
            if (w->isWindow())
                check(w->windowTitle(), where + " title");
            check(w->toolTip(), where + " tool tip");
            check(w->accessibleName(), where + " accessible name");
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                check(b->text(), where + " text");
            if (auto* l = qobject_cast<QLabel*>(w))
                check(l->text(), where + " text");
            if (auto* g = qobject_cast<QGroupBox*>(w))
                check(g->title(), where + " title");
            if (auto* m = qobject_cast<QMenu*>(w))
                check(m->title(), where + " title");
            if (auto* c = qobject_cast<QComboBox*>(w)) {
                // Lists of the user's files show them by their names from "fileItemsFrom" on.
                const QVariant files = c->property("fileItemsFrom");
                const int end = files.isValid() ? std::min(files.toInt(), c->count()) : c->count();
                for (int i = 0; i < end; ++i)
                    check(c->itemText(i), where + QStringLiteral(" item %1").arg(i));
            }
            if (auto* e = qobject_cast<QLineEdit*>(w))
                check(e->placeholderText(), where + " placeholder");
            if (auto* t = qobject_cast<QTabBar*>(w))
                for (int i = 0; i < t->count(); ++i) {
                    check(t->tabText(i), where + QStringLiteral(" tab %1").arg(i));
                    check(t->tabToolTip(i), where + QStringLiteral(" tab tip %1").arg(i));
                }
            for (QAction* a : w->actions())
                walkAction(a);
        }
    }

    void expectNoProblems(const char* what) {
        problems.removeDuplicates();
        EXPECT_TRUE(problems.isEmpty())
            << what << ": " << problems.size() << " texts not from the German table:\n"
            << problems.join(u'\n').toStdString();
        problems.clear();
    }

    GermanTexts german;
    QStringList problems;
};

} // namespace

TEST_F(GermanInterfaceTest, MainWindowWithPicturesOfEveryDepth) {
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The windows the main window owns include the RAW import dialog with its mode lists.
    walk(&window, kRawModeLists);
    expectNoProblems("start screen");

    // One page per colour depth the status bar tells: 1, 8, 16 (grey with alpha), 24, 32,
    // 40 (CMYK with alpha), 48 and 64 bit.
    const std::pair<PixelFormat, bool> depths[] = {
        {PixelFormat::Bw1, false},      {PixelFormat::Gray8, false}, {PixelFormat::Gray8, true},
        {PixelFormat::Palette8, false}, {PixelFormat::Rgb24, false}, {PixelFormat::Rgb24, true},
        {PixelFormat::Cmyk32, true},    {PixelFormat::Rgb48, false}, {PixelFormat::Rgb48, true},
    };
    for (const auto& [format, alpha] : depths) {
        Bitmap b(6, 4, format);
        if (alpha)
            b.ensureAlpha();
        std::vector<std::unique_ptr<Document>> docs;
        docs.push_back(Document::fromBitmap(b, 96));
        window.addProjectPage("/photos/depth.png", std::move(docs));
        QApplication::processEvents();
        const QString depth = window.findChild<QLabel*>("lblStatusColorDepth")->text();
        EXPECT_TRUE(depth.startsWith(" Farbtiefe: ")) << depth.toStdString();
        check(depth, "lblStatusColorDepth");
        check(window.findChild<QLabel*>("lblStatusSize")->text(), "lblStatusSize");
    }
    // Page captions and the zoom field hold file names and numbers; the rest must be German.
    walk(&window, QStringList{"pgcEditor", "EdZoom", "lbVersions"} + kRawModeLists);
    expectNoProblems("main window with pages");
}

TEST_F(GermanInterfaceTest, StatusBarTellsEveryDepthInGerman) {
    MainWindow window;
    window.show();
    struct Case {
        PixelFormat format;
        bool alpha;
        const char* shown;
    } cases[] = {
        {PixelFormat::Bw1, false, " Farbtiefe: 1 Bit (2 Farben)"},
        {PixelFormat::Gray8, false, " Farbtiefe: 8 Bit (256 Farben)"},
        {PixelFormat::Gray8, true, " Farbtiefe: 16 Bit"},
        {PixelFormat::Rgb24, false, " Farbtiefe: 24 Bit (16,7 Mio. Farben)"},
        {PixelFormat::Rgb24, true, " Farbtiefe: 32 Bit"},
        {PixelFormat::Rgb48, false, " Farbtiefe: 48 Bit"},
        {PixelFormat::Rgb48, true, " Farbtiefe: 64 Bit"},
    };
    for (const Case& c : cases) {
        Bitmap b(5, 3, c.format);
        if (c.alpha)
            b.ensureAlpha();
        std::vector<std::unique_ptr<Document>> docs;
        docs.push_back(Document::fromBitmap(b, 96));
        window.addProjectPage("/photos/d.png", std::move(docs));
        EXPECT_EQ(window.findChild<QLabel*>("lblStatusColorDepth")->text(), c.shown);
        EXPECT_EQ(window.findChild<QLabel*>("lblStatusSize")->text(), " Größe: 5 x 3");
    }
}

TEST_F(GermanInterfaceTest, ProjectDialogs) {
    TFormNewImage newImage;
    newImage.show();
    QApplication::processEvents();
    // The title is proposed from the table ("Neu"); the size and DPI fields hold numbers.
    walk(&newImage);
    auto* category = newImage.findChild<QComboBox*>("cmbTemplateCategory");
    ASSERT_TRUE(category);
    for (int i = 0; i < category->count(); ++i) {
        category->setCurrentIndex(i);
        emit category->activated(i);
        walk(&newImage);
    }
    newImage.close();
    expectNoProblems("New Image");

    TFormCompare compare;
    compare.show();
    QApplication::processEvents();
    walk(&compare);
    compare.close();
    expectNoProblems("Compare Images");

    TFormFolderAndFormatSelection folder;
    for (FolderFormatLayout layout :
         {FolderFormatLayout::SaveAs, FolderFormatLayout::ExportAs, FolderFormatLayout::ExportAllToFolder,
          FolderFormatLayout::SaveAllToFolder}) {
        folder.prepare(layout, QDir::tempPath(), "picture", QSize(640, 480));
        folder.show();
        QApplication::processEvents();
        // The folder field, the tree and the places list show the user's folders.
        walk(&folder, {"Edit1", "EdFileName", "IEFolderTree1", "lbPlaces", "EdWidth", "EdHeight"});
        folder.hide();
    }
    expectNoProblems("folder and format selection");

    for (const char* prefix :
         {"bmp", "gif", "hdp", "jpeg", "jpeg2000", "pcx", "pdf", "png", "tga", "tiff", "webp"}) {
        FormatParamsDialog params(prefix, FormatParams{});
        params.show();
        QApplication::processEvents();
        walk(&params);
        params.close();
    }
    expectNoProblems("format parameters");
}

TEST_F(GermanInterfaceTest, ImportDialogs) {
    TFormCullAndOpenDialog cull;
    cull.show();
    QApplication::processEvents();
    walk(&cull, {"Edit1", "IEFolderTree1", "lbPlaces", "lblFileName", "lblFileInfo"});
    cull.close();
    expectNoProblems("cull and open");

    TFormRAWImport raw;
    raw.show();
    QApplication::processEvents();
    walk(&raw, QStringList{"lblFileName"} + kRawModeLists);
    raw.close();
    expectNoProblems("RAW import");
}

TEST_F(GermanInterfaceTest, MessageBoxesHaveGermanTitlesAndButtons) {
    std::vector<MessageDlgRequest> requests;
    setMessageDlgHook([&](const MessageDlgRequest& r) {
        requests.push_back(r);
        return mrCancel;
    });
    for (MsgDlgType kind :
         {MsgDlgType::Warning, MsgDlgType::Error, MsgDlgType::Information, MsgDlgType::Confirmation})
        TranslatedMessageDlg(TranslateString("Do you want to continue?"), kind,
                             mbYes | mbNo | mbOK | mbCancel | mbNoToAll | mbYesToAll);
    ASSERT_EQ(requests.size(), 4u);
    for (const MessageDlgRequest& r : requests) {
        check(r.title, "message title");
        for (const MessageDlgRequest::Button& b : r.buttonList)
            check(b.caption, QStringLiteral("message button %1").arg(b.result));
    }
    EXPECT_EQ(requests[1].title, "Fehler");
    expectNoProblems("message boxes");
}

TEST(GermanTextsCheck, AcceptsTableTextsAndRefusesEnglish) {
    LoadTranslationsFrom(QApplication::applicationDirPath() + "/transl.dt", "de");
    const GermanTexts german;
    ASSERT_TRUE(german.loaded());
    // Entries, their "..." and ":" forms, joined captions, filled patterns, numbers.
    for (const char* ok : {"Öffnen...", "&Datei", "Zoom:", " Farbtiefe: 24 Bit (16,7 Mio. Farben)", "100%",
                           " Größe: 1280 x 720", "Helligkeit / Kontrast / Belichtung...", "Kestrova"})
        EXPECT_TRUE(german.explained(QString::fromUtf8(ok))) << ok;
    // English literals, and a German pattern filled with English.
    for (const char* bad : {"Open...", "Untranslated literal", " Farbtiefe: 24 bit", "Helligkeit / Contrast"})
        EXPECT_FALSE(german.explained(QString::fromUtf8(bad))) << bad;
    setCurrentLanguageIndex(0);
}
