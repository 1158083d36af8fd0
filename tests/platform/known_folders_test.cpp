// Where the program finds its shipped files: beside the binary in the build folder, under
// share/kestrova once installed.
#include "platform/known_folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

// Each case gets its own temporary prefix with both bin and share/kestrova always created, so only
// where the empty transl.dt marker is placed decides which folder programFolderFor picks.
TEST(KnownFolders, ProgramFolderIsBesideTheBinaryOrUnderShareWhenInstalled) {
    struct Case {
        const char* name;
        bool besideBinary;
        bool underShare;
        const char* expected; // relative to the prefix
    };
    // All four combinations of the marker are covered: a copy beside the binary wins even when an
    // installed copy exists, and with no copy at all the answer still falls back to bin.
    const Case cases[] = {
        {"build folder", true, false, "bin"},
        {"installed", false, true, "share/kestrova"},
        {"both: the staged files win", true, true, "bin"},
        {"neither: beside the binary", false, false, "bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir prefix;
        QDir root(prefix.path());
        ASSERT_TRUE(root.mkpath("bin") && root.mkpath("share/kestrova"));
        auto touch = [&](const QString& rel) {
            QFile f(root.filePath(rel));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        };
        if (c.besideBinary)
            touch("bin/transl.dt");
        if (c.underShare)
            touch("share/kestrova/transl.dt");
        // The expected path is passed through QDir::cleanPath, so the match holds only when
        // programFolderFor returns the same cleaned form of the path.
        EXPECT_EQ(programFolderFor(root.filePath("bin")), QDir::cleanPath(root.filePath(c.expected)));
    }
}
