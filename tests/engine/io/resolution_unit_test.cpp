// A picture's resolution is written back as the file stated it: in pixels per centimetre when it
// was read in centimetres, in dots per inch otherwise, and not at all when the file said nothing.
// Source files come from ImageMagick; exiftool and identify read what we wrote.
#include "engine/io/codec_registry.h"
#include "engine/io/metadata/exif_fields.h"
#include "io_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {

bool haveReferenceTools() {
    return haveTool(QStringLiteral("exiftool")) && haveTool(QStringLiteral("convert")) &&
           haveTool(QStringLiteral("identify"));
}

// A small picture made by ImageMagick with the given resolution options.
QString makeSource(const QTemporaryDir& dir, const QString& name, const QStringList& resolution) {
    const QString path = dir.filePath(name);
    QStringList args = {QStringLiteral("-size"), QStringLiteral("12x8"),
                        QStringLiteral("gradient:#c04020-#2060a0")};
    args << resolution << path;
    const ToolResult r = runTool(QStringLiteral("convert"), args);
    return r.exitCode == 0 ? path : QString();
}

QString tag(const QString& path, const char* name) {
    return exiftoolValue(path, QString::fromLatin1(name));
}

// identify's "x-resolution y-resolution units" of a file.
QString identifyResolution(const QString& path) {
    const ToolResult r = runTool(QStringLiteral("identify"),
                                 {QStringLiteral("-format"), QStringLiteral("%x %y %U"), path + "[0]"});
    return QString::fromUtf8(r.out).trimmed();
}

// What the written file says about its resolution, read by the reference tools, for the
// formats we write with one: the unit and the horizontal value in that unit.
struct Stated {
    QString unit;  // "inch", "cm", "metre" (PNG and BMP count per metre) or "" (none)
    QString value; // as the tool prints it
};

Stated statedResolution(const QString& path) {
    const QString ext = path.section(u'.', -1);
    if (ext == u"jpg") {
        const QString unit = tag(path, "JFIF:ResolutionUnit");
        return {unit == u"1"   ? "inch"
                : unit == u"2" ? "cm"
                               : "",
                unit == u"0" ? QString() : tag(path, "JFIF:XResolution")};
    }
    if (ext == u"png") {
        const QString unit = tag(path, "PNG:PixelUnits");
        return {unit == u"1" ? "metre" : "", tag(path, "PNG:PixelsPerUnitX")};
    }
    if (ext == u"tif") {
        const QString unit = tag(path, "EXIF:ResolutionUnit");
        return {unit == u"2" ? "inch" : unit == u"3" ? "cm" : "", tag(path, "EXIF:XResolution")};
    }
    if (ext == u"bmp") {
        const QString perMetre = tag(path, "File:PixelsPerMeterX");
        return {perMetre.isEmpty() || perMetre == u"0" ? "" : "metre",
                perMetre == u"0" ? QString() : perMetre};
    }
    // PCX and PSD: ImageMagick's own reading ("118 118 PixelsPerCentimeter").
    const QStringList parts = identifyResolution(path).split(u' ');
    if (parts.size() != 3 || parts[0].toDouble() <= 0)
        return {};
    return {parts[2] == u"PixelsPerCentimeter" ? "cm"
            : parts[2] == u"PixelsPerInch"     ? "inch"
                                               : "",
            QString::number(qRound(parts[0].toDouble()))};
}

} // namespace

TEST(ResolutionUnit, PixelsPerMetreDecidesTheUnitByTheWholerNumber) {
    const std::pair<std::uint32_t, ResolutionUnit> cases[] = {
        {11800, ResolutionUnit::Centimetre}, // 118 per cm, 299.72 dpi
        {3900, ResolutionUnit::Centimetre},  // 39 per cm, 99.06 dpi
        {11811, ResolutionUnit::Inch},       // 299.9994 dpi
        {2835, ResolutionUnit::Inch},        // 72.009 dpi
        {3780, ResolutionUnit::Inch},        // 96.012 dpi
        {10000, ResolutionUnit::Inch},       // exactly 254 dpi and 100 per cm: either is exact
    };
    for (const auto& [perMetre, unit] : cases)
        EXPECT_EQ(unitOfPixelsPerMetre(perMetre), unit) << perMetre;
}

