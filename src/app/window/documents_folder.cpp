/*
 * Copies the program folder's seed subfolders and preset files into the documents folder. Each one
 * is skipped when its target already exists or its source is missing. seedDocumentsFolderFrom
 * first makes the documents folder and stops if it is still not a directory. It then walks
 * seededSubfolders and seededPresetFiles in order and records what was copied on this run.
 */
#include "app/window/documents_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace kestrova {

namespace {

// Copies the tree at `from` into `to`, which must not exist yet. Errors per file are ignored.
void copyTree(const QString& from, const QString& to) {
    // Creating the root first means an empty source tree still yields an empty target folder.
    QDir().mkpath(to);
    // Visits every file and folder below from, hidden ones included, without the . and .. entries.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString path = it.next();
        // Maps each entry to the same relative path under to, e.g. from/a/b.png becomes
        // to/a/b.png.
        const QString target = QDir(to).filePath(source.relativeFilePath(path));
        // Directories are made explicitly so empty ones are copied too.
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

} // namespace

const QStringList& seededSubfolders() {
    static const QStringList folders = {"brushes_textures", "brushes_shapes", "filters_x64", "samples",
                                        "patterns",         "colors",         "ai_presets"};
    return folders;
}

const QStringList& seededPresetFiles() {
    static const QStringList files = {"presetsdata.dat", "presetsnames.dat", "selectedpresets.dat"};
    return files;
}

DocumentsSeedResult seedDocumentsFolderFrom(const QString& programFolder, const QString& documentsFolder) {
    DocumentsSeedResult result;
    QDir().mkpath(documentsFolder);
    result.created = QFileInfo(documentsFolder).isDir();
    if (!result.created)
        return result;
    const QDir program(programFolder);
    const QDir documents(documentsFolder);
    for (const QString& sub : seededSubfolders()) {
        const QString target = documents.filePath(sub);
        const QString source = program.filePath(sub);
        // Skipped when anything of that name already exists in the documents folder, or the
        // program has no such folder. Existing user content is therefore never merged into.
        if (QFileInfo::exists(target) || !QFileInfo(source).isDir())
            continue;
        copyTree(source, target);
        result.seededFolders << sub;
    }
    for (const QString& file : seededPresetFiles()) {
        const QString target = documents.filePath(file);
        const QString source = program.filePath(file);
        if (QFileInfo::exists(target) || !QFileInfo::exists(source))
            continue;
        // Unlike folders, which are reported even if some of their files failed, a preset file is
        // reported only when its copy succeeds.
        if (QFile::copy(source, target))
            result.seededFiles << file;
    }
    return result;
}

} // namespace kestrova
