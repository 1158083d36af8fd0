/*
 * Turns the bytes of transl.dt into one list of entries per language column and answers queries on
 * it. load limits the file size and hands the bytes to parse, which splits the lines and deals
 * them out column by column. Rows 0 and 1 of each column, the language name and code, feed
 * languageNames, languageCodes and indexOfCode, while lookup finds a row by its English entry.
 */
#include "services/translation/translation_table.h"

#include <QFile>

namespace kestrova {

namespace {

// Splits text into lines the way a text editor shows them: LF or CRLF ends a line, and a final
// line end does not start another (empty) line.
QStringList splitLines(const QString& text) {
    // Example: a CRLF-terminated text with lines a and b splits into "a\r", "b\r" and an empty
    // piece; the empty piece is dropped and the carriage returns chopped, giving "a" and "b". Only
    // one trailing empty piece is removed.
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

} // namespace

std::optional<TranslationTable> TranslationTable::parse(const QByteArray& data) {
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QStringList lines = splitLines(QString::fromUtf8(bytes));
    if (lines.isEmpty())
        return std::nullopt;

    bool ok = false;
    const int languages = lines[0].trimmed().toInt(&ok);
    if (!ok || languages <= 0)
        return std::nullopt;
    // Integer division drops an incomplete last row: with 3 languages and 11 lines, (11 - 1) / 3
    // gives 3 rows and the last line is ignored.
    const qsizetype rows = (lines.size() - 1) / languages;
    if (rows < 2)  // the rows of names and codes are required
        return std::nullopt;

    TranslationTable table;
    table.m_columns.resize(static_cast<size_t>(languages));
    for (int k = 0; k < languages; ++k) {
        QStringList& column = table.m_columns[static_cast<size_t>(k)];
        column.reserve(rows);
        for (qsizetype r = 0; r < rows; ++r)
            column.append(lines[1 + r * languages + k]);
    }
    return table;
}

std::optional<TranslationTable> TranslationTable::load(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > kMaxFileSize)
        return std::nullopt;
    // Reading at most one byte over the limit lets the second check catch data longer than the
    // size reported above.
    const QByteArray data = file.read(kMaxFileSize + 1);
    if (data.size() > kMaxFileSize)
        return std::nullopt;
    return parse(data);
}

QStringList TranslationTable::languageNames() const {
    QStringList names;
    for (const QStringList& column : m_columns)
        names.append(column[0]);
    return names;
}

QStringList TranslationTable::languageCodes() const {
    QStringList codes;
    for (const QStringList& column : m_columns)
        codes.append(column[1]);
    return codes;
}

int TranslationTable::indexOfCode(const QString& code) const {
    for (size_t k = 0; k < m_columns.size(); ++k) {
        // With duplicate codes, the first matching column wins.
        if (m_columns[k][1].compare(code, Qt::CaseInsensitive) == 0)
            return static_cast<int>(k);
    }
    return -1;
}

QString TranslationTable::lookup(const QString& english, int language) const {
    if (language < 0 || language >= languageCount())
        return {};
    const QStringList& englishColumn = m_columns[0];
    // The search covers every row of column 0, including the name and code rows.
    const qsizetype row = englishColumn.indexOf(english);
    if (row < 0)
        return {};
    return m_columns[static_cast<size_t>(language)][row];
}

} // namespace kestrova
