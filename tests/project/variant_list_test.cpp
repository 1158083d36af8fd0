// Variants of a project: naming rules, thumbnails, duplicate, set as default, remove, rename.
#include "services/settings/settings_store.h"
#include "support/window_test.h"
#include "services/translation/translator.h"
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "project/export/variant_format_params.h"
#include "project/variant_list.h"
#include "engine/util/rounding.h"
#include "project/variant_names.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;

// The pattern's first %s takes the copy number and the second the source name. The number counts
// past the copies already listed (1, then 2), and copying a copy nests the names.
TEST(VariantNames, CopyNamesThumbnailsAndRounding) {
    const QString pattern = "Copy %s of %s";
    EXPECT_EQ(nextCopyName({"Original"}, "Original", pattern), "Copy 1 of Original");
    EXPECT_EQ(nextCopyName({"Original", "Copy 1 of Original"}, "Original", pattern), "Copy 2 of Original");
    EXPECT_EQ(nextCopyName({"Original", "Copy 1 of Original"}, "Copy 1 of Original", pattern),
              "Copy 1 of Copy 1 of Original");
    // Names compare with case when duplicating, without when renaming.
    EXPECT_EQ(nextCopyName({"copy 1 of a"}, "a", pattern), "Copy 1 of a");
    // Renaming is refused for a name equal to another one ignoring case (sky against Sky) and for
    // a name of only spaces.
    EXPECT_FALSE(renameAllowed({"Original", "Sky"}, "sky"));
    EXPECT_FALSE(renameAllowed({"Original"}, "  "));
    EXPECT_TRUE(renameAllowed({"Original", "Sky"}, "Sea"));

    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(int(roundHalfToEven(2.5)), 2);
    EXPECT_EQ(int(roundHalfToEven(3.5)), 4);
    // The longer side takes the given size and the other is scaled: 3000x1000 into 54 gives 54 by
    // 18. A zero side gives an empty QSize.
    EXPECT_EQ(variantThumbnailSize(3000, 1000, 54), QSize(54, 18));
    EXPECT_EQ(variantThumbnailSize(1000, 3000, 54), QSize(18, 54));
    EXPECT_EQ(variantThumbnailSize(10, 5, 53), QSize(53, 26)); // 26.5 → 26
    EXPECT_EQ(variantThumbnailSize(0, 100, 54), QSize());
}

namespace {

class VariantListTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->show();
        // One editor tab with a 300 by 100 picture, the 3:1 shape the thumbnail check relies on;
        // its single variant is Original.
        window->CreateEditorTab("/photos/beach.jpg", 0, true, 300, 100, 1, Qt::white, 72);
        // Both lookups return null when the widget is missing; the first test asserts list before
        // using it.
        list = window->findChild<VariantList*>();
        lbVersions = window->findChild<QListWidget*>("lbVersions");
    }

    QStringList rows() const {
        QStringList r;
        for (int i = 0; i < lbVersions->count(); ++i)
            r << lbVersions->item(i)->text();
        return r;
    }

    // The window owns the list and its widget, so the two raw pointers are valid only while window
    // lives.
    std::unique_ptr<MainWindow> window;
    VariantList* list = nullptr;
    QListWidget* lbVersions = nullptr;
};

} // namespace

