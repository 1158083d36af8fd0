/*
 * Tests of the kstv project format. They cover whole multi-variant files written and read through
 * ProjectFile, single records through writeVariantRecord and readVariantRecord, the description
 * string, and pixel data through kstv::writeBitmap and readBitmap. Single-record reads and writes
 * go through a process-wide stream offset, so tests set it with setProjectStreamOffset first and
 * check where each call leaves it. noise and photo make pictures, dress sets every common
 * property, everything assembles one document of all layer kinds, and expectSameVariant compares a
 * document with its reloaded copy. The damage tests patch bytes at known offsets of the record
 * header or of shared block entries.
 */
#include "engine/document/line_layer.h"
#include "engine/document/polyline_layer.h"
#include "engine/document/raster_layer.h"
#include "engine/document/shape_layer.h"
#include "engine/document/text_layer.h"
#include "engine/io/kstv/kstv_pixels.h"
#include "engine/io/kstv/project_description.h"
#include "engine/io/kstv/project_file.h"
#include "engine/io/kstv/project_stream.h"
#include "engine/pixels/convert.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <limits>
#include <random>
#include <span>

using namespace kestrova;

namespace {

// Builds the picture as Rgb24 first and converts it afterwards, so every pixel format starts from
// the same seed-determined content.
Bitmap noise(int w, int h, PixelFormat f, bool alpha, unsigned seed) {
    Bitmap rgb(w, h, PixelFormat::Rgb24);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x)
            rgb.row(y)[x] = std::uint8_t((x / 3 * 4 + y * 2) % 256 ^ (rng() % 8));
    Bitmap b = f == PixelFormat::Rgb24 ? rgb : convertPixelFormat(rgb, f);
    if (alpha) {
        b.ensureAlpha();
        PlaneView a = b.alphaView();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                a.row(y)[x] = std::uint8_t(x * y);
    }
    return b;
}

// Sets every common property to a value other than its default.
void dress(Layer& layer, int n) {
    // n enters the rect, flip, blend operation, group index and name, so every dressed layer
    // differs from the others as well as from the defaults.
    LayerProperties& p = layer.properties();
    p.setRect(QRectF(1.5 + n, -2.25, 40.75, 30.5));
    p.rotation = -33.5;
    p.flip = n % 2 ? FlipDir::Vertical : FlipDir::Horizontal;
    p.opacity = 0.37;
    p.operation = BlendOp(5 + n);
    p.visible = false;
    p.locked = true;
    p.selectable = false;
    p.isMask = true;
    p.maskInverted = true;
    p.groupIndex = 1000 + n;
    // The non-ASCII character checks that names keep their encoding.
    p.name = QStringLiteral("Layer \u00e9 %1").arg(n);
    p.visibleBox = false;
    p.aspectRatioLocked = true;
    p.tag = 1000;
    p.effects.softShadow = {true, 12.5, 95, -3, 0, QColor(10, 20, 30, 200)};
    p.effects.innerGlow = {true, 7, QColor(1, 2, 3)};
    p.effects.featherAmount = 17;
}

