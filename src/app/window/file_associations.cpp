/*
 * Registers the running program as the default handler for the MIME types in a list file.
 * readAssociationsList filters the file down to well-formed type names, and desktopEntryText
 * builds the entry text with the executable escaped. setAsDefaultImageApplication writes that
 * entry atomically into the user's applications folder and then hands the types to xdg-mime.
 */
#include "app/window/file_associations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QRegularExpression>

namespace kestrova {

QStringList readAssociationsList(const QString& listFile) {
    QFile f(listFile);
    QStringList types;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return types;
    static const QRegularExpression mime("^[A-Za-z0-9.+-]+/[A-Za-z0-9.+-]+$");
    for (const QString& raw : QString::fromUtf8(f.readAll()).split('\n')) {
        // Everything from the first # is dropped and the rest trimmed, so "image/png  # PNG"
        // yields "image/png". Blank and comment-only lines become empty and fail the pattern.
        const QString line = raw.section('#', 0, 0).trimmed();
        // Only well-formed MIME types pass: the list is passed to xdg-mime as arguments.
        if (mime.match(line).hasMatch())
            types << line;
    }
    return types;
}

QString desktopEntryText(const QString& executable, const QStringList& mimeTypes) {
    QString exec = executable;
    // Desktop entry quoting rules: quote the path and escape the reserved characters.
    for (const char c : {'\\', '"', '`', '$'})
        exec.replace(QChar(c), QString("\\") + QChar(c));
    // %f takes one file path from the desktop, and the MimeType list ends with the trailing
    // semicolon that desktop entry lists use.
    return QString("[Desktop Entry]\n"
                   "Type=Application\n"
                   "Name=Kestrova\n"
                   "Comment=Photo editor with project variants\n"
                   "Exec=\"%1\" %f\n"
                   "Icon=kestrova\n"
                   "Terminal=false\n"
                   "Categories=Graphics;Photography;RasterGraphics;\n"
                   "MimeType=%2;\n")
        .arg(exec, mimeTypes.join(';'));
}

bool setAsDefaultImageApplication(const QString& listFile) {
    const QStringList types = readAssociationsList(listFile);
    // An empty or unreadable list writes nothing.
    if (types.isEmpty())
        return false;
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("applications");
    QDir().mkpath(folder);
    // QSaveFile writes to a temporary file and replaces kestrova.desktop only on commit, so a
    // failed write leaves any earlier entry intact.
    QSaveFile entry(QDir(folder).filePath("kestrova.desktop"));
    if (!entry.open(QIODevice::WriteOnly))
        return false;
    entry.write(desktopEntryText(QCoreApplication::applicationFilePath(), types).toUtf8());
    if (!entry.commit())
        return false;
    QStringList args{"default", "kestrova.desktop"};
    args << types;
    // Started detached and not waited on, so true means only that the entry was written, not that
    // xdg-mime succeeded.
    QProcess::startDetached("xdg-mime", args);
    return true;
}

} // namespace kestrova
