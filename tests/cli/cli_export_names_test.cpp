// kestrova-cli project export with hostile variant names: every file lands in the chosen folder.
#include "../engine/io/io_test_support.h"
#include "engine/document/document.h"
#include "engine/io/kstv/project_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

// Writes a four-variant project whose variant names would, used as path parts, climb out of the
// output folder or hit a reserved device name. It exports the project as PNG through the command
// line, then checks the file names in the output folder and that no other file exists below the
// temporary folder.
TEST(CliExportNames, VariantNamesCannotWriteOutsideTheFolder) {
    const QString cli = QStringLiteral(KESTROVA_BINARY_DIR "/bin/kestrova-cli");
    if (!QFile::exists(cli))
        GTEST_SKIP() << "kestrova-cli is not built";
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Document>> docs;
    for (const char* name : {"Main", "x/../../escaped", "..", "CON"}) {
        docs.push_back(Document::fromBitmap(makeTestPicture(40, 30), 96));
        docs.back()->settings().versionName = QString::fromUtf8(name);
    }
    std::vector<const Document*> list;
    for (auto& d : docs)
        list.push_back(d.get());
    const QString project = dir.filePath("p.kstv");
    QString error;
    ASSERT_TRUE(ProjectFile::write(project, list, &error)) << error.toStdString();
    // The output folder is two levels deep, so a name that climbs up two levels would still land
    // inside the temporary folder, where the walk below finds it.
    const QString out = dir.filePath("a/b/out");
    ASSERT_TRUE(QDir().mkpath(out));

    QProcess p;
    p.start(cli, {"project", "export", project, out, "--format", "png"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The first variant gets the project name alone. In the others, slashes become underscores, a
    // name made only of dots becomes underscores, and CON gains an extra underscore, so each
    // result is one plain file name.
    QStringList expected{"p.png", "p_x_.._.._escaped.png", "p___.png", "p__CON.png"};
    expected.sort();
    QStringList written = QDir(out).entryList(QDir::Files);
    written.sort();
    EXPECT_EQ(written, expected);
    // Nothing anywhere else below the temporary folder.
    QStringList elsewhere;
    for (QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString f = it.next();
        // Every file whose folder is not the output folder, other than the project itself, counts
        // as a stray.
        if (QFileInfo(f).absolutePath() != out && f != project)
            elsewhere << f;
    }
    EXPECT_TRUE(elsewhere.isEmpty()) << elsewhere.join(", ").toStdString();
}