// One document holding every layer kind, every pixel format and every property.
std::unique_ptr<Document> everything() {
    auto doc = Document::fromBitmap(noise(61, 43, PixelFormat::Rgb24, false, 1), 300);
    int n = 0;
    // Seven raster layers with n from 0 to 6 have widths 13 to 19 and alpha on even n only, so
    // layers with and without alpha both occur.
    for (PixelFormat f : {PixelFormat::Bw1, PixelFormat::Gray8, PixelFormat::Palette8, PixelFormat::Rgb24,
                          PixelFormat::Rgb32, PixelFormat::Cmyk32, PixelFormat::Rgb48}) {
        auto image = std::make_unique<RasterLayer>(noise(13 + n, 7, f, n % 2 == 0, unsigned(n)));
        dress(*image, n++);
        doc->layers().append(std::move(image));
    }
    auto shape = std::make_unique<ShapeLayer>();
    dress(*shape, n++);
    shape->style() = {18,
                      {QColor(1, 2, 3), 7.5, LinePenStyle::DashDot},
                      {QColor(4, 5, 6), QColor(7, 8, 9, 10), GradientDirection::TowardsBottomRight, 1}};
    doc->layers().append(std::move(shape));

    auto line = std::make_unique<LineLayer>();
    dress(*line, n++);
    line->style() = {{0.1, 0.9},
                     {0.8, 0.05},
                     QColor(9, 9, 9),
                     3.25,
                     LinePenStyle::WideDash,
                     LineEndShape::Diamond,
                     LineEndShape::Arrow2,
                     -0.3,
                     22,
                     QColor(200, 100, 0)};
    doc->layers().append(std::move(line));

    auto poly = std::make_unique<PolylineLayer>();
    dress(*poly, n++);
    poly->style().points = {{{0, 0}, false}, {{0.5, 1}, true}, {{1, 0.25}, false}};
    poly->style().closed = true;
    poly->style().fill = {QColor(1, 1, 1), QColor(2, 2, 2), GradientDirection::Radial, 1};
    poly->style().border = {QColor(255, 255, 255), 1, LinePenStyle::WideDash};
    poly->style().isPath = true;
    doc->layers().append(std::move(poly));

    auto text = std::make_unique<TextLayer>();
    dress(*text, n++);
    TextStyle& t = text->style();
    t.text = QStringLiteral("Double-click to edit text\nsecond line \u263a");
    t.formatted = true;
    t.richText = QStringLiteral("<p><b>Bold</b> and <i>italic</i></p>");
    t.fontName = QStringLiteral("DejaVu Serif");
    t.fontSize = 144;
    t.bold = t.underline = true;
    t.fontColour = QColor(0, 0, 255);
    t.fillColour2 = QColor(0, 255, 0);
    t.fillGradient = GradientDirection::Horizontal;
    t.fillTransparency1 = 0;
    t.fillTransparency2 = 200;
    t.borderWidth = 5;
    t.borderColour = QColor(12, 34, 56);
    t.alignment = TextAlignment::Justify;
    t.verticalAlignment = TextVerticalAlignment::Center;
    t.backgroundColour = QColor(1, 2, 3, 4);
    t.boxBorderWidth = 2;
    t.boxBorderColour = QColor(9, 8, 7);
    t.wordWrap = false;
    doc->layers().append(std::move(text));

    // Two selected layers and a current index are set, so selection state is also part of the
    // round trip.
    doc->layers().setSelected(2, true);
    doc->layers().setSelected(9, true);
    doc->layers().setCurrentIndex(9);
    VariantSettings& s = doc->settings();
    s.versionName = QStringLiteral("Warm \u00e9");
    s.aspectRatioMode = AspectRatioMode::AlwaysOnCornerGrips;
    s.snapToGrid = true;
    s.snapDistance = 25;
    // Four metadata blocks with the last one empty, so an empty block has to come back empty.
    doc->metadata() = {QByteArray("Exif\0\0MM", 8), QByteArray("iptc"), QByteArray("<x:xmpmeta/>"),
                       QByteArray()};
    return doc;
}

// Compares layers by sameContent and selection, then the current index, five settings and
// metadata. The file name and modified state are left out and checked by the round-trip test
// itself. An ASSERT here ends only this helper.
void expectSameVariant(const Document& a, const Document& b) {
    ASSERT_EQ(a.layers().count(), b.layers().count());
    for (int i = 0; i < a.layers().count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(a.layers().at(i).sameContent(b.layers().at(i)));
        EXPECT_EQ(a.layers().isSelected(i), b.layers().isSelected(i));
    }
    EXPECT_EQ(a.layers().currentIndex(), b.layers().currentIndex());
    EXPECT_EQ(a.settings().versionName, b.settings().versionName);
    EXPECT_EQ(a.settings().aspectRatioMode, b.settings().aspectRatioMode);
    EXPECT_EQ(a.settings().snapToGrid, b.settings().snapToGrid);
    EXPECT_EQ(a.settings().snapDistance, b.settings().snapDistance);
    EXPECT_EQ(a.settings().dpiX, b.settings().dpiX);
    EXPECT_EQ(a.metadata(), b.metadata());
}

QByteArray readAllBytes(const QString& path) {
    QFile f(path);
    // Empty when the file cannot be opened, so a comparison then fails instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The QFile closes on leaving the function, so the bytes are on disk before a reader opens the
    // path; a failed ASSERT here only returns from the helper.
    f.write(bytes);
}

} // namespace

// Every layer kind, pixel format and property survives a save and load, in three variants.
TEST(KstvProject, RoundTripsEveryLayerKindAndProperty) {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.kstv");
    auto first = everything();
    // The second variant differs from the first in size, pixel format and each compared setting.
    auto second = Document::createBlank(30, 20, PixelFormat::Gray8, BlankBody::Transparent, Qt::white, 72);
    second->settings().versionName = QStringLiteral("Cold");
    second->settings().snapToGrid = false;
    second->settings().aspectRatioMode = AspectRatioMode::Disabled;
    // The third is a copy of the first under another name, so its pixel data equal the first's.
    auto third = first->duplicate();
    third->settings().versionName = QStringLiteral("Third");
    const Document* variants[] = {first.get(), second.get(), third.get()};

    QString error;
    ASSERT_TRUE(ProjectFile::write(path, variants, &error)) << error.toStdString();
    // After a full write the process-wide offset sits at the end of the file.
    EXPECT_EQ(projectStreamOffset(), QFileInfo(path).size());

    ProjectReadResult result = ProjectFile::readAll(path);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(result.variants.size(), 3u);
    // Reading every record leaves the offset at 0, the value a single-record read leaves after the
    // last record.
    EXPECT_EQ(projectStreamOffset(), 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectSameVariant(*variants[i], *result.variants[size_t(i)]);
        // Each variant comes back bound to the file it was read from, and unmodified.
        EXPECT_EQ(result.variants[size_t(i)]->settings().fileName, path);
        EXPECT_FALSE(result.variants[size_t(i)]->isModified());
    }

    // readRecord counts from 0, so 2 is the third variant; 3 is past the end and fails with an
    // error naming the file.
    auto only = ProjectFile::readRecord(path, 2, &error);
    ASSERT_TRUE(only) << error.toStdString();
    EXPECT_EQ(only->settings().versionName, "Third");
    EXPECT_FALSE(ProjectFile::readRecord(path, 3, &error));
    EXPECT_TRUE(error.contains(path));

    std::vector<kstv::RecordInfo> infos;
    EXPECT_EQ(ProjectFile::countRecords(path, &error, &infos), 3);
    ASSERT_EQ(infos.size(), 3u);
    // The thumbnail is a JPEG of the merged picture, its longer side reduced.
    const QImage thumb = QImage::fromData(infos[0].thumbnail, "JPEG");
    ASSERT_FALSE(thumb.isNull());
    EXPECT_LE(std::max(thumb.width(), thumb.height()), kstv::kThumbnailSide);
}

