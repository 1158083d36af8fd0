// Places above the Mark and Open folder tree.
#include "import/folder_places.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <set>

using namespace kestrova;

// Only the first two places are fixed. For all of them the test asks that each exists as a folder
// and appears once, comparing paths after cleanPath.
TEST(FolderPlaces, HomeFirstThenPicturesAllExistingAndDistinct) {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The Pictures folder is made first, since every place is expected to be an existing folder.
    ASSERT_TRUE(QDir().mkpath(pictures));
    const std::vector<FolderPlace> places = folderPlaces();
    ASSERT_GE(places.size(), 2u);
    EXPECT_EQ(places[0].caption, "Home");
    EXPECT_EQ(places[0].path, QDir::cleanPath(QDir::homePath()));
    EXPECT_EQ(places[1].caption, "Pictures");
    EXPECT_EQ(places[1].path, QDir::cleanPath(pictures));
    std::set<QString> seen;
    for (const FolderPlace& p : places) {
        EXPECT_TRUE(QFileInfo(p.path).isDir()) << p.path.toStdString();
        // insert reports false for a path already in the set, which marks a repeat.
        EXPECT_TRUE(seen.insert(p.path).second) << "listed twice: " << p.path.toStdString();
    }
}
