// Export naming, sizes and the OK state of the folder-and-format dialog. The flattening rules of
// writing one variant are tested with the engine (tests/engine/io/export).
#include "engine/document/document.h"
#include "engine/document/polyline_layer.h"
#include "engine/document/raster_layer.h"
#include "engine/io/codec_registry.h"
#include "engine/io/export/export_naming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Opening with WriteOnly creates an empty file at path, or empties one that exists. A failed
// ASSERT here returns only from this helper, so the test is marked failed but the caller goes on.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

// Index 0 is treated as the default variant. The first flag exports it and the second flag exports
// every other index: (true, true) gives all three names, while (false, true) gives only Warm and
// Cold.
TEST(ExportNaming, TargetsOfTheVariantsOfAProject) {
    const QStringList names{"Main", "Warm", "Cold"};
    QStringList both, othersOnly;
    for (int i = 0; i < names.size(); ++i) {
        if (variantIsExported(i, true, true))
            both << variantTargetPath("/out", "photo", ".jpg", i, names[i]);
        if (variantIsExported(i, false, true))
            othersOnly << variantTargetPath("/out/", "photo", ".jpg", i, names[i]);
    }
    // For example, index 1 with the name "Warm" gives "/out/photo_Warm.jpg".
    EXPECT_EQ(both, QStringList({"/out/photo.jpg", "/out/photo_Warm.jpg", "/out/photo_Cold.jpg"}));
    EXPECT_EQ(othersOnly, QStringList({"/out/photo_Warm.jpg", "/out/photo_Cold.jpg"}));
    EXPECT_FALSE(variantIsExported(0, false, true));
    EXPECT_FALSE(variantIsExported(2, true, false));

    // Names are typed or taken from the project file without folder and extension.
    EXPECT_EQ(withoutExtension("photo.jpg"), "photo");
    // Only the last extension is removed, so "a.b.jpg" keeps "a.b". A name that is only an
    // extension becomes empty.
    EXPECT_EQ(withoutExtension("a.b.jpg"), "a.b");
    EXPECT_EQ(withoutExtension("photo"), "photo");
    EXPECT_EQ(withoutExtension(".jpg"), "");
    EXPECT_EQ(baseNameOfPath("/home/u/projects/photo.kstv"), "photo");
    // A dot in a folder name is not taken for an extension: "/home/u.v/beach" stays "beach".
    EXPECT_EQ(baseNameOfPath("/home/u.v/beach"), "beach");
    EXPECT_EQ(projectBaseName("/p/photo.kstv", "Original"), "photo");
    // When the project path is empty, the given variant name is used as the base name.
    EXPECT_EQ(projectBaseName("", "Original"), "Original"); // never saved: named after its variant
    // A variant name holding a slash is not used as a base name; "Untitled" is returned instead.
    EXPECT_EQ(projectBaseName("", "a/b"), "Untitled");
}

TEST(ExportNaming, NamesNeverLeaveTheChosenFolder) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"x/../../escaped", "x_.._.._escaped"},
        {"..", "__"},
        {".", "_"},
        {"", "_"},
        {"a\\b", "a_b"},
        {"tab\there\nnew", "tab_here_new"},
        {"what?*<>|:\"", "what_______"},
        {"dots. ", "dots__"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"com9", "_com9"},
        {"COM10", "COM10"},
        {"Ёлка 日本 .hidden", "Ёлка 日本 .hidden"},
    };
    // In the cases above, slashes, backslashes, control characters and each of ?*<>|:" become '_'.
    // A trailing dot or space becomes '_', and ".", ".." and "" are replaced entirely. CON, NUL
    // (even with an extension) and COM1 to COM9 in any case get a leading '_', but COM10 does not.
    // Inner dots, a leading dot in a longer name, spaces and non-ASCII letters are kept.
    for (const Case& c : cases)
        EXPECT_EQ(safeFileNamePart(QString::fromUtf8(c.name)), QString::fromUtf8(c.file)) << c.name;
    // Both the base "../up" and the variant name are made safe before joining: "../up" becomes
    // ".._up" and is joined to the variant part with '_'. The absolutePath check proves the result
    // stays directly in "/out".
    const QString target = variantTargetPath("/out", "../up", ".png", 1, "x/../../escaped");
    EXPECT_EQ(target, "/out/.._up_x_.._.._escaped.png");
    EXPECT_EQ(QFileInfo(target).absolutePath(), "/out");
}

TEST(ExportNaming, KeepBothAddsNewUntilTheNameIsFree) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.jpg");
    // The path comes back unchanged while no file exists there.
    EXPECT_EQ(keepBothPath(a, ".jpg"), a); // nothing there yet
    touch(a);
    // Each existing file adds one more " New" in front of the extension: "a.jpg" gives "a
    // New.jpg", and then "a New New.jpg".
    EXPECT_EQ(keepBothPath(a, ".jpg"), dir.filePath("a New.jpg"));
    touch(dir.filePath("a New.jpg"));
    EXPECT_EQ(keepBothPath(a, ".jpg"), dir.filePath("a New New.jpg"));
    touch(dir.filePath("p.kstv"));
    // The same rule holds for the project extension.
    EXPECT_EQ(keepBothPath(dir.filePath("p.kstv"), ".kstv"), dir.filePath("p New.kstv"));
}

