#pragma once
// The recent-files list: up to 15 full paths, newest first, stored as "recent.txt" (UTF-8 with a
// byte-order mark, one path per line) in the application data folder.
#include <QString>
#include <QStringList>

namespace kestrova {

class RecentFiles {
public:
    static constexpr int kMaxEntries = 15;

    const QStringList& paths() const { return m_paths; }
    // Puts path at the top (moving an entry equal without regard to case); drops the oldest past
    // the limit. An empty path changes nothing.
    void add(const QString& path);
    void clear() { m_paths.clear(); }

    // Reading errors are ignored: the list is a convenience. Saving replaces the file atomically
    // (a failure leaves the old list) and says whether it worked.
    void load(const QString& file);
    bool save(const QString& file) const;

private:
    QStringList m_paths;
};

} // namespace kestrova
