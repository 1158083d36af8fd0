/*
 * Finds and names palette category files and checks category names. Categories are the ".pal"
 * files in a folder, listed in case-insensitive name order. Names are checked for emptiness,
 * forbidden characters and case-insensitive duplicates. Each check result maps to a translated
 * message.
 */
#include "tools/color/palette_categories.h"

#include "platform/known_folders.h"
#include "services/translation/translator.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kestrova {

QString colorsFolder() {
    return QDir(documentsFolder()).filePath(QStringLiteral("colors"));
}

QList<CategoryFile> listCategoryFiles(const QString& folder) {
    QList<CategoryFile> out;
    // Hidden files count as categories too; no sorting is asked for because the list is sorted
    // below.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& info : entries) {
        const QString file = info.fileName();
        // A file called just ".pal" would give an empty name, so file names of four characters or
        // fewer are skipped.
        if (file.size() <= 4 || !file.endsWith(QLatin1String(".pal"), Qt::CaseInsensitive))
            continue;
        out.append({file.left(file.size() - 4), info.filePath()});
    }
    std::sort(out.begin(), out.end(), [](const CategoryFile& a, const CategoryFile& b) {
        // Case decides only ties: "Blue" comes before "red", and "Red" comes before "red" because
        // uppercase sorts lower.
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return out;
}

CategoryNameCheck checkCategoryName(const QString& name, const QStringList& existing) {
    if (name.isEmpty())
        return CategoryNameCheck::Empty;
    const QString forbidden = QString::fromUtf16(kForbiddenNameCharacters);
    // Checks run in order, empty then characters then duplicate, so a name failing several reports
    // only the first.
    if (std::any_of(name.begin(), name.end(), [&](QChar c) { return forbidden.contains(c); }))
        return CategoryNameCheck::BadCharacters;
    if (existing.contains(name, Qt::CaseInsensitive))
        return CategoryNameCheck::Duplicate;
    return CategoryNameCheck::Ok;
}

QString categoryNameMessage(CategoryNameCheck check) {
    switch (check) {
    case CategoryNameCheck::BadCharacters:
        return TranslateString("The name cannot contain the following characters: < > : \" / \\ | ? *");
    case CategoryNameCheck::Duplicate:
        return TranslateString("Category with the same name already exists. Please enter another name.");
    // Ok and Empty both give an empty message.
    default:
        return {};
    }
}

QString categoryFilePath(const QString& folder, const QString& name) {
    return QDir(folder).filePath(name + QStringLiteral(".pal"));
}

} // namespace kestrova
