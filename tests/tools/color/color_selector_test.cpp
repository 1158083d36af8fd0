// The colour selector dialog driven through its real widgets: fields in step with the box, the
// hex field's rules, palette categories with their naming rules and damaged files, the palette's
// own commands, the screen pick, and the prompt's OK / Cancel contract.
#include "app/window/documents_folder.h"
#include "support/window_test.h"
#include "tools/color/color_button.h"
#include "tools/color/color_palette.h"
#include "tools/color/form_color_selector.h"
#include "tools/color/hsv_box.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

template <typename T> T* child(QObject* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

Palette paletteOf(std::initializer_list<QRgb> colors, PaletteSort sort = PaletteSort::None) {
    Palette p;
    p.colors = colors;
    p.sort = sort;
    return p;
}

class ColorSelectorTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        TfrmColorSelector::setCategoriesFolder(dir.path());
    }
    void TearDown() override {
        TfrmColorSelector::setCategoriesFolder({});
        WindowTest::TearDown();
    }
    QString path(const QString& file) const { return QDir(dir.path()).filePath(file); }
    void addCategory(const QString& file, const Palette& p = {}) {
        ASSERT_EQ(writePaletteFile(path(file), p), QString());
    }
    // Answers the next name prompt with `text` and remembers its title and label.
    void answerNextNamePrompt(const QString& text) {
        QTimer::singleShot(0, [this, text] {
            auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(input, nullptr);
            promptTitle = input->windowTitle();
            promptLabel = input->labelText();
            promptInitial = input->textValue();
            input->setTextValue(text);
            input->accept();
        });
    }
    QStringList categories(TfrmColorSelector& dlg) {
        auto* cmb = child<QComboBox>(&dlg, "cmbCategories");
        QStringList names;
        for (int i = 0; i < cmb->count(); ++i)
            names << cmb->itemText(i);
        return names;
    }

    QTemporaryDir dir;
    QString promptTitle, promptLabel, promptInitial;
};

TEST_F(ColorSelectorTest, FieldsFollowTheBoxAndEachOther) {
    TfrmColorSelector dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Select Color");
    auto* r = child<QSpinBox>(&dlg, "edR");
    auto* g = child<QSpinBox>(&dlg, "edG");
    auto* b = child<QSpinBox>(&dlg, "edB");
    auto* h = child<QSpinBox>(&dlg, "edH");
    auto* s = child<QSpinBox>(&dlg, "edS");
    auto* v = child<QSpinBox>(&dlg, "edV");
    auto* hex = child<QLineEdit>(&dlg, "edHex");
    auto* swatch = child<QFrame>(&dlg, "pnlColor");
    const auto rgbFields = [&] { return qRgb(r->value(), g->value(), b->value()); };

    // Typing R, G, B: 64,160,200 is H 197.65 -> 198, S 0.68 -> 67, V 0.784 -> 78 (see color_math_test).
    r->setValue(64);
    g->setValue(160);
    b->setValue(200);
    EXPECT_EQ(dlg.color(), QColor(64, 160, 200));
    EXPECT_EQ(h->value(), 198);
    EXPECT_EQ(s->value(), 67);
    EXPECT_EQ(v->value(), 78);
    EXPECT_EQ(hex->text(), "#40A0C8");
    EXPECT_EQ(swatch->palette().color(QPalette::Window), QColor(64, 160, 200));

    // H alone turns the hue and keeps S and V: 30 degrees at S 0.68, V 200/255 is 200,132,64.
    h->setValue(30);
    EXPECT_EQ(rgbFields(), qRgb(200, 132, 64));
    EXPECT_EQ(s->value(), 67);
    EXPECT_EQ(v->value(), 78);
    // S and V set both from the two fields: S 99 -> 1, V 50 -> 50/99; 30 degrees gives 129,64,0.
    s->setValue(99);
    v->setValue(50);
    EXPECT_EQ(rgbFields(), qRgb(129, 64, 0));
    EXPECT_EQ(h->value(), 30);
    EXPECT_EQ(hex->text(), "#814000");

    // The box's exact colour is kept: 255,128,0 reads back unchanged with H 30, S 99, V 99.
    dlg.setColor(QColor(255, 128, 0));
    EXPECT_EQ(rgbFields(), qRgb(255, 128, 0));
    EXPECT_EQ(h->value(), 30);
    EXPECT_EQ(s->value(), 99);
    EXPECT_EQ(v->value(), 99);
}

