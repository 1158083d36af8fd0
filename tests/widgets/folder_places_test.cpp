// The places over the folder trees of Mark and Open, Save As and Export.
#include "widgets/folder_places.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

using namespace kestrova;

// The first three places must be Home, Pictures and Documents, in that order, each path cleaned.
// Every listed place must be an existing directory, listed once, with an icon name.
TEST(FolderPlaces, HomePicturesDocumentsFirstAllExistingAndDistinct) {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Both folders are created first because the loop below expects every listed place to be an
    // existing directory.
    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_TRUE(QDir().mkpath(documents));
    const std::vector<FolderPlace> places = folderPlaces();
    // More places may follow the first three, so only a lower bound is checked.
    ASSERT_GE(places.size(), 3u);
    EXPECT_EQ(places[0].caption, "Home");
    EXPECT_EQ(places[0].path, QDir::cleanPath(QDir::homePath()));
    EXPECT_EQ(places[1].caption, "Pictures");
    EXPECT_EQ(places[1].path, QDir::cleanPath(pictures));
    EXPECT_EQ(places[2].caption, "Documents");
    EXPECT_EQ(places[2].path, QDir::cleanPath(documents));
    std::set<QString> seen;
    for (const FolderPlace& p : places) {
        EXPECT_TRUE(QFileInfo(p.path).isDir()) << p.path.toStdString();
        // A set's insert reports false on a repeat, which catches a path listed twice.
        EXPECT_TRUE(seen.insert(p.path).second) << "listed twice: " << p.path.toStdString();
        EXPECT_FALSE(p.iconName.isEmpty());
    }
}

// placeHolding returns the index of the deepest place whose path contains the folder, or -1 when
// none does. For example, a folder two levels inside Pictures gives 1, not Home's 0.
TEST(FolderPlaces, PlaceHoldingAFolderIsTheDeepestOneOnItsPath) {
    const std::vector<FolderPlace> places = {
        {"Home", "/home/ann", {}}, {"Pictures", "/home/ann/Pictures", {}}, {"CARD", "/media/ann/CARD", {}}};
    const std::pair<const char*, int> cases[] = {
        {"/home/ann", 0},
        {"/home/ann/Pictures", 1},
        {"/home/ann/Pictures/2024/May", 1},
        {"/home/ann/Pictures/", 1},
        {"/home/ann/Picturesque", 0}, // a longer name is not inside Pictures
        {"/home/anne", -1},           // nor is a longer name inside the home folder
        {"/media/ann/CARD/DCIM", 2},
        {"/tmp", -1},
        {"/", -1},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(placeHolding(places, QString::fromLatin1(path)), expected) << path;
}

TEST(FolderPlaces, ListEmitsTheClickedPlaceAndMarksTheOneHoldingAFolder) {
    // Creates a subfolder of Pictures, so the folder later shown under the second place exists on
    // disk.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/2024");
    FolderPlacesList list;
    list.resize(200, list.height());
    list.show();
    ASSERT_GE(list.count(), 2);
    EXPECT_EQ(list.objectName(), "lbPlaces");
    QSignalSpy chosen(&list, &FolderPlacesList::placeChosen);

    // Clicking the centre of row 1 should emit placeChosen once, with that place's path as its
    // first argument.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), list.places()[1].path);

    chosen.clear();
    // A folder inside the second place marks row 1 as current; a folder expected to lie under no
    // place clears the mark to -1.
    list.showFolder(list.places()[1].path + "/2024");
    EXPECT_EQ(list.currentRow(), 1);
    list.showFolder("/proc");
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_TRUE(chosen.isEmpty()) << "marking a place is not choosing it";

    // Enter on the current place chooses it too.
    list.setCurrentRow(0);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_FALSE(chosen.isEmpty());
    // Return on row 0 chooses Home, whose cleaned path is the signal's argument.
    EXPECT_EQ(chosen.last().at(0).toString(), QDir::cleanPath(QDir::homePath()));
}
