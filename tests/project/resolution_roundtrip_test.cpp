// A picture's resolution on its way from a file through a variant and its project file to every
// export: 0 ("the file does not say") stays 0, and a resolution in centimetres stays in
// centimetres. exiftool reads what was written.
#include "engine/document/document.h"
#include "engine/io/export/export_variant.h"
#include "engine/io/kstv/project_description.h"
#include "engine/io/kstv/project_stream.h"
#include "project/document_loader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Starts the program and waits up to 60 seconds; a timeout, a crash or a nonzero exit code returns
// false. Standard output is read only on success and only when out is given.
bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// The resolution tags exiftool finds in a file, as "group:tag=value" in tag order.
QStringList resolutionTags(const QString& path) {
    QByteArray json;
    // exiftool's -j prints JSON and -G puts the group before each tag name, as in
    // "JFIF:XResolution". -n prints raw numbers, so units come out as codes such as 2 or 3 rather
    // than words. On failure a single marker entry is returned, so the comparison fails and shows
    // it.
    if (!run("exiftool",
             {"-j", "-G", "-n", "-JFIF:ResolutionUnit", "-JFIF:XResolution", "-JFIF:YResolution",
              "-PNG:PixelsPerUnitX", "-PNG:PixelsPerUnitY", "-PNG:PixelUnits", "-EXIF:XResolution",
              "-EXIF:YResolution", "-EXIF:ResolutionUnit", path},
             &json))
        return {"<exiftool failed>"};
    QStringList tags;
    // The JSON is an array with one object per file, and only one path is passed. Tags the file
    // lacks are simply absent, so an expected empty list means none of the asked resolution tags
    // was written.
    const QJsonObject o = QJsonDocument::fromJson(json).array().first().toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key() != "SourceFile")
            tags << it.key() + "=" + it.value().toVariant().toString();
    // Sorting makes the order independent of exiftool; the expected lists are written in the same
    // sorted order, EXIF before JFIF before PNG.
    tags.sort();
    return tags;
}

// Loads a file as a variant, stores it in a project file and reads it back, as Open, Save and
// Open again do.
std::unique_ptr<Document> throughProject(const QString& source, const QString& project) {
    VariantLoad load = loadVariant(source, 0, {});
    if (!load.ok)
        return nullptr;
    QString error;
    // The offset is set to 0 before the write, before the read and again before returning, so both
    // record calls and any code after this function see 0.
    setProjectStreamOffset(0);
    if (!writeVariantRecord(project, *load.document, &error))
        return nullptr;
    auto doc = std::make_unique<Document>();
    setProjectStreamOffset(0);
    if (!readVariantRecord(project, *doc, false, &error))
        return nullptr;
    setProjectStreamOffset(0);
    return doc;
}

} // namespace