TEST_F(ColorSelectorTest, ClicksInTheBoxPickSaturationValueAndHue) {
    TfrmColorSelector dlg;
    dlg.resize(460, 420);
    dlg.show();
    auto* box = child<HSVBox>(&dlg, "HSVBox1");
    auto* h = child<QSpinBox>(&dlg, "edH");
    const QRect square = box->squareRect();
    dlg.setColor(QColor(64, 160, 200)); // hue 197.65

    // Top right of the square: full saturation and value at that hue, 0,180,255.
    QTest::mouseClick(box, Qt::LeftButton, {}, square.topRight());
    EXPECT_EQ(dlg.color(), QColor(0, 180, 255));
    EXPECT_EQ(h->value(), 198);
    // Bottom left is black, and the hue stays where it was.
    QTest::mouseClick(box, Qt::LeftButton, {}, square.bottomLeft());
    EXPECT_EQ(dlg.color(), QColor(0, 0, 0));
    EXPECT_EQ(h->value(), 198);
    // The top of the hue strip is hue 0; back at the top right that is pure red.
    QTest::mouseClick(box, Qt::LeftButton, {},
                      QPoint(box->hueStripRect().center().x(), box->hueStripRect().top()));
    EXPECT_EQ(h->value(), 0);
    QTest::mouseClick(box, Qt::LeftButton, {}, square.topRight());
    EXPECT_EQ(dlg.color(), QColor(255, 0, 0));
    EXPECT_EQ(child<QLineEdit>(&dlg, "edHex")->text(), "#FF0000");
}

TEST_F(ColorSelectorTest, HexFieldTakesOnlyHashAndSixDigits) {
    TfrmColorSelector dlg;
    dlg.show();
    auto* hex = child<QLineEdit>(&dlg, "edHex");
    struct Case {
        const char* text;
        QColor expected; // the start colour 10,20,30 when the text is ignored
    } cases[] = {
        {"#00ff80", QColor(0, 255, 128)},
        {"#00FF80", QColor(0, 255, 128)},
        {" #c0FfEe ", QColor(0xc0, 0xff, 0xee)},
        {"00FF80", QColor(10, 20, 30)},
        {"#0F8", QColor(10, 20, 30)},
        {"#00FF8G", QColor(10, 20, 30)},
    };
    for (const Case& c : cases) {
        dlg.setColor(QColor(10, 20, 30));
        hex->clear();
        QTest::keyClicks(hex, QString::fromLatin1(c.text));
        EXPECT_EQ(dlg.color(), c.expected) << c.text;
        EXPECT_EQ(child<QSpinBox>(&dlg, "edR")->value(), c.expected.red()) << c.text;
        // An accepted text is rewritten from the box in upper case; an ignored one stays as typed.
        const bool accepted = c.expected != QColor(10, 20, 30);
        EXPECT_EQ(hex->text(), accepted ? c.expected.name().toUpper() : QString::fromLatin1(c.text)) << c.text;
    }
}

TEST_F(ColorSelectorTest, CategoryNamesAreCheckedBeforeAFileIsMade) {
    addCategory("reds.pal", paletteOf({qRgb(200, 0, 0)}));
    TfrmColorSelector dlg;
    dlg.show();
    auto* add = child<QToolButton>(&dlg, "btnAddCategory");

    answerNextNamePrompt("red/blue");
    add->click();
    EXPECT_EQ(promptTitle, "New Category");
    EXPECT_EQ(promptLabel, "Specify new name:");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The name cannot contain the following characters: < > : \" / \\ | ? *");

    answerNextNamePrompt("  Reds ");
    add->click();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "Category with the same name already exists. Please enter another name.");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"reds.pal"}));

    // An empty answer does nothing; a good name makes an empty palette and selects it.
    answerNextNamePrompt("   ");
    add->click();
    answerNextNamePrompt(" Greens ");
    add->click();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(categories(dlg), QStringList({"Greens", "reds"}));
    EXPECT_EQ(child<QComboBox>(&dlg, "cmbCategories")->currentText(), "Greens");
    const PaletteReadResult made = readPaletteFile(path("Greens.pal"));
    ASSERT_TRUE(made.palette);
    EXPECT_TRUE(made.palette->colors.isEmpty());
}

