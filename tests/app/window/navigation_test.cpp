// What a user touches first with a photo open: zoom presets, Zoom to Fit, the zoom field, the
// tabs list with many pages, rulers and zoom filter on every view, honest enabled states, undo.
#include "support/window_test.h"
#include "app/tabs/tabs_list.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "project/print_preview.h"
#include "project/view_commands.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kestrova;

// parseZoomField accepts only a positive whole number, allowing surrounding spaces and one
// trailing percent sign. Every other input gives no value, which value_or turns into 0 here. For
// example, "12.5", "-5", "0" and "50%%" are all rejected.
TEST(ZoomField, TypedZoomIsAPositiveWholeNumber) {
    const std::pair<const char*, int> cases[] = {
        {"250", 250}, {" 75% ", 75}, {"1%", 1}, {"%", 0}, {"", 0}, {"0", 0}, {"-5", 0}, {"12.5", 0}, {"abc", 0},
        {"50%%", 0}, {"3200", 3200},
    };
    for (const auto& [text, zoom] : cases)
        EXPECT_EQ(parseZoomField(text).value_or(0), zoom) << text;
}

// The page is 4800 by 6600 device pixels. 300 pixels at 300 dpi printed at 600 dpi make 600 device
// pixels, and centring gives left (4800-600)/2 = 2100 and top (6600-300)/2 = 3150. The large
// picture would be 57600 by 28800 and is scaled by 1/12 to 4800 by 2400, giving top (6600-2400)/2
// = 2100.
TEST(PrintPlacement, PrintedSizeShrinksToThePageAndCentres) {
    const QRect page(0, 0, 4800, 6600); // a page at 600 dpi
    // 300 x 150 pixels at 300 dpi: one inch by half an inch, 600 x 300 device pixels.
    EXPECT_EQ(printPlacement({300, 150}, 300, page, 600), QRect(2100, 3150, 600, 300));
    // Too large: shrunk to the page width, proportions kept.
    EXPECT_EQ(printPlacement({9600, 4800}, 100, page, 600), QRect(0, 2100, 4800, 2400));
    // An unknown resolution counts as 96 dpi.
    EXPECT_EQ(printPlacement({96, 96}, 0, page, 600).size(), QSize(600, 600));
    // A picture with zero width gives a null rectangle.
    EXPECT_TRUE(printPlacement({0, 10}, 96, page, 600).isNull());
}

namespace {

// Shows a 1000 by 700 main window and waits until it is exposed, so checks that depend on
// geometry, such as whether a tab is visible, see real sizes.
class NavigationTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Opens a new editor page for /photos/p.jpg with a picture of the given size. It processes
    // events before returning, so the new view has settled before the caller reads its zoom.
    VariantView* openBlank(int w = 2000, int h = 1500) {
        VariantView* v = window->CreateEditorTab("/photos/p.jpg", 0, true, w, h, 2, QColor(200, 40, 10), 72);
        QApplication::processEvents();
        return v;
    }
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(NavigationTest, PresetsFitAndTheZoomField) {
    VariantView* view = openBlank();
    ASSERT_TRUE(view);
    // The first zoom is the fitted one, and a 2000 by 1500 picture in this window fits below 100
    // %.
    const double fitted = view->zoom();
    EXPECT_LT(fitted, 1.0);
    window->action("ActionView_200")->trigger();
    EXPECT_DOUBLE_EQ(view->zoom(), 2.0);
    auto* field = window->findChild<QLineEdit*>("EdZoom");
    ASSERT_TRUE(field && field->isEnabled());
    EXPECT_EQ(field->text(), "200%");
    // Ctrl+F brings the picture back into the view.
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->zoom(), fitted);