TEST(ResolutionUnit, EveryWriterKeepsTheUnitTheSourceStated) {
    if (!haveReferenceTools())
        GTEST_SKIP() << "exiftool and ImageMagick are needed";
    QTemporaryDir dir;
    const QStringList perCm = {"-units", "PixelsPerCentimeter", "-density", "118x59"};
    const QStringList perInch = {"-units", "PixelsPerInch", "-density", "300x150"};
    struct Source {
        const char* name;
        QStringList options;
        ResolutionUnit unit;
        double dpiX, dpiY;
    } sources[] = {
        {"cm.jpg", perCm, ResolutionUnit::Centimetre, 299.72, 149.86},
        {"cm.png", perCm, ResolutionUnit::Centimetre, 299.72, 149.86},
        {"cm.tif", perCm, ResolutionUnit::Centimetre, 299.72, 149.86},
        {"in.jpg", perInch, ResolutionUnit::Inch, 300, 150},
        {"in.png", perInch, ResolutionUnit::Inch, 300, 150},
        {"in.tif", perInch, ResolutionUnit::Inch, 300, 150},
    };
    for (const Source& s : sources) {
        const QString source = makeSource(dir, s.name, s.options);
        ASSERT_FALSE(source.isEmpty()) << s.name;
        auto loaded = loadImage(source);
        ASSERT_TRUE(loaded.ok()) << s.name << ": " << loaded.error().toStdString();
        EXPECT_EQ(loaded->resolutionUnit, s.unit) << s.name;
        EXPECT_NEAR(loaded->dpiX, s.dpiX, 0.02) << s.name;
        EXPECT_NEAR(loaded->dpiY, s.dpiY, 0.02) << s.name;

        const bool cm = s.unit == ResolutionUnit::Centimetre;
        // Expected unit and horizontal value per written format.
        const std::pair<const char*, Stated> targets[] = {
            {"jpg", {cm ? "cm" : "inch", cm ? "118" : "300"}},
            {"png", {"metre", cm ? "11800" : "11811"}},
            {"tif", {cm ? "cm" : "inch", cm ? "118" : "300"}},
            {"bmp", {"metre", cm ? "11800" : "11811"}},
            {"pcx", {"inch", "300"}}, // the format holds dots per inch only
            {"psd", {cm ? "cm" : "inch", cm ? "118" : "300"}},
        };
        for (const auto& [ext, expected] : targets) {
            const QString out = dir.filePath(QStringLiteral("out_%1.%2")
                                                 .arg(QString::fromLatin1(s.name).section(u'.', 0, 0) + "_" +
                                                          QString::fromLatin1(s.name).section(u'.', 1),
                                                      ext));
            ASSERT_TRUE(saveImage(out, loaded.value()).ok()) << s.name << " -> " << ext;
            const Stated stated = statedResolution(out);
            EXPECT_EQ((stated.unit + " " + stated.value).toStdString(),
                      (expected.unit + " " + expected.value).toStdString())
                << s.name << " -> " << ext;
        }
    }
}

TEST(ResolutionUnit, ExifResolutionFollowsTheUnit) {
    if (!haveReferenceTools())
        GTEST_SKIP() << "exiftool and ImageMagick are needed";
    QTemporaryDir dir;
    DecodedImage image;
    image.bitmap = makeTestPicture(16, 12);
    std::vector<ExifRow> rows = exifRows(image.metadata);
    for (ExifRow& r : rows)
        if (r.label == QLatin1String("Make"))
            r.value = QStringLiteral("Kestrova Camera Works");
    writeExifRows(image.metadata, rows);
    image.dpiX = 118 * 2.54;
    image.dpiY = 59 * 2.54;
    image.resolutionUnit = ResolutionUnit::Centimetre;
    for (const char* ext : {"jpg", "png", "webp"}) {
        const QString path = dir.filePath(QStringLiteral("exif.") + QLatin1String(ext));
        ASSERT_TRUE(saveImage(path, image).ok()) << ext;
        EXPECT_EQ(tag(path, "EXIF:ResolutionUnit"), "3") << ext;
        EXPECT_EQ(tag(path, "EXIF:XResolution"), "118") << ext;
        EXPECT_EQ(tag(path, "EXIF:YResolution"), "59") << ext;
        // Our reader takes the EXIF resolution where the format has no field of its own.
        auto back = loadImage(path);
        ASSERT_TRUE(back.ok()) << ext;
        EXPECT_EQ(back->resolutionUnit, ResolutionUnit::Centimetre) << ext;
        EXPECT_NEAR(back->dpiY, 59 * 2.54, 0.01) << ext;
    }
}

TEST(ResolutionUnit, AFileWithoutResolutionIsWrittenWithout) {
    if (!haveReferenceTools())
        GTEST_SKIP() << "exiftool and ImageMagick are needed";
    QTemporaryDir dir;
    for (const char* name : {"none.jpg", "none.png", "none.tif"}) {
        const QString source = makeSource(dir, name, {});
        ASSERT_FALSE(source.isEmpty()) << name;
        ASSERT_EQ(statedResolution(source).unit, QString()) << name << " was made with a resolution";
        auto loaded = loadImage(source);
        ASSERT_TRUE(loaded.ok()) << name;
        EXPECT_EQ(loaded->dpiX, 0) << name;
        EXPECT_EQ(loaded->dpiY, 0) << name;
        for (const char* ext : {"jpg", "png", "tif", "bmp"}) {
            const QString out =
                dir.filePath(QStringLiteral("w_%1.%2").arg(QString::fromLatin1(name).section(u'.', 1), ext));
            ASSERT_TRUE(saveImage(out, loaded.value()).ok()) << name << " -> " << ext;
            const Stated stated = statedResolution(out);
            EXPECT_EQ(stated.unit, QString())
                << name << " -> " << ext << " states " << stated.value.toStdString();
            auto back = loadImage(out);
            ASSERT_TRUE(back.ok());
            EXPECT_EQ(back->dpiX, 0) << name << " -> " << ext;
        }
    }
    // JPEG keeps its JFIF header, with the "no unit" code and a 1:1 aspect.
    EXPECT_EQ(tag(dir.filePath("w_jpg.jpg"), "JFIF:ResolutionUnit"), "0");
}