// The fixed part of a record, byte for byte.
TEST(KstvProject, RecordHeaderLayout) {
    QTemporaryDir dir;
    const QString path = dir.filePath("one.kstv");
    auto doc = Document::createBlank(70, 30, PixelFormat::Rgb24, BlankBody::White);
    doc->settings().versionName = QStringLiteral("Original");
    // The shape is 90.5 wide, wider than the 70-pixel background, so the widest extent in the
    // header becomes 91, while the highest stays the background's 30.
    doc->layers().append(std::make_unique<ShapeLayer>()).properties().setRect(QRectF(0, 0, 90.5, 12));
    // Offset 0 makes the record start at the beginning of the file.
    setProjectStreamOffset(0);
    QString error;
    ASSERT_TRUE(writeVariantRecord(path, *doc, &error)) << error.toStdString();
    const QByteArray b = readAllBytes(path);
    // Header fields are 32-bit little-endian; this reads one at a byte offset.
    auto i32 = [&](int at) { return qFromLittleEndian<std::int32_t>(b.constData() + at); };
    // Layout checked: a 13-byte signature, the version at 13, layer count at 21, width at 25,
    // height at 29, the description length in UTF-16 units at 33, and the UTF-16 text from 37.
    EXPECT_EQ(b.left(13), QByteArray("IMAGEENLAYERS"));
    EXPECT_EQ(i32(13), 12200);
    EXPECT_EQ(i32(21), 2);  // layers
    EXPECT_EQ(i32(25), 91); // widest
    EXPECT_EQ(i32(29), 30); // highest
    const QString description = SaveProjectParametersIntoFileDescription(*doc);
    // createBlank without a resolution gives DPI 96, grid cell 10 and snapping off; the string is
    // 75 characters long.
    EXPECT_EQ(description, "VersionName=Original;LockAspectRatio=2;SnapToGrid=0;GridCellSize=10;DPI=96;");
    ASSERT_EQ(i32(33), description.size());
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + 37), description.size()),
              description);
    // Two bytes per UTF-16 unit: 37 + 2 × 75 = 187, where the two flag bytes begin.
    const int after = 37 + 2 * int(description.size());
    EXPECT_EQ(b[after], 1);     // background stored
    EXPECT_EQ(b[after + 1], 1); // thumbnail follows
    // The 32-bit value after the flags is a length; the JPEG data follow it at after + 6 and begin
    // with the FF D8 start marker.
    const int t = i32(after + 2) - 4;
    EXPECT_TRUE(QByteArray(b.constData() + after + 6, 2) == QByteArray("\xFF\xD8")); // JPEG start
    EXPECT_GT(t, 0);
}

// One record at a time, as the loading loop reads them, with the process-wide offset.
TEST(KstvProject, StreamOffsetAppendsAndReadsRecordByRecord) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.kstv");
    QString error;
    // Each write appends at the shared offset and moves it to the new end of the file, as the
    // check inside the loop confirms.
    setProjectStreamOffset(0);
    for (const char* name : {"A", "B", "C"}) {
        auto doc = Document::createBlank(8, 8, PixelFormat::Rgb24, BlankBody::White);
        doc->settings().versionName = QString::fromLatin1(name);
        ASSERT_TRUE(writeVariantRecord(path, *doc, &error, {false, 1})) << error.toStdString();
        EXPECT_EQ(projectStreamOffset(), QFileInfo(path).size());
    }
    setProjectStreamOffset(0);
    QStringList names;
    // Each read advances the offset to the next record and resets it to 0 after the last one; the
    // limit of 10 ends the loop if the offset never returns to 0.
    do {
        Document doc;
        ASSERT_TRUE(readVariantRecord(path, doc, false, &error)) << error.toStdString();
        names << doc.settings().versionName;
    } while (projectStreamOffset() != 0 && names.size() < 10);
    EXPECT_EQ(names, QStringList({"A", "B", "C"}));

    // Open and Place: the first record's layers go on top of an existing variant.
    auto target = Document::createBlank(8, 8, PixelFormat::Rgb24, BlankBody::White);
    target->settings().versionName = QStringLiteral("Mine");
    setProjectStreamOffset(0);
    ASSERT_TRUE(readVariantRecord(path, *target, true, &error));
    EXPECT_EQ(target->layers().count(), 2);
    EXPECT_EQ(target->settings().versionName, "Mine");
    EXPECT_NE(projectStreamOffset(), 0); // points at the second record
}

