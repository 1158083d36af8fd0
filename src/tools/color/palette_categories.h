#pragma once
// Palette categories: one ".pal" file per category in the colours folder (the "colors" folder of
// the documents folder). The naming rules of new and renamed categories live here so that tests
// reach them without the dialog.
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrova {

// documentsFolder() + "/colors".
QString colorsFolder();

struct CategoryFile {
    QString name; // the file name without its last four characters (".pal" in any case)
    QString path;
};

// Files directly in `folder` (no subfolders) whose extension is ".pal" in any letter case,
// ordered by name without regard to case. Readability is not checked here.
QList<CategoryFile> listCategoryFiles(const QString& folder);

enum class CategoryNameCheck { Ok, Empty, BadCharacters, Duplicate };

// The nine characters a category name may not hold (they cannot appear in a file name on every
// system the palettes travel to).
inline constexpr const char16_t* kForbiddenNameCharacters = u"<>:\"/\\|?*";

// Checks a trimmed name against the rules; `existing` are the names in use (compared without
// regard to case).
CategoryNameCheck checkCategoryName(const QString& name, const QStringList& existing);
// The translated error message of a failed check (empty for Ok and Empty).
QString categoryNameMessage(CategoryNameCheck check);

// Path of the palette file of a category name in `folder`.
QString categoryFilePath(const QString& folder, const QString& name);

} // namespace kestrova
