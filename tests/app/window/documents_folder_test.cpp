// Seeding of the documents folder from the program folder.
#include "app/window/documents_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {
// Creates any missing parent folders first, since opening a QFile for writing does not create
// them. The ASSERT inside this void helper only returns from the helper, not from the calling
// test.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}
// A missing or unreadable file gives an empty array, so a comparison against the expected content
// fails instead of crashing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// The program folder ships samples, patterns and two preset files, while the user folder already
// has patterns and presetsnames.dat. So only samples and presetsdata.dat are expected as seeded,
// and the user's own files keep their content.
TEST(DocumentsFolder, SeedsMissingPartsAndNeverOverwrites) {
    QTemporaryDir program, home;
    writeFile(program.filePath("samples/a/one.kstv"), "sample");
    writeFile(program.filePath("patterns/p.png"), "pattern");
    writeFile(program.filePath("presetsdata.dat"), "shipped data");
    writeFile(program.filePath("presetsnames.dat"), "shipped names");
    const QString docs = home.filePath("Documents/Kestrova");
    // The user already has their own patterns and preset names.
    writeFile(docs + "/patterns/mine.png", "mine");
    writeFile(docs + "/presetsnames.dat", "user names");

    const DocumentsSeedResult r = seedDocumentsFolderFrom(program.path(), docs);
    EXPECT_TRUE(r.created);
    EXPECT_EQ(r.seededFolders, QStringList{"samples"});
    EXPECT_EQ(r.seededFiles, QStringList{"presetsdata.dat"});
    EXPECT_EQ(readFile(docs + "/samples/a/one.kstv"), "sample");
    // A folder that already exists is skipped as a whole, so the shipped p.png is not added next
    // to mine.png.
    EXPECT_FALSE(QFile::exists(docs + "/patterns/p.png"));
    EXPECT_EQ(readFile(docs + "/presetsnames.dat"), "user names");

    // A second run finds everything in place.
    const DocumentsSeedResult again = seedDocumentsFolderFrom(program.path(), docs);
    EXPECT_TRUE(again.seededFolders.isEmpty());
    EXPECT_TRUE(again.seededFiles.isEmpty());
}

// A plain file named blocker sits where the parent folder would have to be, so the target cannot
// be made and created must come back false.
TEST(DocumentsFolder, ReportsAFolderThatCannotBeCreated) {
    QTemporaryDir home;
    writeFile(home.filePath("blocker"), "a file where the folder should go");
    const DocumentsSeedResult r = seedDocumentsFolderFrom(home.path(), home.filePath("blocker/Kestrova"));
    EXPECT_FALSE(r.created);
}