    // Spaces and a percent sign are accepted, and the field is rewritten as "350%". A lone "%"
    // parses to nothing and leaves the zoom unchanged.
    field->setText(" 350% ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(view->zoom(), 3.5);
    EXPECT_EQ(field->text(), "350%");
    field->setText("%");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(view->zoom(), 3.5) << "ignored";
}

TEST_F(NavigationTest, ManyTabsKeepTheActiveOneInViewAndTheListJumps) {
    // Fourteen pages are opened with the newest one current, so the tab bar must scroll far enough
    // that tab 13 lies fully inside it.
    for (int i = 0; i < 14; ++i)
        window->CreateEditorTab(QString("/photos/photo %1.jpg").arg(i), 0, true, 40, 30, 1);
    QTabWidget* pages = window->pgcEditor();
    ASSERT_EQ(pages->count(), 14);
    ASSERT_EQ(pages->currentIndex(), 13);
    QApplication::processEvents();
    QTabBar* bar = pages->tabBar();
    EXPECT_TRUE(bar->rect().contains(bar->tabRect(13))) << "the newest tab shows";

    auto* button = window->findChild<QToolButton*>("btnTabsList");
    ASSERT_TRUE(button && button->isVisible());
    button->click();
    auto* list = window->findChild<TfrmTabsList*>("TfrmTabsList");
    ASSERT_TRUE(list && list->isVisible());
    ASSERT_EQ(list->list()->count(), 14);
    EXPECT_EQ(list->list()->currentRow(), 13);
    // List entries show the file's base name, without folder or extension.
    EXPECT_EQ(list->list()->item(2)->text(), "photo 2");
    QListWidgetItem* item = list->list()->item(2);
    // Clicking the centre of an entry switches to that page, closes the list and brings that tab
    // back into the bar's visible area.
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, list->list()->visualItemRect(item).center());
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(bar->rect().contains(bar->tabRect(2)));
}

// View menu settings must reach every open view and also views opened afterwards. After choosing
// nearest neighbour, each view reports zoom filter 7 and stops smooth sampling.
TEST_F(NavigationTest, RulersUnitsAndZoomFilterReachEveryOpenView) {
    VariantView* first = openBlank(300, 200);
    VariantView* second = openBlank(300, 200);
    window->action("ActionRulers")->trigger();
    EXPECT_TRUE(first->rulersVisible() && second->rulersVisible());
    window->findChild<QAction*>("ActionRulersUnit_2")->trigger();
    window->action("ActionZoomFilter_NearestNeighbor")->trigger();
    for (VariantView* v : {first, second}) {
        EXPECT_EQ(v->zoomFilter(), 7);
        EXPECT_FALSE(v->renderer().smoothSampling());
    }
    VariantView* third = openBlank(300, 200);
    EXPECT_TRUE(third->rulersVisible()) << "a new view takes the settings too";
    EXPECT_FALSE(third->renderer().smoothSampling());
    window->action("ActionZoomFilter_Bicubic")->trigger();
    EXPECT_TRUE(first->renderer().smoothSampling());
}

// At zoom 10 each source pixel covers 10 output pixels, so output 0 to 9 is red and 10 to 19 is
// blue. At zoom 5, output pixel 4 is the last red one, right next to the edge.
TEST_F(NavigationTest, PixelsAreSquaresFromTheGridZoomOn) {
    // A 2 x 1 picture: red and blue. At 1000 % the boundary between them is a hard edge even
    // with smooth sampling, while at 500 % it is blended.
    Bitmap px(2, 1, PixelFormat::Rgb24);
    // Samples are stored row by row as RGB: the first pixel is (200, 40, 10) and the second is (0,
    // 0, 255).
    const std::uint8_t samples[] = {200, 40, 10, 0, 0, 255};
    std::copy(std::begin(samples), std::end(samples), px.row(0));
    std::vector<std::unique_ptr<Document>> docs;
    docs.push_back(Document::fromBitmap(px, 96));
    VariantView* view = window->addProjectPage("/photos/two.png", std::move(docs));
    const QImage sharp = view->renderer().renderNow(QRect(0, 0, 2, 1), 10.0);
    ASSERT_EQ(sharp.width(), 20);
    EXPECT_EQ(QColor(sharp.pixel(9, 0)), QColor(200, 40, 10));
    EXPECT_EQ(QColor(sharp.pixel(10, 0)), QColor(0, 0, 255));
    const QImage smooth = view->renderer().renderNow(QRect(0, 0, 2, 1), 5.0);
    EXPECT_NE(QColor(smooth.pixel(4, 0)), QColor(200, 40, 10)) << "blended next to the edge";
}

