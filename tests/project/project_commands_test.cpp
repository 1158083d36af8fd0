// Project files in the window: save and reopen, recent files, Open and Place, dropped files.
#include "services/settings/settings_store.h"
#include "support/window_test.h"
#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "project/project_commands.h"
#include "project/recent_files.h"
#include "project/variant_list.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kestrova;

TEST(RecentFiles, NewestFirstWithoutDuplicatesAndAtMostFifteen) {
    RecentFiles r;
    r.add("/a/one.jpg");
    r.add("/a/two.jpg");
    // Paths are compared without regard to letter case. The spelling added last is kept and moves
    // to the top.
    r.add("/A/ONE.jpg"); // the same file in other letter case moves to the top
    EXPECT_EQ(r.paths(), QStringList({"/A/ONE.jpg", "/a/two.jpg"}));
    // Sixteen more paths push the list past kMaxEntries. The oldest entries, including
    // "/a/two.jpg", are dropped, and the last added comes first.
    for (int i = 0; i < 16; ++i)
        r.add(QString("/b/%1.jpg").arg(i));
    EXPECT_EQ(r.paths().size(), RecentFiles::kMaxEntries);
    EXPECT_EQ(r.paths().first(), "/b/15.jpg");
    EXPECT_FALSE(r.paths().contains("/a/two.jpg"));

    QTemporaryDir dir;
    const QString file = dir.filePath("recent.txt");
    r.save(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The saved file begins with the UTF-8 byte order mark EF BB BF.
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBF"));
    RecentFiles back;
    back.load(file);
    // Loading restores the same paths in the same order.
    EXPECT_EQ(back.paths(), r.paths());
}

namespace {

class ProjectCommandsTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->show();
        commands = window->findChild<ProjectCommands*>();
        ASSERT_TRUE(commands);
    }

    // variantNames returns the names of the variant views on the tab shown now.
    QStringList variantNames() const {
        QStringList n;
        for (VariantView* v : window->variantViews(window->pgcEditor()->currentIndex()))
            n << v->VersionName();
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    ProjectCommands* commands = nullptr;
};

} // namespace

TEST_F(ProjectCommandsTest, SavedProjectOpensWithTheSameVariantsOrderAndSettings) {
    window->CreateEditorTab("/photos/beach.jpg", 0, true, 120, 80, 2, QColor(10, 200, 30), 300);
    auto* list = window->findChild<VariantList*>();
    // Each click adds a variant, so the page ends with three.
    list->btAddVersionClick();
    list->btAddVersionClick();
    window->variantViews(0)[1]->document().settings().snapToGrid = true;
    window->variantViews(0)[1]->document().settings().snapDistance = 17;
    // Per the expectations below, this name reopens as "a": the part from ';' on is not kept.
    window->variantViews(0)[2]->setVersionName("a;b");

    const QString path = dir.filePath("trip.kstv");
    ASSERT_TRUE(commands->saveActivePageTo(path));
    // After saving, the tab text loses its trailing "*" modified mark.
    EXPECT_FALSE(window->pgcEditor()->tabText(0).endsWith("*"));
    window->ActionCloseExecute();
    QApplication::processEvents();
    ASSERT_EQ(window->pgcEditor()->count(), 0);

    ASSERT_TRUE(window->CreateEditorTab(path));
    const QList<VariantView*> views = window->variantViews(0);
    ASSERT_EQ(views.size(), 3);
    EXPECT_EQ(variantNames(), QStringList({"Original", "Copy 1 of Original", "a"}));
    // After reopening, only the first variant's view is shown.
    EXPECT_FALSE(views[0]->isHidden());
    EXPECT_TRUE(views[1]->isHidden() && views[2]->isHidden());
    EXPECT_TRUE(views[1]->document().settings().snapToGrid);
    EXPECT_EQ(views[1]->document().settings().snapDistance, 17);
    // The DPI of 300 given to CreateEditorTab is saved and read back.
    EXPECT_DOUBLE_EQ(views[0]->document().settings().dpiX, 300);
    EXPECT_EQ(window->pgcEditor()->tabText(0), "trip.kstv");
    EXPECT_EQ(window->pgcEditor()->tabToolTip(0), path);
    EXPECT_EQ(commands->recentFiles().paths().first(), path);
}

TEST_F(ProjectCommandsTest, OpenAndPlaceAddsOneLayerAsOneUndoStep) {
    const QString photo = dir.filePath("place.png");
    ASSERT_EQ(QProcess::execute("convert", {"-size", "40x30", "xc:red", photo}), 0);
    window->CreateEditorTab("/photos/base.jpg", 0, true, 100, 100, 1);
    // Placing a file adds it as a layer over the base: two layers, one undo step captioned "Import
    // layer", and the page marked modified.
    commands->placeFiles({photo});
    Document& doc = window->ActiveImageEnView()->document();
    EXPECT_EQ(doc.layers().count(), 2);
    EXPECT_EQ(doc.undoStore().undoCount(), 1);
    EXPECT_EQ(doc.undoStore().undoCaption(0), "Import layer");
    EXPECT_TRUE(doc.isModified());
}

TEST_F(ProjectCommandsTest, DroppedFilesOpenEveryPage) {
    const QString single = dir.filePath("one.png");
    const QString pages = dir.filePath("two-pages.tif");
    ASSERT_EQ(QProcess::execute("convert", {"-size", "20x10", "xc:blue", single}), 0);
    // The TIFF holds two pages, one green and one white.
    ASSERT_EQ(QProcess::execute("convert", {"-size", "20x10", "xc:green", "xc:white", pages}), 0);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(single), QUrl::fromLocalFile(pages)});
    // A drop reaches the widget that accepted the drag when it entered.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The drop only arrives if the drag enter was accepted first, which the ASSERT makes sure of.
    QApplication::sendEvent(window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    // One tab for the PNG plus one for each TIFF page gives 3.
    EXPECT_EQ(window->pgcEditor()->count(), 3);
}

TEST_F(ProjectCommandsTest, MissingRecentFileIsReportedAndKept) {
    const QString gone = dir.filePath("gone.jpg");
    // The recent entry is added for a file that does not exist.
    commands->UpdateRecenttems(gone);
    commands->RecentItemClick(0);
    ASSERT_FALSE(messages.empty());
    // The message names only the file name, not its folder.
    EXPECT_EQ(messages.back(), "The file \"gone.jpg\" no longer exists at the specified path.");
    // The missing entry stays first in the list, and no tab is opened.
    EXPECT_EQ(commands->recentFiles().paths().first(), gone);
    EXPECT_EQ(window->pgcEditor()->count(), 0);
}
