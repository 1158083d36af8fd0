// The folder dialog of Save As and Export starts from the user's places, not from "/": the tree
// begins at the place holding the chosen folder, and a place is one click away.
#include "project/export/form_folder_and_format_selection.h"
#include "support/window_test.h"
#include "widgets/folder_places.h"

#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Each test gets a fresh folder dialog, and its folder tree, place list and folder edit are found
// by object name. All paths are cleaned so they compare equal to the paths the dialog reports.
class ExportDialogPlaces : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        home = QDir::cleanPath(QDir::homePath());
        pictures = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        documents = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        // Pictures/2024/May is needed by the recent-folder test and Documents by the place-click
        // test. mkpath also succeeds when the folders already exist.
        ASSERT_TRUE(QDir().mkpath(pictures + "/2024/May"));
        ASSERT_TRUE(QDir().mkpath(documents));
        dialog = std::make_unique<TFormFolderAndFormatSelection>();
        tree = dialog->findChild<QTreeView*>("IEFolderTree1");
        places = dialog->findChild<FolderPlacesList*>("lbPlaces");
        edit = dialog->findChild<QLineEdit*>("Edit1");
        ASSERT_TRUE(tree && places && edit);
    }
    QString treeRoot() const {
        // The tree's model is cast to QFileSystemModel so the root and current indexes can be
        // turned back into paths and compared with the expected folders.
        return static_cast<QFileSystemModel*>(tree->model())->filePath(tree->rootIndex());
    }
    QString treeCurrent() const {
        return static_cast<QFileSystemModel*>(tree->model())->filePath(tree->currentIndex());
    }
    // When no place is selected this returns an empty string, which is what the
    // outside-every-place test expects.
    QString currentPlace() const { return places->currentItem() ? places->currentItem()->text() : QString(); }

    QString home, pictures, documents;
    std::unique_ptr<TFormFolderAndFormatSelection> dialog;
    QTreeView* tree = nullptr;
    FolderPlacesList* places = nullptr;
    QLineEdit* edit = nullptr;
};

} // namespace

TEST_F(ExportDialogPlaces, WithoutARecentFolderTheTreeStartsAtHome) {
    // With an empty recent folder the dialog falls back to home. Home fills the edit, roots the
    // tree and is the selected place. The list then runs Pictures at row 1 and Documents at row 2.
    dialog->prepare(FolderFormatLayout::ExportAs, QString(), "photo", QSize(60, 40));
    dialog->show();
    EXPECT_EQ(edit->text(), home);
    EXPECT_EQ(treeRoot(), home);
    EXPECT_EQ(currentPlace(), "Home");
    ASSERT_GE(places->count(), 3);
    EXPECT_EQ(places->item(1)->text(), "Pictures");
    EXPECT_EQ(places->item(2)->text(), "Documents");
}

TEST_F(ExportDialogPlaces, ARecentFolderOpensInsideItsPlace) {
    // The chosen folder is two levels inside Pictures, so the tree is rooted at Pictures and
    // Pictures is the selected place, not home.
    dialog->prepare(FolderFormatLayout::SaveAs, pictures + "/2024/May", "photo", QSize(60, 40));
    dialog->show();
    EXPECT_EQ(treeRoot(), pictures);
    EXPECT_EQ(currentPlace(), "Pictures");
    // The file system model reads folders in the background, so the current index is polled for up
    // to 3 s instead of being read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return treeCurrent() == pictures + "/2024/May"; }, 3000))
        << treeCurrent().toStdString();
    EXPECT_EQ(edit->text(), pictures + "/2024/May");
}

TEST_F(ExportDialogPlaces, ClickingAPlaceChoosesItAndStartsTheTreeThere) {
    dialog->prepare(FolderFormatLayout::ExportAllToFolder, pictures + "/2024", "photo", QSize(60, 40));
    dialog->show();
    // Row 2 is Documents, as the first test checks. Clicking the centre of its rectangle on the
    // viewport goes through the same path as a user's click.
    QListWidgetItem* item = places->item(2);
    QTest::mouseClick(places->viewport(), Qt::LeftButton, {}, places->visualItemRect(item).center());
    EXPECT_EQ(edit->text(), documents);
    EXPECT_EQ(treeRoot(), documents);
    EXPECT_EQ(currentPlace(), "Documents");
}

TEST_F(ExportDialogPlaces, AFolderOutsideEveryPlaceShowsTheWholeTree) {
    QTemporaryDir elsewhere; // under the temporary folder, outside home
    // If the temporary folder lay under home, Home would hold it and this case would not test the
    // fallback.
    ASSERT_FALSE(elsewhere.path().startsWith(home + "/"));
    dialog->prepare(FolderFormatLayout::ExportAs, elsewhere.path(), "photo", QSize(60, 40));
    dialog->show();
    // No place holds the folder, so the tree starts at the file system root and no place is
    // selected, while the edit still shows the cleaned path.
    EXPECT_EQ(treeRoot(), QDir::rootPath());
    EXPECT_EQ(currentPlace(), QString());
    EXPECT_EQ(edit->text(), QDir::cleanPath(elsewhere.path()));
}
