// The New Image dialog: unit conversions with halves to even, template captions and pictures,
// the OK state, and creating the page through the main window.
#include "services/settings/settings_store.h"
#include "support/window_test.h"
#include "engine/util/rounding.h"
#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "project/new_image/form_new_image.h"
#include "project/new_image/new_image_command.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// The C locale fixes '.' as the decimal separator, so the expected texts do not depend on the
// machine's locale.
const QLocale kC = QLocale::c();

// Only exact halves go to the even neighbour: 0.5 gives 0, 2.5 gives 2 and -2.5 gives -2. Other
// values round to the nearest whole number, as 3507.9 gives 3508.
TEST(NewImageRules, RoundingTakesHalvesToEven) {
    const std::pair<double, double> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {2480.3, 2480},
                                               {3507.9, 3508}};
    for (auto [in, out] : cases)
        EXPECT_EQ(double(roundHalfToEven(in)), out) << in;
}

TEST(NewImageRules, ConversionsBetweenUnits) {
    // 210 mm at 300 DPI is 210 / 25.4 × 300 ≈ 2480.31 px.
    EXPECT_NEAR(*convertMeasure(210, MeasureUnit::Millimetres, MeasureUnit::Pixels, 300), 2480.31, 0.01);
    // Between two physical units the DPI is not needed, so 0 is accepted.
    EXPECT_NEAR(*convertMeasure(1, MeasureUnit::Inches, MeasureUnit::Centimetres, 0), 2.54, 1e-12);
    EXPECT_EQ(*convertMeasure(7, MeasureUnit::Pixels, MeasureUnit::Pixels, 0), 7);
    // Converting between pixels and a physical unit with DPI 0 gives no value.
    EXPECT_FALSE(convertMeasure(10, MeasureUnit::Millimetres, MeasureUnit::Pixels, 0));
    EXPECT_FALSE(convertMeasure(10, MeasureUnit::Pixels, MeasureUnit::Inches, 0));

    // 1280 px at 72 DPI is 451.56 mm, and back again 1280 px.
    auto mm = convertSizeTexts("1280", "720", "72", MeasureUnit::Pixels, MeasureUnit::Millimetres, kC);
    ASSERT_TRUE(mm);
    EXPECT_EQ(mm->width, "451.56");
    EXPECT_EQ(mm->height, "254");
    // 451.56 / 25.4 × 72 ≈ 1280.01, which is written as "1280", so the round trip comes back to
    // the same pixels.
    auto back = convertSizeTexts(mm->width, mm->height, "72", MeasureUnit::Millimetres, MeasureUnit::Pixels, kC);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, "1280");
    EXPECT_EQ(back->height, "720");
    // A non-numeric side or DPI "0" between pixels and inches makes the whole conversion fail.
    EXPECT_FALSE(convertSizeTexts("12a", "720", "72", MeasureUnit::Pixels, MeasureUnit::Inches, kC));
    EXPECT_FALSE(convertSizeTexts("1280", "720", "0", MeasureUnit::Pixels, MeasureUnit::Inches, kC));
    // The locale's decimal separator is read and written.
    const QLocale de(QLocale::German, QLocale::Germany);
    // "8,5" is read as 8.5, and 8.5 × 2.54 = 21.59 is written back with the German comma.
    auto inches = convertSizeTexts("8,5", "11", "300", MeasureUnit::Inches, MeasureUnit::Centimetres, de);
    ASSERT_TRUE(inches);
    EXPECT_EQ(inches->width, "21,59");
}