TEST_F(VariantListTest, DuplicateNamesCopiesAndKeepsTheVisibleVariant) {
    ASSERT_TRUE(list);
    EXPECT_EQ(rows(), QStringList({"Original"}));
    FormatParams params = variantFormatParams(*window->ActiveImageEnView());
    // The quality is set on Original before copying, so the copy at index 2 shows that the
    // parameters travel with it.
    ASSERT_TRUE(params.set("jpeg.quality", 37));
    setVariantFormatParams(*window->ActiveImageEnView(), params);
    list->btAddVersionClick();
    list->btAddVersionClick();
    EXPECT_EQ(rows(), QStringList({"Original", "Copy 1 of Original", "Copy 2 of Original"}));
    // The copies carry the variant's output parameters.
    EXPECT_EQ(variantFormatParams(*window->variantViews(0).at(2)).intValue("jpeg.quality"), 37);
    // Adding copies leaves the selection and the visible variant on Original and marks the page
    // modified with " *".
    EXPECT_EQ(lbVersions->currentRow(), 0);
    EXPECT_EQ(window->ActiveImageEnView()->VersionName(), "Original");
    EXPECT_TRUE(window->pgcEditor()->tabText(0).endsWith(" *"));
    // Thumbnails fit the row's square keeping the 3:1 aspect ratio.
    ASSERT_EQ(list->VersionImages().size(), 3);
    // Integer side of the thumbnail square; a 3:1 picture gets side/3 rounded half to even as its
    // height, as 54 gives 18.
    const int side = VariantList::kItemHeight - VariantList::kItemHeight / 20;
    EXPECT_EQ(list->VersionImages()[0].size(), QSize(side, int(roundHalfToEven(side / 3.0))));
}

TEST_F(VariantListTest, SetAsDefaultMovesTheVariantFirst) {
    list->btAddVersionClick();
    list->btAddVersionClick();
    lbVersions->setCurrentRow(2);
    // lbVersionsClick(false) makes the selected row the visible variant, which set-as-default then
    // acts on.
    list->lbVersionsClick(false);
    EXPECT_EQ(window->ActiveImageEnView()->VersionName(), "Copy 2 of Original");
    list->btnSetAsMainVersionClick();
    // The chosen variant moves to the front while the others keep their order, both in the list
    // and in the window's views.
    EXPECT_EQ(rows(), QStringList({"Copy 2 of Original", "Original", "Copy 1 of Original"}));
    EXPECT_EQ(window->variantViews(0).first()->VersionName(), "Copy 2 of Original");
}

TEST_F(VariantListTest, RemoveAsksAndSelectsTheNeighbour) {
    list->btAddVersionClick();
    list->btAddVersionClick();
    lbVersions->setCurrentRow(2);
    list->lbVersionsClick(false);
    // answer and messages come from the WindowTest fixture: the first prompt is cancelled and
    // removes nothing, the second is confirmed.
    answer = mrCancel;
    list->btnRemoveVersionClick();
    EXPECT_EQ(rows().size(), 3);
    answer = mrYes;
    list->btnRemoveVersionClick();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "Remove the variant \"Copy 2 of Original\"?");
    EXPECT_EQ(rows(), QStringList({"Original", "Copy 1 of Original"}));
    // Removing the last row selects the row before it and shows that variant.
    EXPECT_EQ(lbVersions->currentRow(), 1);
    EXPECT_EQ(window->ActiveImageEnView()->VersionName(), "Copy 1 of Original");
    EXPECT_EQ(window->variantViews(0).size(), 2);
}

TEST_F(VariantListTest, RenameRefusesCaseVariantsAndWorksInPlace) {
    list->btAddVersionClick();
    lbVersions->setCurrentRow(1);
    // "original" differs from "Original" only in case, so renaming row 1 to it is refused with a
    // message.
    EXPECT_FALSE(list->renameSelected("original"));
    EXPECT_EQ(messages.back(), "Variant with the same name already exists. Please enter another name.");
    EXPECT_EQ(rows(), QStringList({"Original", "Copy 1 of Original"}));

    // Clicking the selected row again opens the editor over it; Enter renames.
    lbVersions->setCurrentRow(0);
    list->lbVersionsClick(true);
    list->lbVersionsClick(true);
    ASSERT_TRUE(list->editor()->isVisible());
    list->editor()->setText("Sunset");
    // Return commits the edit, hides the editor and renames both the row and the variant's view.
    QTest::keyClick(list->editor(), Qt::Key_Return);
    EXPECT_FALSE(list->editor()->isVisible());
    EXPECT_EQ(rows(), QStringList({"Sunset", "Copy 1 of Original"}));
    EXPECT_EQ(window->variantViews(0).first()->VersionName(), "Sunset");
}
