#pragma once
// The rules of exporting variants, as plain functions shared by the export dialog, the export
// commands and the tests: the format list, output naming, "keep both files", the new size and the
// OK state of the folder-and-format dialog. No widgets here.
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace kestrova {

// One entry of the export format list: its caption and the extension written (".jpg").
struct ExportFormatEntry {
    const char* caption;
    const char* extension;
};

// The image formats offered for export, in list order (the first is selected at first showing).
std::span<const ExportFormatEntry> exportFormatEntries();
// The caption of the project format entry: ".KSTV - Kestrova".
QString nativeFormatCaption();
// The extension of a format caption: the text between its "*" and the following ")", in lower
// case ("JPG - JPG/JPEG Format(*.jpg)" gives ".jpg"). Empty when the caption has no such part.
QString extensionOfFormatCaption(const QString& caption);

// Whether the Parameters button is enabled for a format extension (".jpg", ...). Never for the
// project format.
bool formatHasParametersButton(const QString& extension, bool projectFormatShown);
// The prefix of the format parameter keys for an extension ("jpeg" for ".jpg", "jpeg2000" for
// ".j2k"); empty when the format has no parameters.
QString formatParamsPrefix(const QString& extension);
// Formats written with their layers instead of merged into one picture.
bool formatKeepsLayers(const QString& extension);
// Formats that store transparency; the others get the picture flattened onto white.
bool formatKeepsAlpha(const QString& extension);

// The file name without its extension: everything before its last "." ("a.b.jpg" gives "a.b",
// "photo" stays "photo", ".jpg" gives "").
QString withoutExtension(const QString& fileName);
// The name part of a path without folder and extension ("/x/photo.kstv" gives "photo").
QString baseNameOfPath(const QString& path);

// The name a project's files take in the commands over all pages: the project file's name without
// folder and extension, or, for a picture never saved under a name, `fallback`.
QString projectBaseName(const QString& fileName, const QString& fallback);

// A name (a project's or a variant's) made safe as part of a file name on every common system:
// path separators, control characters and the characters other systems reserve (<>:"|?*) become
// "_", as do leading dots of a name made of dots only ("..", ".") and trailing dots and blanks;
// device names reserved elsewhere (CON, NUL, COM1, ...) get a "_" in front; an empty name
// becomes "_". Every other character, non-Latin letters included, stays.
QString safeFileNamePart(const QString& name);

// Target of variant `index` of a project: folder/name.ext for the default variant (index 0),
// folder/name_VersionName.ext for the others, with name and VersionName made safe
// (safeFileNamePart), so the target always lies directly in folder. ext includes the dot.
QString variantTargetPath(const QString& folder, const QString& name, const QString& ext, int index,
                          const QString& versionName);
// Whether variant `index` is written at all with the two "What to export" boxes.
bool variantIsExported(int index, bool defaultVariant, bool otherVariants);

// "Keep both files": while path exists, cut ext off its end and append " New" + ext
// (a.jpg -> a New.jpg -> a New New.jpg).
QString keepBothPath(QString path, const QString& ext);


// The size written: "px" takes width × height as typed, "%" that percentage of the picture
// (rounded with halves to even): 50 % of 1001 × 600 gives 500 × 300.
QSize exportSize(QSize picture, double width, double height, bool percent);

// An integer typed into a size edit (surrounding blanks allowed); none when it is not a number.
std::optional<long long> parseSizeInteger(const QString& text);

// The linked edit: the text the other edit gets when one of them changes while proportions are
// kept. For "%" the same text; for "px" other = actualOther × value / actualThis rounded with
// halves to even. None when the text is not an integer or the actual size is unknown.
std::optional<QString> linkedSizeText(const QString& changedText, bool percent, int actualThis, int actualOther);

// Everything the OK state of the folder-and-format dialog depends on.
struct OkStateInput {
    bool fileNameShown = true;
    QString fileName;
    bool folderExists = false;
    bool sizeShown = true;
    bool noChange = true;
    bool showing = true;
    QString widthText;
    QString heightText;
    bool defaultVariant = true;
    bool otherVariants = true;
};
bool okStateEnabled(const OkStateInput& in);

// A new or renamed folder name that can be created inside a folder: not empty, no "/" and not
// "." or "..".
bool folderNameIsUsable(const QString& name);

} // namespace kestrova