TEST(KstvProject, DescriptionParsing) {
    struct Case {
        const char* text;
        bool ok;
        const char* name;
        bool snap;
        int cell;
        double dpi;
    };
    // Entries without '=', such as "b", are skipped. SnapToGrid accepts True, False and numbers,
    // with any non-zero number meaning on. Absent keys leave the document's values (name "keep",
    // cell 10, DPI 96) as they were.
    const Case cases[] = {
        {"VersionName=a;b;LockAspectRatio=1;SnapToGrid=-1;GridCellSize=25;DPI=300;", true, "a", true, 25,
         300},
        {"SnapToGrid=True;", true, "keep", true, 10, 96},
        {"SnapToGrid=1;", true, "keep", true, 10, 96},
        {"SnapToGrid=False;GridCellSize=7;", true, "keep", false, 7, 96},
        {"", true, "keep", false, 10, 96},
        {"VersionName=;", true, "", false, 10, 96},
        {"VersionName=x;GridCellSize=big;DPI=300;", false, "x", false, 10, 96},
        {"DPI=72.5", true, "keep", false, 10, 72.5},
        {"DPI=0;", true, "keep", false, 10, 0}, // unknown resolution
        {"DPI=-1;", false, "keep", false, 10, 96},
    };
    // When a value does not parse, the call fails: in "VersionName=x;GridCellSize=big;DPI=300;"
    // the name read before it is kept, but DPI=300 is not applied. A negative DPI fails, while 0
    // and a missing final ';' are accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Document doc;
        doc.settings().versionName = QStringLiteral("keep");
        QString error;
        EXPECT_EQ(ReadProjectParametersFromFileDescription(doc, QString::fromUtf8(c.text), &error), c.ok);
        EXPECT_EQ(doc.settings().versionName, QString::fromUtf8(c.name));
        EXPECT_EQ(doc.settings().snapToGrid, c.snap);
        EXPECT_EQ(doc.settings().snapDistance, c.cell);
        EXPECT_EQ(doc.settings().dpiX, c.dpi);
        // An error message is written exactly when parsing fails.
        EXPECT_EQ(error.isEmpty(), c.ok);
    }
    Document doc;
    // Called without an error string; LockAspectRatio=1 maps to WithAltKey.
    ReadProjectParametersFromFileDescription(doc, "LockAspectRatio=1;");
    EXPECT_EQ(doc.settings().aspectRatioMode, AspectRatioMode::WithAltKey);
}

// Truncated or damaged files give an error naming the file and a byte offset, never a crash;
// variants before the damage are kept.
TEST(KstvProject, DamagedFilesGiveErrors) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.kstv");
    auto doc = everything();
    auto second = Document::createBlank(9, 9, PixelFormat::Rgb24, BlankBody::White);
    const Document* variants[] = {doc.get(), second.get()};
    ASSERT_TRUE(ProjectFile::write(good, variants, nullptr, {false, 1}));
    const QByteArray bytes = readAllBytes(good);
    std::vector<kstv::RecordInfo> infos;
    ASSERT_EQ(ProjectFile::countRecords(good, nullptr, &infos), 2);

    const QString bad = dir.filePath("bad.kstv");
    auto expectError = [&](const QByteArray& content, const char* what) {
        SCOPED_TRACE(what);
        writeBytes(bad, content);
        ProjectReadResult r = ProjectFile::readAll(bad);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.error.contains(bad)) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains("at byte")) << r.error.toStdString();
        return r;
    };
    // Cut at many points, including inside the second record.
    for (int cut : {1, 12, 20, 36, 60, 200, int(bytes.size()) / 2, int(bytes.size()) - 1}) {
        ProjectReadResult r = expectError(bytes.left(cut), "truncated");
        // Only the final cut, one byte short of the end, is past the midpoint; it damages the last
        // record, so the complete first variant still comes back.
        if (cut > int(bytes.size()) / 2)
            EXPECT_EQ(r.variants.size(), 1u);
    }
    QByteArray wrongMagic = bytes;
    wrongMagic[0] = 'X';
    expectError(wrongMagic, "signature");
    QByteArray version = bytes;
    // Any version other than 12200 is refused.
    qToLittleEndian<std::int32_t>(12201, version.data() + 13);
    expectError(version, "version");
    QByteArray hugeCount = bytes;
    // A layer count far beyond what the file can hold must give an error.
    qToLittleEndian<std::int32_t>(0x7FFFFFFF, hugeCount.data() + 21);
    expectError(hugeCount, "layer count");
    QByteArray hugeDescription = bytes;
    // 0x40000000 UTF-16 units would be 2 GiB of text, far more than the file holds.
    qToLittleEndian<std::int32_t>(0x40000000, hugeDescription.data() + 33);
    expectError(hugeDescription, "description length");
    // A layer block claiming far more than the file holds.
    QByteArray hugeLayer = bytes;
    // Two flag bytes follow the description at 37 + 2 × length, and with these write options the
    // first layer block starts right after them with a 64-bit size.
    const int firstLayer = 39 + 2 * int(infos[0].description.size());
    qToLittleEndian<std::uint64_t>(0xFFFFFFFFFFull, hugeLayer.data() + firstLayer);
    expectError(hugeLayer, "layer size");
    // Bit flips everywhere must never crash; most give errors.
    std::mt19937 rng(3);
    // Seed 3 makes the 300 flips the same on every run; the results are ignored, and only
    // returning without a crash counts.
    for (int i = 0; i < 300; ++i) {
        QByteArray flipped = bytes;
        flipped[int(rng() % bytes.size())] ^= char(1 << (rng() % 8));
        writeBytes(bad, flipped);
        ProjectFile::readAll(bad);
    }
    // A path that does not exist is also an error, not an empty project.
    EXPECT_FALSE(ProjectFile::readAll(dir.filePath("missing.kstv")).ok());
}