TEST(ExportNaming, FormatListExtensionsAndParametersButton) {
    // Every offered format is one the codec registry can write, under the caption's extension.
    for (const ExportFormatEntry& e : exportFormatEntries()) {
        // The extension is read from the "(*.ext)" pattern in the caption and must agree with the
        // entry's own extension field.
        const QString ext = extensionOfFormatCaption(QString::fromLatin1(e.caption));
        EXPECT_EQ(ext, QString::fromLatin1(e.extension)) << e.caption;
        const Codec* codec = CodecRegistry::instance().byExtension(ext);
        // ASSERT stops the loop at the first format with no codec, so the canWrite check never
        // dereferences a null codec.
        ASSERT_TRUE(codec) << e.caption;
        EXPECT_TRUE(codec->info().canWrite) << e.caption;
    }
    // The list is pinned at 23 entries, so adding or removing a format fails here until this
    // number is updated.
    EXPECT_EQ(exportFormatEntries().size(), 23u);
    EXPECT_EQ(extensionOfFormatCaption("JPG - JPG/JPEG Format(*.jpg)"), ".jpg");
    // A caption without a pattern yields an empty extension.
    EXPECT_EQ(extensionOfFormatCaption("no pattern"), "");
    EXPECT_EQ(nativeFormatCaption(), ".KSTV - Kestrova");

    // These formats have a parameters button only when the second argument is false. Each one must
    // also have a non-empty prefix for its parameter settings.
    for (const char* ext : {".jpg", ".tif", ".gif", ".bmp", ".j2k", ".pdf"}) {
        EXPECT_TRUE(formatHasParametersButton(ext, false)) << ext;
        EXPECT_FALSE(formatHasParametersButton(ext, true)) << ext; // never with the project format
        EXPECT_FALSE(formatParamsPrefix(ext).isEmpty()) << ext;
    }
    // These formats get no parameters button even outside the project format.
    for (const char* ext : {".png", ".webp", ".psd", ".jp2", ".ppm"})
        EXPECT_FALSE(formatHasParametersButton(ext, false)) << ext;
}

// With the fourth argument true, the two numbers are percentages and each side is rounded half to
// even. With it false, they are taken as the pixel size itself.
TEST(ExportNaming, SizesRoundHalvesToEven) {
    EXPECT_EQ(exportSize({1001, 600}, 50, 50, true), QSize(500, 300)); // 500.5 -> 500
    EXPECT_EQ(exportSize({1003, 600}, 50, 50, true), QSize(502, 300)); // 501.5 -> 502
    EXPECT_EQ(exportSize({1001, 600}, 640, 480, false), QSize(640, 480));
    // 100% returns the picture's own size unchanged.
    EXPECT_EQ(exportSize({1001, 600}, 100, 100, true), QSize(1001, 600));

    // Linked edits: "%" copies the text, "px" keeps the picture's proportions.
    EXPECT_EQ(linkedSizeText("37", true, 1001, 600), "37");
    // In px mode the other side becomes text × second size / first size: 500 × 601 / 1000 = 300.5
    // gives 300, and 500 × 603 / 1000 = 301.5 gives 302.
    EXPECT_EQ(linkedSizeText("500", false, 1000, 601), "300"); // 300.5 -> 300
    EXPECT_EQ(linkedSizeText("500", false, 1000, 603), "302"); // 301.5 -> 302
    // Surrounding spaces are ignored: 200 × 50 / 100 = 100.
    EXPECT_EQ(linkedSizeText(" 200 ", false, 100, 50), "100");
    // Text that is not a number, empty text, or a first size of zero gives no value instead of a
    // number.
    EXPECT_FALSE(linkedSizeText("12x", false, 100, 50));
    EXPECT_FALSE(linkedSizeText("", true, 100, 50));
    EXPECT_FALSE(linkedSizeText("10", false, 0, 50));
}

TEST(ExportNaming, OkState) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        OkStateInput in;
        bool ok;
    };
    // make starts from the valid input of the first case and applies one change lambda. Each case
    // therefore differs from "all valid" only in the fields it sets.
    const auto make = [&](auto change) {
        OkStateInput in;
        in.fileName = "photo";
        in.folderExists = true;
        in.noChange = false;
        in.widthText = "640";
        in.heightText = "480";
        change(in);
        return in;
    };
    // Per the cases below, a bad size only blocks OK while noChange is false, the size panel is
    // shown and the dialog is showing. Name checks are skipped when the name field is hidden. At
    // least one of the two variant flags must be set.
    const Case cases[] = {
        {"all valid", make([](OkStateInput&) {}), true},
        {"no folder", make([](OkStateInput& i) { i.folderExists = false; }), false},
        {"empty name", make([](OkStateInput& i) { i.fileName = ""; }), false},
        {"only an extension", make([](OkStateInput& i) { i.fileName = ".jpg"; }), false},
        {"name with a folder", make([](OkStateInput& i) { i.fileName = "a/b"; }), false},
        {"name hidden", make([](OkStateInput& i) { i.fileNameShown = false; i.fileName = ""; }), true},
        {"width not a number", make([](OkStateInput& i) { i.widthText = "6x"; }), false},
        {"height zero", make([](OkStateInput& i) { i.heightText = "0"; }), false},
        {"width negative", make([](OkStateInput& i) { i.widthText = "-5"; }), false},
        {"no variant", make([](OkStateInput& i) { i.defaultVariant = i.otherVariants = false; }), false},
        {"others only", make([](OkStateInput& i) { i.defaultVariant = false; }), true},
        {"bad size but No Change", make([](OkStateInput& i) { i.widthText = "x"; i.noChange = true; }), true},
        {"bad size, panel hidden", make([](OkStateInput& i) { i.widthText = "x"; i.sizeShown = false; }), true},
        {"bad size, not showing", make([](OkStateInput& i) { i.widthText = "x"; i.showing = false; }), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(okStateEnabled(c.in), c.ok) << c.what;
    // A folder name is refused when it is empty, "." or "..", or when it holds a slash.
    EXPECT_TRUE(folderNameIsUsable("New folder"));
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_FALSE(folderNameIsUsable(bad)) << bad;
}

