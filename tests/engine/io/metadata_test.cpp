// EXIF and IPTC written by us are read back by exiftool; orientation is applied on load; DPI
// travels both ways.
#include "engine/io/codec_registry.h"
#include "engine/io/metadata/exif_fields.h"
#include "engine/io/metadata/iptc_fields.h"
#include "engine/io/metadata/metadata_io.h"
#include "io_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {
// Every row whose label matches gets the value; a label that matches no row changes nothing and
// reports nothing, so a misspelt label only shows up as a failed check later.
void setRow(std::vector<ExifRow>& rows, const char* label, const QString& value) {
    for (auto& r : rows)
        if (r.label == QLatin1String(label))
            r.value = value;
}
} // namespace

TEST(Metadata, ExifAndIptcWrittenByUsAreReadByExiftool) {
    if (!haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(64, 48);
    doc.dpiX = doc.dpiY = 240;
    std::vector<ExifRow> rows = exifRows(doc.metadata);
    // The row list has a fixed length of 61, and later code reads rows by position, so a change to
    // the field table must update this count and those indexes.
    ASSERT_EQ(rows.size(), 61u);
    setRow(rows, "Make", QStringLiteral("Kestrova Camera Works"));
    setRow(rows, "Model", QStringLiteral("KC-1"));
    setRow(rows, "F-Number", QStringLiteral("2.8"));
    setRow(rows, "Exposure Program", QStringLiteral("not a number")); // unreadable: tag dropped
    // The Czech letters check that a non-ASCII title is stored and read back by exiftool as the
    // same text.
    setRow(rows, "XP Title", QStringLiteral("Čerstvý sníh"));
    setRow(rows, "Date/Time Original", QStringLiteral("2024:05:06 07:08:09"));
    writeExifRows(doc.metadata, rows);
    setIptcStandardFields(doc.metadata, {{2, 120, {}, QStringLiteral("A caption")}, {2, 25, {}, QStringLiteral("snow; winter")}});

    // Each format is saved to its own file m.<ext>, so the JPEG checked after the loop is the one
    // written in this loop.
    for (const char* ext : {"jpg", "png", "tif", "webp"}) {
        const QString path = dir.filePath(QStringLiteral("m.") + QLatin1String(ext));
        ASSERT_TRUE(saveImage(path, doc).ok()) << ext;
        EXPECT_EQ(exiftoolValue(path, QStringLiteral("EXIF:Make")), QStringLiteral("Kestrova Camera Works")) << ext;
        EXPECT_EQ(exiftoolValue(path, QStringLiteral("EXIF:Model")), QStringLiteral("KC-1")) << ext;
        EXPECT_EQ(exiftoolValue(path, QStringLiteral("EXIF:FNumber")), QStringLiteral("2.8")) << ext;
        EXPECT_EQ(exiftoolValue(path, QStringLiteral("EXIF:XPTitle")), QStringLiteral("Čerstvý sníh")) << ext;
        // The Exposure Program tag dropped above must be missing from the file, which
        // exiftoolValue reports as an empty string.
        EXPECT_EQ(exiftoolValue(path, QStringLiteral("EXIF:ExposureProgram")), QString()) << ext;
        // The 240 DPI set on the document has to reach the EXIF resolution tag in every format,
        // not only in JPEG.
        EXPECT_EQ(exiftoolValue(path, QStringLiteral("EXIF:XResolution")), QStringLiteral("240")) << ext;
        // And we read back what we wrote.
        auto loaded = loadImage(path);
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
        EXPECT_NEAR(loaded->dpiX, 240, 0.5) << ext;
        const auto back = exifRows(loaded->metadata);
        // Index 1 is the Make row in the order exifRows returns its rows, the same row set through
        // setRow at the top.
        EXPECT_EQ(back[1].value, QStringLiteral("Kestrova Camera Works")) << ext;
    }
    // IPTC and the JFIF resolution are checked on the JPEG only.
    const QString jpg = dir.filePath(QStringLiteral("m.jpg"));
    EXPECT_EQ(exiftoolValue(jpg, QStringLiteral("IPTC:Caption-Abstract")), QStringLiteral("A caption"));
    EXPECT_EQ(exiftoolValue(jpg, QStringLiteral("JFIF:XResolution")), QStringLiteral("240"));
}

// Make is set first so that the metadata really holds EXIF before clearExif; the round trip then
// shows the cleared block is not written. Our own loader does the check, so exiftool is not
// needed.
TEST(Metadata, ClearedExifWritesNoExifBlock) {
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(32, 32);
    std::vector<ExifRow> rows = exifRows(doc.metadata);
    setRow(rows, "Make", QStringLiteral("X"));
    writeExifRows(doc.metadata, rows);
    ASSERT_TRUE(hasExif(doc.metadata));
    clearExif(doc.metadata);
    const QString path = dir.filePath(QStringLiteral("c.jpg"));
    ASSERT_TRUE(saveImage(path, doc).ok());
    auto loaded = loadImage(path);
    ASSERT_TRUE(loaded.ok());
    EXPECT_FALSE(hasExif(loaded->metadata));
}

TEST(Metadata, OrientationIsAppliedOnLoadAndResetInTheKeptExif) {
    if (!haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(40, 20); // red grows to the right, green downwards
    const QString path = dir.filePath(QStringLiteral("o.png"));
    ASSERT_TRUE(saveImage(path, doc).ok());
    // exiftool rewrites the saved PNG in place; -n makes it take 6 as the raw orientation number
    // rather than a text name.
    ASSERT_EQ(runTool(QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                                                   QStringLiteral("-Orientation=6"), path})
                  .exitCode,
              0);
    auto loaded = loadImage(path);
    ASSERT_TRUE(loaded.ok());
    // Orientation 6: turned 90 degrees clockwise for display.
    EXPECT_EQ(loaded->bitmap.size(), QSize(20, 40));
    // originalSize keeps the stored size from before the turn, 40 by 20.
    EXPECT_EQ(loaded->originalSize, QSize(40, 20));
    const std::uint8_t* topRight = loaded->bitmap.constRow(0) + 19 * 3; // was the top-left pixel
    // Row 0 is 20 pixels wide after the turn, and 19 * 3 is the first byte of its last pixel at
    // three bytes per pixel. A clockwise turn puts the old top-left corner there. Only red and
    // green are compared.
    EXPECT_EQ(topRight[0], doc.bitmap.constRow(0)[0]);
    EXPECT_EQ(topRight[1], doc.bitmap.constRow(0)[1]);
    // Once the pixels have been turned, the kept EXIF orientation is 1, so they are not turned a
    // second time when the picture is saved and opened again.
    EXPECT_EQ(exifOrientation(loaded->metadata), 1);
    LoadOptions raw;
    raw.applyOrientation = false;
    // With applyOrientation off, the pixels stay as stored, 40 by 20.
    EXPECT_EQ(loadImage(path, raw)->bitmap.size(), QSize(40, 20));
}

TEST(Metadata, ExposureTimeFraction) {
    // 0.004 s gives 1/250 and 0.5 gives 1/2, while 2 s gives 2/1 rather than a reciprocal.
    EXPECT_EQ(exposureFraction(0.004), QStringLiteral("1/250"));
    EXPECT_EQ(exposureFraction(0.5), QStringLiteral("1/2"));
    EXPECT_EQ(exposureFraction(2), QStringLiteral("2/1"));
}