TEST_F(ColorSelectorTest, RenameAndRemoveCategories) {
    addCategory("Reds.PAL", paletteOf({qRgb(200, 0, 0), qRgb(90, 10, 20)}));
    TfrmColorSelector dlg;
    dlg.show();
    auto* remove = child<QToolButton>(&dlg, "btnRemoveCategory");
    auto* cmb = child<QComboBox>(&dlg, "cmbCategories");
    EXPECT_EQ(categories(dlg), QStringList({"Reds"}));
    EXPECT_FALSE(remove->isEnabled()); // the only category cannot go

    addCategory("blues.pal");
    dlg.UpdateColors();
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(cmb->currentText(), "Reds"); // reselected after the reload

    // Rename: the prompt starts from the current name; a case-only change does nothing.
    answerNextNamePrompt("reds");
    child<QToolButton>(&dlg, "btnRenameCategory")->click();
    EXPECT_EQ(promptTitle, "Rename Category");
    EXPECT_EQ(promptInitial, "Reds");
    EXPECT_TRUE(QFile::exists(path("Reds.PAL")));
    answerNextNamePrompt("Blues");
    child<QToolButton>(&dlg, "btnRenameCategory")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Category with the same name already exists. Please enter another name.");
    answerNextNamePrompt("Crimson");
    child<QToolButton>(&dlg, "btnRenameCategory")->click();
    EXPECT_FALSE(QFile::exists(path("Reds.PAL")));
    EXPECT_EQ(readPaletteFile(path("Crimson.pal")).palette->colors.size(), 2);
    EXPECT_EQ(cmb->currentText(), "Crimson");

    // Remove asks first; Cancel keeps the file, Yes deletes it and leaves one category.
    answer = mrCancel;
    remove->click();
    EXPECT_EQ(messages.back(), "Remove the category \"Crimson\"?");
    EXPECT_TRUE(QFile::exists(path("Crimson.pal")));
    answer = mrYes;
    remove->click();
    EXPECT_FALSE(QFile::exists(path("Crimson.pal")));
    EXPECT_EQ(categories(dlg), QStringList({"blues"}));
    EXPECT_FALSE(remove->isEnabled());
}

TEST_F(ColorSelectorTest, DamagedPaletteFilesAreSkippedWithAMessage) {
    addCategory("Good.pal", paletteOf({qRgb(1, 2, 3)}));
    const QByteArray whole = serializePalette(paletteOf({qRgb(9, 9, 9), qRgb(8, 8, 8)}));
    writeFile(path("cut.pal"), whole.left(whole.size() - 3));
    writeFile(path("noise.PAL"), QByteArray("not a palette at all, just words"));
    writeFile(path("notes.txt"), whole);
    QDir(dir.path()).mkdir("folder.pal");

    TfrmColorSelector dlg;
    dlg.show();
    EXPECT_EQ(categories(dlg), QStringList({"Good"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("These palette files cannot be read and are skipped:"));
    EXPECT_TRUE(messages[0].contains(path("cut.pal") + " (the palette file is cut short)"))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(path("noise.PAL") + " (not a RIFF palette)"));
    // Reported once per opening, and never overwritten.
    dlg.UpdateColors();
    EXPECT_EQ(messages.size(), 1u);
    QFile cut(path("cut.pal"));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    EXPECT_EQ(cut.readAll(), whole.left(whole.size() - 3));
    // A damaged file's name still counts as taken.
    answerNextNamePrompt("CUT");
    child<QToolButton>(&dlg, "btnAddCategory")->click();
    EXPECT_EQ(messages.back(), "Category with the same name already exists. Please enter another name.");
}

TEST_F(ColorSelectorTest, PaletteCommandsSaveTheCategory) {
    addCategory("Mixed.pal", paletteOf({qRgb(20, 200, 40), qRgb(240, 30, 30), qRgb(30, 30, 240)}));
    TfrmColorSelector dlg;
    dlg.resize(420, 420);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* palette = child<ColorPalette>(&dlg, "IEColorPalette1");
    const auto saved = [&] { return *readPaletteFile(path("Mixed.pal")).palette; };

    // Clicking a cell sets the box.
    QTest::mouseClick(palette, Qt::LeftButton, {}, palette->cellRect(1).center());
    EXPECT_EQ(dlg.color(), QColor(240, 30, 30));
    EXPECT_EQ(palette->selectedIndex(), 1);

    // Sorting by hue changes the shown order only; the file keeps the colours and the method.
    child<QAction>(&dlg, "miSortHue")->trigger();
    EXPECT_EQ(palette->displayOrder(), QList<int>({1, 0, 2}));
    EXPECT_EQ(saved(),
              paletteOf({qRgb(20, 200, 40), qRgb(240, 30, 30), qRgb(30, 30, 240)}, PaletteSort::Hue));

    // Remove Color takes the selected cell out.
    child<QAction>(&dlg, "miRemoveColor")->trigger();
    EXPECT_EQ(saved().colors, QList<QRgb>({qRgb(20, 200, 40), qRgb(30, 30, 240)}));

    // The box's colour is added to the end and saved.
    dlg.setColor(QColor(100, 50, 25));
    child<QToolButton>(&dlg, "btnColorAddToCategory")->click();
    EXPECT_EQ(saved().colors, QList<QRgb>({qRgb(20, 200, 40), qRgb(30, 30, 240), qRgb(100, 50, 25)}));
    EXPECT_EQ(saved().sort, PaletteSort::Hue);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ColorSelectorTest, ScreenPickReadsThePixelUnderTheClickAndEscapeCancels) {
    addCategory("One.pal", paletteOf({qRgb(12, 190, 77)}));
    TfrmColorSelector dlg;
    dlg.resize(420, 420);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* pick = child<QToolButton>(&dlg, "btnColorPick");
    auto* palette = child<ColorPalette>(&dlg, "IEColorPalette1");
    dlg.setColor(QColor(5, 6, 7));

    pick->click();
    EXPECT_TRUE(dlg.pickerActive());
    QTest::keyClick(pick, Qt::Key_Escape);
    EXPECT_FALSE(dlg.pickerActive());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.color(), QColor(5, 6, 7));

    // The next press anywhere ends the pick; here it lands on the palette's only cell.
    pick->click();
    const QPoint cell = palette->mapToGlobal(palette->cellRect(0).center());
    QTest::mousePress(pick, Qt::LeftButton, {}, pick->mapFromGlobal(cell));
    EXPECT_FALSE(dlg.pickerActive());
    EXPECT_EQ(dlg.color(), QColor(12, 190, 77));
}

