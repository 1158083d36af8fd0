#pragma once
// Making the editor the desktop's default application for image files: a desktop entry for the
// running program in the user's applications folder, then xdg-mime for every MIME type listed
// in the associations list (one type per line, "#" starts a comment).
#include <QString>
#include <QStringList>

namespace kestrova {

QStringList readAssociationsList(const QString& listFile);
// Text of the desktop entry that starts `executable` with the opened file.
QString desktopEntryText(const QString& executable, const QStringList& mimeTypes);
// Writes the desktop entry and starts xdg-mime without waiting. Returns false when the list is
// empty or the entry cannot be written.
bool setAsDefaultImageApplication(const QString& listFile);

} // namespace kestrova