// A save that fails half-way leaves the existing project untouched and no stray files.
TEST(KstvProject, FailedWriteKeepsExistingProject) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.kstv");
    auto doc = everything();
    const Document* variants[] = {doc.get()};
    ASSERT_TRUE(ProjectFile::write(path, variants, nullptr));
    const QByteArray before = readAllBytes(path);

    QString error;
    EXPECT_FALSE(ProjectFile::write(path, variants, &error, {false, 9})); // no such compression
    EXPECT_TRUE(error.contains(path));
    // The old bytes stay in place, and no temporary file is left in the folder after the failure.
    EXPECT_EQ(readAllBytes(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.kstv"});
}

// Writes the seeds of the fuzz target (fuzz/corpus/fuzz_kstv) from small generated projects.
// Not a test: run it by name with --gtest_also_run_disabled_tests when the record format changes.
TEST(KstvProject, DISABLED_WriteFuzzSeeds) {
    // KESTROVA_SOURCE_DIR is a compile-time string, so the seeds are written into the source tree,
    // not a temporary folder.
    const QString folder = QStringLiteral(KESTROVA_SOURCE_DIR "/fuzz/corpus/fuzz_kstv");
    QDir().mkpath(folder);
    auto small = [](PixelFormat f, bool alpha) {
        auto doc = Document::fromBitmap(noise(5, 3, f, alpha, 9));
        doc->settings().versionName = QStringLiteral("Seed");
        return doc;
    };
    auto vector = small(PixelFormat::Rgb24, false);
    auto shape = std::make_unique<ShapeLayer>();
    dress(*shape, 1);
    vector->layers().append(std::move(shape));
    auto poly = std::make_unique<PolylineLayer>();
    poly->style().points = {{{0, 0}, true}, {{1, 1}, false}};
    vector->layers().append(std::move(poly));
    auto text = std::make_unique<TextLayer>();
    text->style().text = QStringLiteral("Hi");
    vector->layers().append(std::move(text));
    vector->layers().append(std::make_unique<LineLayer>());

    // A Palette8 background with alpha plus Bw1, Rgb48 and Cmyk32 layers cover the pixel formats
    // the vector seed lacks.
    auto formats = small(PixelFormat::Palette8, true);
    formats->layers().append(std::make_unique<RasterLayer>(noise(4, 2, PixelFormat::Bw1, true, 1)));
    formats->layers().append(std::make_unique<RasterLayer>(noise(3, 2, PixelFormat::Rgb48, false, 2)));
    formats->layers().append(std::make_unique<RasterLayer>(noise(3, 2, PixelFormat::Cmyk32, false, 3)));

    auto two = small(PixelFormat::Gray8, false);
    // Each seed pairs a file name with the variants and record options to write; listing the same
    // document twice with kSharedBlocks lets the second record refer to blocks of the first.
    const struct {
        const char* name;
        std::vector<const Document*> variants;
        kstv::RecordOptions options;
    } seeds[] = {
        {"vector_layers.kstv", {vector.get()}, {false, 1}},
        {"pixel_formats_stored.kstv", {formats.get()}, {false, 0}},
        {"pixel_formats_zstd.kstv", {formats.get()}, {false, 1}},
        {"pixel_formats_shared_twice.kstv", {formats.get(), formats.get()}, {false, kstv::kSharedBlocks}},
        {"two_variants_thumbnail.kstv", {two.get(), vector.get()}, {true, 1}},
    };
    for (const auto& seed : seeds)
        ASSERT_TRUE(ProjectFile::write(folder + "/" + seed.name, seed.variants, nullptr, seed.options));
}

// Values outside what a file may hold are brought into range on writing, so every project
// written can be opened again.
TEST(KstvProject, OutOfRangeValuesStayReadable) {
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.kstv");
    // The final 0 is the resolution that the last check expects to read back as 0.
    auto doc = Document::createBlank(6, 6, PixelFormat::Rgb24, BlankBody::White, Qt::white, 0);
    doc->settings().snapDistance = -5;
    auto shape = std::make_unique<ShapeLayer>();
    // Each value set here is out of range: a negative width, a NaN opacity, a feather above 255
    // and a fill opacity above 1. Writing brings them to 0, 0, 255 and 1.
    shape->properties().width = -3;
    shape->properties().opacity = std::numeric_limits<double>::quiet_NaN();
    shape->properties().effects.featherAmount = 999;
    shape->style().fill.opacity = 2;
    doc->layers().append(std::move(shape));
    const Document* variants[] = {doc.get()};
    ASSERT_TRUE(ProjectFile::write(path, variants, nullptr, {false, 1}));
    ProjectReadResult r = ProjectFile::readAll(path);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Index 1 is the shape, after the blank background layer.
    const Layer& back = r.variants[0]->layers().at(1);
    EXPECT_EQ(back.properties().width, 0);
    EXPECT_EQ(back.properties().opacity, 0);
    EXPECT_EQ(back.properties().effects.featherAmount, 255);
    EXPECT_EQ(static_cast<const ShapeLayer&>(back).style().fill.opacity, 1);
    EXPECT_EQ(r.variants[0]->settings().dpiX, 0); // an unknown resolution stays unknown
}

// Every pixel compression reads back what was written, over several blocks of rows with padded
// rows and an alpha plane; a damaged block is reported at its offset.
TEST(KstvPixels, EveryCompressionRoundTripsAndDamagedBlocksFail) {
    const Bitmap source = noise(1201, 1900, PixelFormat::Rgb24, true, 5); // 6.8 MB: several blocks
    for (std::uint8_t code : {kstv::kStored, kstv::kZstd, kstv::kZstdBlocks}) {
        SCOPED_TRACE(int(code));
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        kstv::Output out(buffer);
        kstv::writeBitmap(out, source, code);
        buffer.seek(0);
        // Input is bounded by the buffer size, and bytesLeft of 0 means the reader consumed
        // exactly what the writer produced.
        kstv::Input in(buffer, buffer.size());
        EXPECT_TRUE(kstv::readBitmap(in) == source);
        EXPECT_EQ(in.bytesLeft(), 0);
    }
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    kstv::Output out(buffer);
    kstv::writeBitmap(out, source, kstv::kZstdBlocks);
    QByteArray damaged = buffer.data();
    // Flips several bits of one byte in the middle of the block stream.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5A);
    QBuffer bad(&damaged);
    bad.open(QIODevice::ReadOnly);
    kstv::Input in(bad, bad.size());
    try {
        kstv::readBitmap(in);
        // Reaching this line means the damage went unnoticed.
        ADD_FAILURE() << "damaged block read without error";
    } catch (const kstv::KstvError& e) {
        EXPECT_TRUE(e.reason.contains("damaged pixel data")) << e.reason.toStdString();
        // The error carries a byte offset past the start of the data.
        EXPECT_GT(e.offset, 0);
    }
}

namespace {

// A photo-like picture: smooth shading in every channel (different per channel), fine noise and
// hard edges, so that every predictor and green subtraction get chosen somewhere.
Bitmap photo(int w, int h, PixelFormat f, bool alpha, unsigned seed) {
    Bitmap b(w, h, f);
    std::mt19937 rng(seed);
    // Rgb48 has three 16-bit samples per pixel, and the other formats one byte per sample; photo
    // is called only for Gray8, Rgb24, Cmyk32 and Rgb48.
    const int samples = f == PixelFormat::Rgb48 ? 3 : int(bitsPerPixel(f) / 8);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.row(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < samples; ++c) {
                // Adds 90 in 7×5 cells where x/7 + y/5 is a multiple of 3, giving hard edges.
                const int edge = ((x / 7 + y / 5) % 3 == 0) ? 90 : 0;
                // Slopes differ per channel: 3x+5y, 4x+4y and 5x+3y for c = 0, 1, 2. For x = 10, y
                // = 2, channel 0 gets 40 plus the edge and 0 to 4 of noise, and the 8-bit cast
                // wraps large values into further edges.
                const int v = (x * (3 + c) + y * (5 - c)) + edge + int(rng() % 5);
                if (f == PixelFormat::Rgb48) {
                    const std::uint16_t s =
                        std::uint16_t(v * 97 + int(rng() % 300) + (y == h / 2 ? 65000 : 0));
                    // Stored in the host's byte order at sample c of pixel x, six bytes per pixel.
                    std::memcpy(row + 6 * x + 2 * c, &s, 2);
                } else {
                    row[samples * x + c] = std::uint8_t(v);
                }
            }
    }
    if (alpha) {
        b.ensureAlpha();
        PlaneView a = b.alphaView();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                a.row(y)[x] = std::uint8_t(x < w / 3 ? 0 : x < 2 * w / 3 ? 64 + y % 7 : 255);
    }
    return b;
}

Bitmap roundTrip(const Bitmap& source, kstv::BlockIndex* index = nullptr) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    kstv::Output out(buffer);
    out.setBlockIndex(index);
    kstv::writeBitmap(out, source, kstv::kSharedBlocks);
    buffer.seek(0);
    kstv::Input in(buffer, buffer.size());
    Bitmap back = kstv::readBitmap(in);
    // The reader must consume everything written, so a single bitmap leaves no bytes over.
    EXPECT_EQ(in.bytesLeft(), 0);
    return back;
}

