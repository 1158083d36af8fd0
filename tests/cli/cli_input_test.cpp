// kestrova-cli on hostile and damaged input: a damaged file gives a warning and exit code 3
// (0 with --allow-damaged), the reading limits are set from the command line, a FIFO is refused
// at once, and metadata the output cannot take is a warning, not a failure.
#include "../engine/io/io_test_support.h"
#include "engine/io/codec_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {
// -1 stands for an abnormal exit and -2 for a run killed after the timeout; neither is among the
// exit codes the tests expect.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

QString cliPath() {
    return QStringLiteral(KESTROVA_BINARY_DIR "/bin/kestrova-cli");
}

// On timeout the process is killed and waited for again, so it is reaped before the QProcess goes
// away. The fixed text on stderr then shows up in the failure message of any assertion that prints
// err.
CliResult cli(const QStringList& args) {
    QProcess p;
    p.start(cliPath(), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-2, {}, QStringLiteral("timed out")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// ASSERT_TRUE in this void helper ends only the helper: a file that cannot be opened fails the
// test, but the caller carries on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class CliInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(cliPath()))
            GTEST_SKIP() << "kestrova-cli is not built";
    }
};

TEST_F(CliInput, DamagedInputWarnsAndExitsWithThreeUnlessAllowed) {
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(300, 200);
    const QString intact = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(saveImage(intact, doc).ok());
    const QByteArray bytes = readAll(intact);
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    // Keeps the first 60 % of the bytes, rounded down, so the JPEG ends early: 10000 bytes keep
    // 6000.
    writeAll(cut, bytes.left(bytes.size() * 6 / 10));
    const QString out = dir.filePath(QStringLiteral("out.png"));

    const CliResult converted = cli({QStringLiteral("convert"), cut, out});
    EXPECT_EQ(converted.exitCode, 3) << converted.err.toStdString();
    EXPECT_TRUE(converted.err.contains(QStringLiteral("kestrova-cli: warning: ") + cut +
                                       QStringLiteral(": damaged at byte ")))
        << converted.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out)); // what could be read is written

    const CliResult allowed = cli({QStringLiteral("convert"), cut, out, QStringLiteral("--allow-damaged")});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err.toStdString();
    EXPECT_TRUE(allowed.err.contains(QStringLiteral("damaged at byte"))); // still said

    // info reports the damage in its listing on stdout and uses the same exit code 3.
    const CliResult info = cli({QStringLiteral("info"), cut});
    EXPECT_EQ(info.exitCode, 3);
    EXPECT_TRUE(info.out.contains(QStringLiteral("Damaged: yes"))) << info.out.toStdString();
    EXPECT_EQ(cli({QStringLiteral("info"), intact}).exitCode, 0);
}

TEST_F(CliInput, LimitsAreSetOnTheCommandLine) {
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(400, 300);
    const QString path = dir.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(saveImage(path, doc).ok());

    // 400 x 300 is 120000 pixels, one more than this limit, so reading is refused as a failure
    // with exit 1, not as wrong usage.
    const CliResult refused =
        cli({QStringLiteral("--max-pixels"), QStringLiteral("119999"), QStringLiteral("info"), path});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(
        QStringLiteral("image of 400 x 300 pixels is larger than the limit of 119999 pixels")))
        << refused.err.toStdString();
    // The option may stand anywhere and takes K/M/G.
    EXPECT_EQ(
        cli({QStringLiteral("info"), path, QStringLiteral("--max-pixels"), QStringLiteral("120K")}).exitCode,
        0);
    // A width of 400 is one past a side limit of 399, so convert fails with exit 1 and names the
    // side limit.
    const CliResult side = cli({QStringLiteral("convert"), path, dir.filePath(QStringLiteral("b.png")),
                                QStringLiteral("--max-side"), QStringLiteral("399")});
    EXPECT_EQ(side.exitCode, 1);
    EXPECT_TRUE(side.err.contains(QStringLiteral("limit of 399 pixels a side"))) << side.err.toStdString();
    // Zero, a word, and a value past the ceiling are all usage errors with exit 2; the message may
    // name the option or speak of limits.
    for (const char* bad : {"0", "many", "2G"}) { // 2G: past the program's ceiling
        const CliResult r =
            cli({QStringLiteral("info"), path, QStringLiteral("--max-pixels"), QLatin1String(bad)});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_TRUE(r.err.contains(QStringLiteral("--max-pixels")) ||
                    r.err.contains(QStringLiteral("limits")))
            << r.err.toStdString();
    }
}

TEST_F(CliInput, FifoIsRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.jpg"));
    // mkfifo makes a named pipe. Opening one for reading blocks until a writer appears, and none
    // ever does here, so a program that opened it would hang until cli gives up with -2.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const CliResult r = cli({QStringLiteral("info"), fifo});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(fifo + QStringLiteral(": is a FIFO, not a regular file")))
        << r.err.toStdString();
    // The project reader refuses the same pipe with exit 1 too.
    const CliResult project = cli({QStringLiteral("project"), QStringLiteral("list"), fifo});
    EXPECT_EQ(project.exitCode, 1) << project.err.toStdString();
}

TEST_F(CliInput, MetadataThatCannotGoInIsAWarning) {
    if (!haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(64, 48);
    // One XMP packet that gives xmp:Rating twice, first 1 and then 4.
    doc.metadata.xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
        "<xmp:Rating>1</xmp:Rating><xmp:Rating>4</xmp:Rating></rdf:Description></rdf:RDF></x:xmpmeta>";
    const QString in = dir.filePath(QStringLiteral("camera.jpg"));
    DecodedImage plain;
    plain.bitmap = doc.bitmap;
    ASSERT_TRUE(saveImage(in, plain).ok());
    // The packet goes in as a camera writes it (our writer would mend it): an APP1 segment
    // right after the start of the file.
    const QByteArray payload = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + doc.metadata.xmp;
    QByteArray jpeg = readAll(in);
    QByteArray segment("\xFF\xE1", 2);
    // The segment length is two big-endian bytes that count themselves and the payload but not the
    // FF E1 marker: a 400-byte payload gives 402, written as 0x01 0x92.
    segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xFF)).append(payload);
    // Offset 2 is just past the FF D8 start-of-image marker.
    jpeg.insert(2, segment);
    writeAll(in, jpeg);
    // Precondition: exiftool reads the doubled packet and reports 4, the later of the two values.
    ASSERT_EQ(exiftoolValue(in, QStringLiteral("XMP:Rating")), QStringLiteral("4"));
    // For each output format the conversion succeeds, warns on stderr that the repeated rating was
    // dropped, and keeps 4 in the written file.
    for (const char* ext : {"png", "webp", "tif"}) {
        const QString out = dir.filePath(QStringLiteral("out.") + QLatin1String(ext));
        const CliResult r = cli({QStringLiteral("convert"), in, out});
        EXPECT_EQ(r.exitCode, 0) << ext << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("kestrova-cli: warning: ") + out +
                                   QStringLiteral(": XMP: repeated xmp:Rating dropped")))
            << r.err.toStdString();
        EXPECT_EQ(exiftoolValue(out, QStringLiteral("XMP:Rating")), QStringLiteral("4")) << ext;
    }
}