TEST(ResolutionRoundTrip, UnknownAndCentimetreResolutionsSurviveProjectAndExport) {
    // Both tools are looked up on the PATH; without either the test is skipped rather than failed.
    if (QStandardPaths::findExecutable("exiftool").isEmpty() ||
        QStandardPaths::findExecutable("convert").isEmpty())
        GTEST_SKIP() << "exiftool and ImageMagick are needed";
    QTemporaryDir dir;
    struct Case {
        const char* source;
        QStringList options; // ImageMagick resolution options of the source
        double dpiX, dpiY;
        ResolutionUnit unit;
        // exiftool's resolution tags of the exported JPEG, PNG and TIFF.
        QStringList jpg, png, tif;
    };
    // The document keeps dots per inch even for centimetre sources: 118 and 59 px/cm times 2.54
    // give 299.72 and 149.86, and 40 gives 101.6. PNG stores pixels per metre (PixelUnits=1), so
    // 118 px/cm becomes 11800 and 300 dpi becomes 300/0.0254 = 11811.02, written 11811. EXIF unit
    // 2 is inch and 3 centimetre; JFIF unit 1 is per inch, 2 per centimetre, 0 none.
    const Case cases[] = {
        {"none.jpg",
         {},
         0,
         0,
         ResolutionUnit::Inch,
         {"JFIF:ResolutionUnit=0", "JFIF:XResolution=1", "JFIF:YResolution=1"},
         {},
         {}},
        {"none.png",
         {},
         0,
         0,
         ResolutionUnit::Inch,
         {"JFIF:ResolutionUnit=0", "JFIF:XResolution=1", "JFIF:YResolution=1"},
         {},
         {}},
        {"cm.jpg",
         {"-units", "PixelsPerCentimeter", "-density", "118x59"},
         299.72,
         149.86,
         ResolutionUnit::Centimetre,
         {"JFIF:ResolutionUnit=2", "JFIF:XResolution=118", "JFIF:YResolution=59"},
         {"PNG:PixelUnits=1", "PNG:PixelsPerUnitX=11800", "PNG:PixelsPerUnitY=5900"},
         {"EXIF:ResolutionUnit=3", "EXIF:XResolution=118", "EXIF:YResolution=59"}},
        {"cm.tif",
         {"-units", "PixelsPerCentimeter", "-density", "40"},
         101.6,
         101.6,
         ResolutionUnit::Centimetre,
         {"EXIF:ResolutionUnit=3", "EXIF:XResolution=40", "EXIF:YResolution=40", "JFIF:ResolutionUnit=2",
          "JFIF:XResolution=40", "JFIF:YResolution=40"},
         {"EXIF:ResolutionUnit=3", "EXIF:XResolution=40", "EXIF:YResolution=40", "PNG:PixelUnits=1",
          "PNG:PixelsPerUnitX=4000", "PNG:PixelsPerUnitY=4000"},
         {"EXIF:ResolutionUnit=3", "EXIF:XResolution=40", "EXIF:YResolution=40"}},
        {"in.png",
         {"-units", "PixelsPerInch", "-density", "300x100"},
         300,
         100,
         ResolutionUnit::Inch,
         {"JFIF:ResolutionUnit=1", "JFIF:XResolution=300", "JFIF:YResolution=100"},
         {"PNG:PixelUnits=1", "PNG:PixelsPerUnitX=11811", "PNG:PixelsPerUnitY=3937"},
         {"EXIF:ResolutionUnit=2", "EXIF:XResolution=300", "EXIF:YResolution=100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const QString source = dir.filePath(c.source);
        // The options come after the gradient and before the output name, so unit and density
        // apply to the written file; a single -density value such as 40 sets both directions.
        ASSERT_TRUE(run("convert", QStringList{"-size", "10x7", "gradient:#d03010-#1050b0"} + c.options +
                                       QStringList{source}));
        auto doc = throughProject(source, dir.filePath(QString(c.source) + ".kstv"));
        ASSERT_TRUE(doc);
        // The tolerance lets the expected values, given to two decimals, match the stored doubles.
        EXPECT_NEAR(doc->settings().dpiX, c.dpiX, 0.02);
        EXPECT_NEAR(doc->settings().dpiY, c.dpiY, 0.02);
        EXPECT_EQ(doc->settings().resolutionUnit, c.unit);
        const std::pair<const char*, const QStringList*> targets[] = {
            {"jpg", &c.jpg}, {"png", &c.png}, {"tif", &c.tif}};
        for (const auto& [ext, expected] : targets) {
            // Dots become underscores so an export never overwrites a source: "none.png" exported
            // as jpg is "none_png.jpg".
            const QString out = dir.filePath(QString(c.source).replace('.', '_') + "." + ext);
            ASSERT_TRUE(exportVariant(out, *doc, ExportResize{}, FormatParams{}).ok()) << ext;
            // Both lists are joined into strings so a mismatch prints every tag on each side.
            EXPECT_EQ(resolutionTags(out).join(", ").toStdString(), expected->join(", ").toStdString())
                << ext;
        }
    }
}

TEST(ResolutionRoundTrip, ProjectDescriptionKeepsUnknownUnitAndVerticalResolution) {
    auto doc = Document::createBlank(4, 4, PixelFormat::Rgb24, BlankBody::White, Qt::white, 0);
    ASSERT_TRUE(doc);
    // A blank document made with resolution 0 ends its description at DPI=0, with no
    // ResolutionUnit entry.
    EXPECT_TRUE(SaveProjectParametersIntoFileDescription(*doc).endsWith(";DPI=0;"));
    doc->settings().dpiX = 299.72;
    doc->settings().dpiY = 149.86;
    doc->settings().resolutionUnit = ResolutionUnit::Centimetre;
    // Only the horizontal value goes into the DPI entry, followed by the unit as cm.
    const QString description = SaveProjectParametersIntoFileDescription(*doc);
    EXPECT_TRUE(description.endsWith(";DPI=299.72;ResolutionUnit=cm;")) << description.toStdString();

    // Read onto the values the record's own fields brought: the vertical one stays.
    Document back;
    back.settings().dpiX = 299.72;
    back.settings().dpiY = 149.86;
    ASSERT_TRUE(ReadProjectParametersFromFileDescription(back, description));
    // dpiY keeps 149.86 rather than taking the 299.72 of the DPI entry.
    EXPECT_EQ(back.settings().dpiY, 149.86);
    EXPECT_EQ(back.settings().resolutionUnit, ResolutionUnit::Centimetre);
    // A description of another program sets both directions and leaves the unit in inches.
    Document other;
    ASSERT_TRUE(ReadProjectParametersFromFileDescription(other, "VersionName=a;DPI=200;"));
    EXPECT_EQ(other.settings().dpiX, 200);
    EXPECT_EQ(other.settings().dpiY, 200);
    EXPECT_EQ(other.settings().resolutionUnit, ResolutionUnit::Inch);
}