// Reads a project expecting an error naming the file, a byte, and `reason`.
void expectReadError(const QString& path, const QByteArray& bytes, const char* reason) {
    SCOPED_TRACE(reason);
    writeBytes(path, bytes);
    ProjectReadResult r = ProjectFile::readAll(path);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(path)) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("at byte")) << r.error.toStdString();
    // reason must appear in the message, so each damage case is told apart from the others.
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(reason))) << r.error.toStdString();
}

} // namespace

// The predicted blocks give back every sample bit for bit: each pixel format, 8 and 16 bits,
// with and without alpha, shapes of one row, one column and several blocks with a short last one.
TEST(KstvPixels, PredictedBlocksAreLossless) {
    const struct { int w, h; } shapes[] = {{1, 1}, {1, 300}, {517, 1}, {1203, 1900}};
    for (PixelFormat f : {PixelFormat::Bw1, PixelFormat::Gray8, PixelFormat::Palette8, PixelFormat::Rgb24,
                          PixelFormat::Rgb32, PixelFormat::Cmyk32, PixelFormat::Rgb48}) {
        for (const auto& s : shapes) {
            // The 1203×1900 shape, spanning several blocks with a short last one, runs only for
            // Rgb24 and Rgb48.
            if (s.w * s.h > 100000 && f != PixelFormat::Rgb24 && f != PixelFormat::Rgb48)
                continue; // the large shape for the formats the codec predicts differently
            for (bool alpha : {false, true}) {
                SCOPED_TRACE(testing::Message() << int(f) << " " << s.w << "x" << s.h << " alpha " << alpha);
                // photo is used for formats made of whole-byte samples, and noise for Bw1,
                // Palette8 and Rgb32.
                Bitmap source = f == PixelFormat::Rgb24 || f == PixelFormat::Rgb48 ||
                                        f == PixelFormat::Cmyk32 || f == PixelFormat::Gray8
                                    ? photo(s.w, s.h, f, alpha, 7)
                                    : noise(s.w, s.h, f, alpha, 7);
                EXPECT_TRUE(roundTrip(source) == source);
            }
        }
    }
    // Extremes: all zero, all 0xFF, and samples jumping between 0 and the maximum.
    for (int fill : {0, 255, -1}) {
        Bitmap b(300, 40, PixelFormat::Rgb48);
        for (int y = 0; y < b.height(); ++y)
            for (int i = 0; i < 6 * b.width(); ++i)
                b.row(y)[i] = std::uint8_t(fill >= 0 ? fill : ((i / 2 + y) % 2) * 255);
        EXPECT_TRUE(roundTrip(b) == b) << fill;
    }
}

