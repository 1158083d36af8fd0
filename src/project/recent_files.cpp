/*
 * Keeps the recent paths in memory and moves them to and from a text file. add puts a path first,
 * load takes at most 1 MiB and the first 15 non-blank lines, and save writes UTF-8 with a
 * byte-order mark and CRLF line ends.
 */
#include "project/recent_files.h"

#include "engine/util/atomic_file.h"

#include <QFile>

namespace kestrova {

void RecentFiles::add(const QString& path) {
    if (path.isEmpty())
        return;
    for (int i = 0; i < m_paths.size(); ++i)
        if (m_paths[i].compare(path, Qt::CaseInsensitive) == 0) {
            m_paths.removeAt(i);
            break;
        }
    m_paths.prepend(path);
    while (m_paths.size() > kMaxEntries)
        m_paths.removeLast();
}

void RecentFiles::load(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString text = QString::fromUtf8(f.read(1 << 20));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The list is cleared only once the file is open, so a missing or unreadable file keeps the
    // current entries.
    m_paths.clear();
    for (const QString& line : text.split('\n')) {
        const QString path = line.trimmed();
        if (!path.isEmpty() && m_paths.size() < kMaxEntries)
            m_paths << path;
    }
}

bool RecentFiles::save(const QString& file) const {
    QByteArray text("\xEF\xBB\xBF");
    for (const QString& p : m_paths)
        text += p.toUtf8() + "\r\n";
    return writeFileAtomically(file, text).isEmpty();
}

} // namespace kestrova