TEST_F(ColorSelectorTest, PromptReturnsTheColourOnlyAfterOk) {
    addCategory("a.pal");
    addCategory("b.pal");
    QColor colour(11, 22, 33);
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TfrmColorSelector*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->color(), QColor(11, 22, 33));
        dlg->findChild<QLineEdit*>("edHex")->setText("#FFEEDD");
        dlg->findChild<QPushButton*>("Button2")->click();
    });
    EXPECT_FALSE(TfrmColorSelector::prompt(nullptr, colour));
    EXPECT_EQ(colour, QColor(11, 22, 33));

    // OK hands the colour back; the dialog's right edge sits at x and its top at y; the category
    // chosen is the one the next selector opens on.
    QRect placed;
    QTimer::singleShot(0, [&placed] {
        auto* dlg = qobject_cast<TfrmColorSelector*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        placed = dlg->frameGeometry();
        auto* cmb = dlg->findChild<QComboBox*>("cmbCategories");
        cmb->setCurrentIndex(1);
        emit cmb->activated(1);
        dlg->findChild<QLineEdit*>("edHex")->setText("#ffeedd");
        dlg->findChild<QPushButton*>("Button1")->click();
    });
    EXPECT_TRUE(TfrmColorSelector::prompt(nullptr, colour, QPoint(700, 150)));
    EXPECT_EQ(colour, QColor(255, 238, 221));
    EXPECT_EQ(placed.right() + 1, 700);
    EXPECT_EQ(placed.top(), 150);
    EXPECT_EQ(TfrmColorSelector::lastCategory(), "b");

    TfrmColorSelector next;
    next.show();
    EXPECT_EQ(child<QComboBox>(&next, "cmbCategories")->currentText(), "b");
}

TEST_F(ColorSelectorTest, ColorButtonAnnouncesTheChosenColour) {
    ColorButton button;
    button.setSelectedColor(QColor(1, 2, 3));
    QSignalSpy changed(&button, &ColorButton::colorChanged);
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TfrmColorSelector*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->findChild<QSpinBox*>("edG")->setValue(200);
        dlg->findChild<QPushButton*>("Button2")->click();
    });
    button.click();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(button.selectedColor(), QColor(1, 2, 3));

    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TfrmColorSelector*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->findChild<QSpinBox*>("edG")->setValue(200);
        dlg->findChild<QPushButton*>("Button1")->click();
    });
    button.click();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QColor>(), QColor(1, 200, 3));
    EXPECT_EQ(button.selectedColor(), QColor(1, 200, 3));
}

TEST(SeedPalettes, DocumentsFolderGetsThemAsCategories) {
    QTemporaryDir documents;
    const DocumentsSeedResult seeded =
        seedDocumentsFolderFrom(QStringLiteral(KESTROVA_BINARY_DIR "/bin"), documents.path());
    EXPECT_TRUE(seeded.seededFolders.contains("colors"));
    QStringList names;
    for (const CategoryFile& f : listCategoryFiles(QDir(documents.path()).filePath("colors")))
        names << f.name;
    EXPECT_EQ(names, QStringList({"Basic", "Earth", "Greys", "Pastels", "Skin Tones", "Spectrum"}));
}

TEST(SeedPalettes, ShippedPalettesAreReadable) {
    const QDir colors(QStringLiteral(KESTROVA_BINARY_DIR "/bin/colors"));
    const QStringList files = colors.entryList({"*.pal"}, QDir::Files);
    EXPECT_GE(files.size(), 5);
    for (const QString& f : files) {
        const PaletteReadResult r = readPaletteFile(colors.filePath(f));
        ASSERT_TRUE(r.palette) << f.toStdString() << ": " << r.error.toStdString();
        EXPECT_GE(r.palette->colors.size(), 8) << f.toStdString();
    }
}

} // namespace