// Identical blocks are stored once across layers and variants, and every variant still reads
// alone; blocks whose hashes are made to collide are compared byte for byte and kept apart.
TEST(KstvProject, IdenticalBlocksAreStoredOnce) {
    QTemporaryDir dir;
    auto one = Document::fromBitmap(photo(900, 700, PixelFormat::Rgb24, false, 1));
    one->layers().append(std::make_unique<RasterLayer>(photo(900, 700, PixelFormat::Rgb24, true, 2)));
    auto two = one->duplicate();
    auto three = one->duplicate();
    // One changed sample in the third variant: only its block is stored again.
    {
        auto& layer = static_cast<RasterLayer&>(three->layers().at(1));
        Bitmap b = layer.bitmap();
        // Flips one bit of the green sample of pixel 800 on row 650, near the bottom of the 700
        // rows, in the third variant only.
        b.row(650)[3 * 800 + 1] ^= 0x10;
        layer.setBitmap(b);
    }
    QString error;
    const QString single = dir.filePath("one.kstv"), same = dir.filePath("same.kstv"),
                  edited = dir.filePath("edit.kstv");
    const Document* first[] = {one.get()};
    // Three records with identical pixels, the second document listed twice.
    const Document* copies[] = {one.get(), two.get(), two.get()};
    const Document* all[] = {one.get(), two.get(), three.get()};
    for (const auto& [path, list] : {std::pair{single, std::span<const Document* const>(first)},
                                     std::pair{same, std::span<const Document* const>(copies)},
                                     std::pair{edited, std::span<const Document* const>(all)}})
        ASSERT_TRUE(ProjectFile::write(path, list, &error, {false, kstv::kSharedBlocks}))
            << error.toStdString();
    const qint64 singleSize = QFileInfo(single).size(), sameSize = QFileInfo(same).size();
    // Three records cost less than one record plus 4096 bytes, so the later two store references
    // instead of pixels.
    EXPECT_LT(sameSize, singleSize + 4096) << singleSize << " " << sameSize;
    // The edit is in the last block of the second layer's colour rows, a third of the data.
    EXPECT_LT(QFileInfo(edited).size(), sameSize + singleSize / 2);
    const QString triple = edited;

    ProjectReadResult r = ProjectFile::readAll(triple);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(r.variants.size(), 3u);
    for (int i = 0; i < 3; ++i)
        expectSameVariant(*all[i], *r.variants[size_t(i)]);
    auto last = ProjectFile::readRecord(triple, 2, &error);
    ASSERT_TRUE(last) << error.toStdString();
    // Reading the last variant alone must resolve its references into earlier records.
    expectSameVariant(*three, *last);

    // Every block under one hash: equal rows still share, different rows never do.
    auto mixed = Document::fromBitmap(photo(400, 300, PixelFormat::Gray8, false, 3));
    mixed->layers().append(std::make_unique<RasterLayer>(photo(400, 300, PixelFormat::Gray8, false, 4)));
    mixed->layers().append(std::make_unique<RasterLayer>(photo(400, 300, PixelFormat::Gray8, false, 3)));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    kstv::Output out(buffer);
    kstv::BlockIndex index;
    // collideForTesting gives every block the same hash, so sharing then depends on the byte
    // comparison alone.
    index.collideForTesting = true;
    out.setBlockIndex(&index);
    kstv::writeRecord(out, *mixed, QString(), {false, kstv::kSharedBlocks});
    // Layers 0 and 2 come from seed 3 and are equal, while layer 1 differs, so the count of shared
    // blocks is 1.
    EXPECT_EQ(index.sharedCount(), 1);
    buffer.seek(0);
    kstv::Input in(buffer, buffer.size());
    Document back;
    kstv::readRecord(in, back, false);
    expectSameVariant(*mixed, back);
}