// Validity here only needs a non-blank title and positive numbers: a fractional width and a tiny
// positive width pass. DPI 0 is allowed but -1 is not. The stricter integer and size checks belong
// to newImagePixelSize.
TEST(NewImageRules, OkStateAndCreationSize) {
    struct Case {
        const char *title, *w, *h, *dpi;
        bool ok;
    } cases[] = {
        {"New", "1280", "720", "72", true},  {"", "1280", "720", "72", false},   {"   ", "1280", "720", "72", false},
        {"New", "0", "720", "72", false},    {"New", "1280", "x", "72", false},  {"New", "1280", "720", "-1", false},
        {"New", "1280", "720", "0", true},   {"New", "1280.5", "720", "72", true}, {"New", "0.00002", "1", "1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newImageInputValid(c.title, c.w, c.h, c.dpi, kC), c.ok) << c.title << " " << c.w << " " << c.h;

    // 210 / 25.4 × 300 = 2480.31 gives 2480, and 297 / 25.4 × 300 = 3507.87 gives 3508.
    NewImageSize a4 = newImagePixelSize("210", "297", "300", MeasureUnit::Millimetres, kC);
    EXPECT_TRUE(a4.error.isEmpty());
    EXPECT_EQ(a4.width, 2480);
    EXPECT_EQ(a4.height, 3508);
    EXPECT_EQ(a4.dpi, 300);
    NewImageSize zeroDpiPixels = newImagePixelSize("640", "480", "0", MeasureUnit::Pixels, kC);
    EXPECT_TRUE(zeroDpiPixels.error.isEmpty());
    EXPECT_EQ(zeroDpiPixels.width, 640);
    // Millimetres need a DPI to become pixels, so DPI 0 gives this message.
    EXPECT_EQ(newImagePixelSize("210", "297", "0", MeasureUnit::Millimetres, kC).message(),
              "Cannot convert pixels. DPI not set");
    // In pixels, both the sizes and the DPI must be whole numbers; the message quotes the text
    // that failed.
    EXPECT_EQ(newImagePixelSize("1280.5", "720", "72", MeasureUnit::Pixels, kC).message(),
              "'1280.5' is not a valid integer value");
    EXPECT_EQ(newImagePixelSize("1280", "720", "72.5", MeasureUnit::Pixels, kC).message(),
              "'72.5' is not a valid integer value");
    // Sizes that cannot be allocated are refused instead of being attempted.
    EXPECT_FALSE(newImagePixelSize("100000", "100000", "72", MeasureUnit::Pixels, kC).error.isEmpty());
    EXPECT_FALSE(newImagePixelSize("0.001", "1", "72", MeasureUnit::Inches, kC).error.isEmpty());
}

TEST(NewImageRules, TemplateCatalogueCaptionsAndPictures) {
    // The categories come in this order with these template counts; index 1 is Print and its
    // template 1 is A4.
    const auto catalogue = templateCatalogue();
    ASSERT_EQ(catalogue.size(), 7u);
    const char* names[] = {"Social", "Print", "Photo", "Screen", "Mobile", "Ads", "2n"};
    const size_t counts[] = {11, 9, 8, 9, 15, 14, 9};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_STREQ(catalogue[i].name, names[i]);
        EXPECT_EQ(catalogue[i].templates.size(), counts[i]) << names[i];
    }
    const ImageTemplate& a4 = catalogue[1].templates[1];
    EXPECT_EQ(templateCaption(a4, "mm", kC), "A4 210 x 297 mm");
    EXPECT_EQ(templateCaption(catalogue[1].templates[6], "inches", kC), "Letter 8.5 x 11 inches");
    // A caption is the template name, a space and the size, so this "2n" template's caption begins
    // with a space.
    EXPECT_EQ(templateCaption(catalogue[6].templates[0], "pixels", kC), " 16 x 16 pixels");
    EXPECT_EQ(catalogue[4].templates[0].height, 900);
    // The argument sets the DPI of this template in the fifth category.
    EXPECT_EQ(templateCatalogue(96)[4].templates[5].dpi, 96);

    // A4 in a 100-pixel square: margin 10, scale 80/297; corners (22, 10) and (78, 90).
    EXPECT_EQ(templateOutlineRect(a4, 100), QRect(QPoint(22, 10), QPoint(77, 89)));
    const QImage icon = templateIcon(a4, 100);
    EXPECT_EQ(qAlpha(icon.pixel(50, 50)), 0);   // inside: transparent
    EXPECT_EQ(qAlpha(icon.pixel(5, 5)), 0);     // margin: transparent
    // (22, 50) lies on the left edge of that outline rect.
    EXPECT_EQ(icon.pixel(22, 50), qRgb(255, 255, 255)); // the white outline
}

class NewImageDialogTest : public test::WindowTest {
protected:
    void SetUp() override {
        // The default locale is set before the base SetUp, so forms created in the tests write
        // "8.27" with a dot.
        QLocale::setDefault(QLocale::c());
        WindowTest::SetUp();
    }
    template <class T> static T* child(QWidget* parent, const char* name) {
        T* w = parent->findChild<T*>(name);
        // EXPECT rather than ASSERT reports a missing widget by its name but still returns,
        // handing the caller a null pointer.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(NewImageDialogTest, TemplatesUnitsAndOkState) {
    TFormNewImage form;
    form.show();
    QApplication::processEvents();
    auto* edWidth = child<QLineEdit>(&form, "EdWidth");
    auto* edHeight = child<QLineEdit>(&form, "EdHeight");
    auto* edDPI = child<QLineEdit>(&form, "edDPI");
    auto* units = child<QComboBox>(&form, "cmbUnits");
    auto* category = child<QComboBox>(&form, "cmbTemplateCategory");
    auto* ok = child<QPushButton>(&form, "Button1");
    auto* title = child<QLineEdit>(&form, "Edit1");
    EXPECT_EQ(form.windowTitle(), "Create New Image");
    EXPECT_EQ(title->text(), "New");
    EXPECT_EQ(edWidth->text(), "1280");
    EXPECT_EQ(category->count(), 7);
    // The first category starts selected, with its 11 template buttons.
    EXPECT_EQ(form.templateButtons().size(), 11);
    EXPECT_TRUE(ok->isEnabled());

    // "2n": nine buttons whose captions begin with a space.
    category->setCurrentIndex(6);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it to run the dialog's handler.
    emit category->activated(6);
    ASSERT_EQ(form.templateButtons().size(), 9);
    EXPECT_EQ(form.templateButtons().first()->text(), " 16 x 16 pixels");

    // Picking A4, then switching to inches converts from millimetres (the template's unit).
    category->setCurrentIndex(1);
    emit category->activated(1);
    QTest::mouseClick(form.templateButtons()[1], Qt::LeftButton);
    EXPECT_EQ(edWidth->text(), "210");
    EXPECT_EQ(edHeight->text(), "297");
    // Index 3 is the millimetre entry set by the template, and the A4 DPI of 300 comes with it.
    EXPECT_EQ(units->currentIndex(), 3);
    EXPECT_EQ(edDPI->text(), "300");
    units->setCurrentIndex(1);
    emit units->activated(1);
    // 210 / 25.4 = 8.268 gives "8.27", and 297 / 25.4 = 11.693 gives "11.69".
    EXPECT_EQ(edWidth->text(), "8.27");
    EXPECT_EQ(edHeight->text(), "11.69");

    // Blank title: OK disabled and Enter does nothing.
    title->setText("  ");
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClick(&form, Qt::Key_Return);
    // tag stays 0 while the dialog is refused; an accepted Return closes the form and sets tag to
    // 1.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.tag(), 0);
    title->setText("Poster");
    EXPECT_TRUE(ok->isEnabled());
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.tag(), 1);

    // The next showing proposes "New" again and keeps size, unit and DPI.
    form.show();
    QApplication::processEvents();
    // Reopening resets the title and tag but keeps the last width, unit and DPI.
    EXPECT_EQ(title->text(), "New");
    EXPECT_EQ(edWidth->text(), "8.27");
    EXPECT_EQ(units->currentIndex(), 1);
    EXPECT_EQ(form.tag(), 0);
    // The colour button follows the fill choice.
    auto* fill = child<QComboBox>(&form, "ComboBox1");
    auto* colour = child<QWidget>(&form, "IEColorButton1");
    EXPECT_FALSE(colour->isEnabled());
    fill->setCurrentIndex(2);
    // Fill index 2 enables the colour button; the fill selected at first leaves it disabled.
    EXPECT_TRUE(colour->isEnabled());
    form.close();
}

TEST_F(NewImageDialogTest, ActionNewCreatesA4PageAt300Dpi) {
    MainWindow window;
    window.show();
    QApplication::processEvents();
    auto* form = window.findChild<TFormNewImage*>();
    ASSERT_NE(form, nullptr);
    // The timer is queued before the trigger and must fire while the action is still running,
    // which is when it fills in and confirms the dialog.
    QTimer::singleShot(0, [&] {
        auto* category = child<QComboBox>(form, "cmbTemplateCategory");
        category->setCurrentIndex(1);
        emit category->activated(1);
        QTest::mouseClick(form->templateButtons()[1], Qt::LeftButton);
        child<QLineEdit>(form, "Edit1")->setText("Flyer");
        QTest::mouseClick(child<QPushButton>(form, "Button1"), Qt::LeftButton);
    });
    window.action("ActionNew")->trigger();
    ASSERT_EQ(window.pgcEditor()->count(), 1);
    VariantView* view = window.ActiveImageEnView();
    ASSERT_NE(view, nullptr);
    // A4 at 300 DPI becomes a page of 2480 × 3508 pixels.
    EXPECT_EQ(view->document().canvasSize(), QSize(2480, 3508));
    EXPECT_TRUE(messages.empty());

    // DPI 0 with millimetres: the error is shown and nothing is created.
    QTimer::singleShot(0, [&] {
        child<QLineEdit>(form, "edDPI")->setText("0");
        QTest::mouseClick(child<QPushButton>(form, "Button1"), Qt::LeftButton);
    });
    window.action("ActionNew")->trigger();
    // The failed creation leaves the one page from before.
    EXPECT_EQ(window.pgcEditor()->count(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cannot convert pixels. DPI not set");
}

} // namespace
