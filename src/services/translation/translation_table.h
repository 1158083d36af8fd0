#pragma once
// The translation table "transl.dt": line 0 holds N, the number of languages; then the table row by
// row, N lines per row (row 1: the languages' own names, row 2: their codes, rows 3...: texts).
// Column 0 is English. This file needs only QtCore so that the fuzz target can use it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrova {

class TranslationTable {
public:
    // Files larger than this are not tables of this program; they are refused rather than read.
    static constexpr qint64 kMaxFileSize = 32 * 1024 * 1024;

    // Parses the bytes of a table (UTF-8, an optional byte-order mark, LF or CRLF line ends).
    // Returns nothing when the table is malformed: line 0 is not a positive number, or there are
    // too few lines for the rows of names and codes. An incomplete last row is ignored.
    static std::optional<TranslationTable> parse(const QByteArray& data);
    // Reads and parses a table file; nothing when it is missing, unreadable, too big or malformed.
    static std::optional<TranslationTable> load(const QString& path);

    int languageCount() const { return static_cast<int>(m_columns.size()); }
    int rowCount() const { return m_columns.empty() ? 0 : static_cast<int>(m_columns[0].size()); }
    // Entry of a row (0-based: 0 = names, 1 = codes, 2... = texts) in a language column.
    const QString& entry(int language, int row) const { return m_columns[language][row]; }

    QStringList languageNames() const;
    QStringList languageCodes() const;
    // Column of a language code, compared without regard to case; -1 when unknown.
    int indexOfCode(const QString& code) const;

    // The text of the first row whose English entry equals `english` exactly, in column
    // `language`; empty when no row matches or the entry is empty.
    QString lookup(const QString& english, int language) const;

private:
    std::vector<QStringList> m_columns;  // m_columns[language][row]
};

} // namespace kestrova