// References to missing, misplaced or wrong-size blocks, blocks that do not match their hash and
// cut coded blocks give an error with the byte, before anything of the picture's size is allocated.
TEST(KstvProject, DamagedSharedBlocksGiveErrors) {
    QTemporaryDir dir;
    auto doc = Document::fromBitmap(photo(300, 200, PixelFormat::Rgb24, false, 5));
    auto copy = doc->duplicate();
    const QString good = dir.filePath("good.kstv"), bad = dir.filePath("bad.kstv");
    const Document* variants[] = {doc.get(), copy.get()};
    ASSERT_TRUE(ProjectFile::write(good, variants, nullptr, {false, kstv::kSharedBlocks}));
    const QByteArray bytes = readAllBytes(good);
    // The second record's only block entry is a reference (kind 1) to the first record's block.
    int entry = -1;
    // Scans backwards for a kind-1 byte followed by a 64-bit offset and size whose range ends
    // before that byte, which is a reference into earlier data; starting 33 bytes from the end
    // keeps every field read inside the file.
    for (int i = int(bytes.size()) - 33; i > 0 && entry < 0; --i) {
        const auto offset = qFromLittleEndian<std::uint64_t>(bytes.constData() + i + 1);
        const auto size = qFromLittleEndian<std::uint64_t>(bytes.constData() + i + 9);
        if (bytes[i] == 1 && offset > 0 && size > 0 && offset + size <= std::uint64_t(i))
            entry = i;
    }
    ASSERT_GT(entry, 0);
    // target and size locate the referenced block inside the first record.
    const std::uint64_t target = qFromLittleEndian<std::uint64_t>(bytes.constData() + entry + 1);
    const std::uint64_t size = qFromLittleEndian<std::uint64_t>(bytes.constData() + entry + 9);
    auto patched = [&](int at, std::uint64_t v) {
        QByteArray b = bytes;
        qToLittleEndian<std::uint64_t>(v, b.data() + at);
        return b;
    };
    // Each patch damages one field of the entry: an offset past the end of the file, an absurd
    // size, and an offset one byte into the real block.
    expectReadError(bad, patched(entry + 1, std::uint64_t(bytes.size()) + 10),
                    "reference to missing pixel data");
    expectReadError(bad, patched(entry + 9, 0xFFFFFFFFFFull), "damaged pixel data");
    expectReadError(bad, patched(entry + 1, target + 1), "is not a block of");
    // Same size and layout, other content: the hash of the second record's block differs.
    expectReadError(bad, patched(entry + 17, 0x1234), "does not match its hash");
    // The first record's coded block damaged inside its range-coded data.
    QByteArray cut = bytes;
    // Flips the last byte of the referenced block, so the first record itself fails when decoded.
    cut[int(target + size - 1)] = char(cut[int(target + size - 1)] ^ 0x40);
    expectReadError(bad, cut, "damaged pixel data");
    // The original file still reads, so every error above comes from its patch.
    EXPECT_TRUE(ProjectFile::readAll(good).ok());
}