TEST_F(NavigationTest, HonestControlsAndClipboardCommands) {
    openBlank(64, 48);
    // Tools that come later are disabled and say so; the zoom field works.
    auto* brush = window->findChild<QToolButton*>("btnShapeTool");
    EXPECT_FALSE(brush->isEnabled());
    EXPECT_TRUE(brush->toolTip().contains("not available")) << brush->toolTip().toStdString();
    EXPECT_TRUE(window->findChild<QWidget*>("btnLayerAdd")->isEnabled());
    EXPECT_TRUE(window->findChild<QWidget*>("btAddVersion")->isEnabled());

    // With the photo shown, the view has the keyboard: Copy and Cut work, Paste needs a picture.
    QApplication::clipboard()->setText("just text");
    QApplication::processEvents();
    EXPECT_TRUE(window->action("ActionCopy")->isEnabled());
    EXPECT_TRUE(window->action("ActionCut")->isEnabled());
    EXPECT_FALSE(window->action("ActionPaste")->isEnabled());
    window->action("ActionCopy")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(window->action("ActionPaste")->isEnabled());

    // Paste is one undo step that Ctrl+Z takes back.
    Document& doc = window->ActiveImageEnView()->document();
    window->action("ActionPaste")->trigger();
    EXPECT_EQ(doc.layers().count(), 2);
    ASSERT_TRUE(window->action("ActionUndo")->isEnabled());
    QTest::keyClick(window->ActiveImageEnView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc.layers().count(), 1);
    EXPECT_TRUE(window->action("ActionRedo")->isEnabled());
    window->action("ActionRedo")->trigger();
    EXPECT_EQ(doc.layers().count(), 2);
}

TEST_F(NavigationTest, ColourDepthTellsAlphaAndSixteenBits) {
    struct Case {
        PixelFormat format;
        bool alpha;
        const char* shown;
    } cases[] = {
        {PixelFormat::Rgb24, false, " Color Depth: 24 bit (16.7M colors)"},
        {PixelFormat::Rgb24, true, " Color Depth: 32 bit"},
        {PixelFormat::Rgb48, false, " Color Depth: 48 bit"},
        {PixelFormat::Rgb48, true, " Color Depth: 64 bit"},
        {PixelFormat::Gray8, false, " Color Depth: 8 bit (256 colors)"},
        {PixelFormat::Palette8, true, " Color Depth: 8 bit (256 colors)"},
    };
    // Each case opens a new page, and the status label must follow it. Alpha adds 8 bits to Rgb24
    // (24 becomes 32) and 16 bits to Rgb48 (48 becomes 64), while the palette picture still reads
    // 8 bit.
    for (const Case& c : cases) {
        Bitmap b(4, 4, c.format);
        if (c.alpha)
            b.ensureAlpha();
        std::vector<std::unique_ptr<Document>> docs;
        docs.push_back(Document::fromBitmap(b, 96));
        window->addProjectPage("/photos/d.png", std::move(docs));
        EXPECT_EQ(window->findChild<QLabel*>("lblStatusColorDepth")->text(), c.shown);
    }
}

// Duplicating must produce a new active page that keeps the modified flag, canvas size, file name
// and merged pixels of the original.
TEST_F(NavigationTest, DuplicateImageCopiesTheVariantIntoANewPage) {
    VariantView* view = openBlank(64, 48);
    view->document().setModified(true);
    window->action("ActionImageDuplicate")->trigger();
    ASSERT_EQ(window->pgcEditor()->count(), 2);
    VariantView* copy = window->ActiveImageEnView();
    ASSERT_NE(copy, view);
    EXPECT_TRUE(copy->document().isModified());
    EXPECT_EQ(copy->document().canvasSize(), QSize(64, 48));
    EXPECT_EQ(copy->TheFileName(), "/photos/p.jpg");
    EXPECT_EQ(copy->document().mergeAll(false).toQImage(), view->document().mergeAll(false).toQImage());
}
