// Closing project pages: painted close buttons, the save question with "No to All", Close All and
// the window's close query.
#include "services/settings/settings_store.h"
#include "widgets/close_tab_geometry.h"
#include "widgets/close_tab_sheet.h"
#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QLayout>
#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;

// Tests the drawing of a project tab and closing project pages of the main window. The first test
// checks the pure geometry helpers: where the close button sits inside a tab and how a long
// caption is cut to a pixel width. The fixture then builds a real MainWindow and replaces the
// message dialog with a hook that records every question and returns queued answers. That lets
// each test script "Save changes?" replies and check which pages survive a window close, Close
// All, or a click on a painted close button.
TEST(CloseTabGeometry, ButtonPlacementAndCaptionEliding) {
    const QRect tab(100, 0, 250, 23);
    // For the 250-pixel tab starting at x 100, the 14x14 button lands at (328, 4) with the flag
    // set and at (330, 8) without it: 2 px further left and 4 px higher.
    EXPECT_EQ(closeButtonRect(tab, true), QRect(328, 4, 14, 14));
    EXPECT_EQ(closeButtonRect(tab, false), QRect(330, 8, 14, 14));

    const QFontMetrics fm(QApplication::font());
    const QString longName = "a very long project name that cannot possibly fit into the tab *";
    const QString shown = elidedTabCaption(longName, fm, 120);
    // The trailing "*" survives after the ellipsis. The width check drops it with chopped(1), so
    // the 120 px limit covers the text plus "..." only.
    EXPECT_TRUE(shown.endsWith("...*")) << shown.toStdString();
    EXPECT_LE(fm.horizontalAdvance(shown.chopped(1)), 120);
    EXPECT_EQ(elidedTabCaption("beach", fm, 120), "beach");

    // A handed-over path of 64 KB: the longest start that fits, measured a few times only.
    const QString huge = QString("x").repeated(64 * 1024) + " *";
    const QString cut = elidedTabCaption(huge, fm, 120);
    EXPECT_TRUE(cut.endsWith("x...*")) << cut.toStdString();
    EXPECT_LE(fm.horizontalAdvance(cut.chopped(1)), 120);
    // Subtracting the four characters of "...*" leaves the count of x's that were kept.
    const qsizetype kept = cut.size() - 4; // the x's before "...*"
    // Adding one more x must overflow 120 px, which proves the cut kept the longest prefix that
    // fits and not just some prefix.
    EXPECT_GT(fm.horizontalAdvance(QString("x").repeated(kept + 1) + "..."), 120) << "one more would not fit";
}

namespace {

class ClosePagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing the settings file gives each test default settings.
        QFile::remove(settingsFilePath());
        LoadTranslationsFrom(QApplication::applicationDirPath() + "/transl.dt", "en");
        setMessageDlgHook([this](const MessageDlgRequest& r) {
            asked.push_back(r.message);
            offeredNoToAll.push_back(r.buttons & mbNoToAll);
            // When the queued answers run out, every further question is answered No. A test
            // therefore only queues the replies it cares about.
            const int answer = answers.empty() ? int(mrNo) : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return answer;
        });
        window = std::make_unique<MainWindow>();
        window->show();
    }
    void TearDown() override { setMessageDlgHook({}); }

    // A page with one variant of `name`, modified or not.
    void addPage(const QString& name, bool modified) {
        TCloseTabSheet* page = window->createProjectPage("/photos/" + name + ".jpg");
        auto doc = Document::createBlank(32, 32, PixelFormat::Rgb24, BlankBody::White);
        doc->settings().fileName = "/photos/" + name + ".jpg";
        doc->setModified(modified);
        auto* view = new VariantView(std::move(doc), page);
        page->layout()->addWidget(view);
        view->show();
        window->insertProjectPage(page);
    }
    QStringList pageNames() const {
        QStringList names;
        for (int i = 0; i < window->pgcEditor()->count(); ++i)
            names << window->pgcEditor()->tabText(i);
        return names;
    }

    // answers is consumed front first by the hook. asked and offeredNoToAll grow together, one
    // entry per question.
    std::unique_ptr<MainWindow> window;
    std::vector<int> answers;
    std::vector<QString> asked;
    std::vector<bool> offeredNoToAll;
};

} // namespace

TEST_F(ClosePagesTest, WindowCloseAsksFromTheLastPageAndNoToAllClosesTheRest) {
    addPage("one", true);
    addPage("two", true);
    addPage("three", true);
    // Only "three" is asked about. No to All then closes "one" and "two" without a question, and
    // the flag is cleared again once the close ends.
    answers = {int(mrNoToAll)};
    EXPECT_TRUE(window->close());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Save changes to \"three\"?");
    EXPECT_TRUE(offeredNoToAll[0]);
    EXPECT_EQ(window->pgcEditor()->count(), 0);
    EXPECT_FALSE(window->NoToAllClicked);
}

TEST_F(ClosePagesTest, CancelKeepsTheWindowWithThePagesNotYetAskedAbout) {
    addPage("one", true);
    addPage("two", true);
    addPage("three", true);
    // "three" is closed on No, and Cancel on "two" stops the close, so "one" and "two" stay open.
    answers = {int(mrNo), int(mrCancel)};
    EXPECT_FALSE(window->close());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(pageNames(), QStringList({"one *", "two *"}));
    EXPECT_FALSE(window->ClosingAllTabs);
}

TEST_F(ClosePagesTest, CloseAllAsksWithoutNoToAllAndUnmodifiedPagesCloseSilently) {
    addPage("one", false);
    addPage("two", true);
    addPage("three", false);
    // Close All asks only about the modified "two" and never offers No to All. The start screen
    // shows again once no page is left.
    window->ActionCloseAllExecute();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(offeredNoToAll[0]);
    EXPECT_EQ(window->pgcEditor()->count(), 0);
    EXPECT_FALSE(window->findChild<QWidget*>("panStartScreen")->isHidden());
}

TEST_F(ClosePagesTest, CloseButtonClosesOnlyWhenReleasedInside) {
    addPage("one", false);
    addPage("two", false);
    auto* bar = window->findChild<TClosePageControlHandler*>();
    ASSERT_TRUE(bar);
    bar->repaint();
    QApplication::processEvents();
    auto* page = qobject_cast<TCloseTabSheet*>(window->pgcEditor()->widget(1));
    // The second page's close button is pressed. The point 60 px to the left lies outside that
    // button.
    const QPoint inside = page->fCloseButtonRect.center();
    const QPoint outside = inside - QPoint(60, 0);

    // Pressing inside and releasing outside must not close the page. A press and release both
    // inside closes exactly one page.
    QTest::mousePress(bar, Qt::LeftButton, {}, inside);
    QTest::mouseMove(bar, outside);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, outside);
    EXPECT_EQ(window->pgcEditor()->count(), 2);

    QTest::mousePress(bar, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, inside);
    EXPECT_EQ(window->pgcEditor()->count(), 1);
}

TEST_F(ClosePagesTest, TabCaptionsAndHints) {
    addPage("beach", false);
    EXPECT_EQ(pageNames(), QStringList({"beach"}));
    EXPECT_EQ(window->pgcEditor()->tabToolTip(0), "beach");
    window->ActiveImageEnView()->document().setModified(true);
    // After the document is marked modified, this refresh appends " *" to the caption.
    window->UpdatePageCaptionAndHint(-1);
    EXPECT_EQ(pageNames(), QStringList({"beach *"}));
}
