// Every English text the program passes to TranslateString or marks with KTR must have a row in
// data/transl.dt with German, French and Spanish entries, and the shipped table must be well formed.
#include "services/translation/translation_table.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// One lexical unit; line is the 1-based source line where the token starts and is what scan
// results report.
struct Token {
    enum Kind { Identifier, String, Punct } kind;
    QString text;
    int line;
};

// Decodes the body of an ordinary C++ string literal (without quotes).
QString unescape(const QString& body) {
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        // A backslash that is the last character of the body has nothing to escape, so it is kept
        // as is.
        if (c != u'\\' || i + 1 >= body.size()) {
            out += c;
            continue;
        }
        const QChar e = body[++i];
        switch (e.unicode()) {
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case '0': out += QChar(u'\0'); break;
        // Like C++, a hex escape takes every following hex digit; i is left on the last digit so
        // the loop's ++i resumes after it. A non-Latin character converts to 0 in toLatin1 and so
        // ends the digits.
        case 'x': {
            qsizetype j = i + 1;
            while (j < body.size() && isxdigit(body[j].toLatin1()))
                ++j;
            out += QChar(body.mid(i + 1, j - i - 1).toUShort(nullptr, 16));
            i = j - 1;
            break;
        }
        default: out += e; break;  // \" \\ \' \?
        }
    }
    return out;
}

// A small C++ tokenizer: skips comments, preprocessor lines and character literals; yields
// identifiers, string literals (adjacent literals stay separate tokens) and punctuation.
std::vector<Token> tokenize(const QString& src) {
    std::vector<Token> tokens;
    // Newlines are counted here and inside block comments and raw strings, so token lines stay
    // 1-based and exact for those cases.
    int line = 1;
    // Stays true until the first non-space character of a line, so '#' starts a preprocessor line
    // only in that position.
    bool lineStart = true;
    for (qsizetype i = 0; i < src.size();) {
        const QChar c = src[i];
        if (c == u'\n') {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (lineStart && c == u'#') {  // preprocessor line, with continuations
            // Stops on the first newline not preceded by a backslash and leaves i on it, so the
            // newline branch above still bumps the line count.
            while (i < src.size() && !(src[i] == u'\n' && src[i - 1] != u'\\'))
                ++i;
            continue;
        }
        lineStart = false;
        // The '\n' is not consumed here, so the newline branch counts it.
        if (src.mid(i, 2) == QLatin1String("//")) {
            while (i < src.size() && src[i] != u'\n')
                ++i;
            continue;
        }
        if (src.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = src.indexOf(QLatin1String("*/"), i + 2);
            // An unterminated block comment swallows the rest of the source.
            const qsizetype stop = end < 0 ? src.size() : end + 2;
            line += int(src.mid(i, stop - i).count(u'\n'));
            i = stop;
            continue;
        }
        // Raw string literal R"delim( ... )delim", possibly with a u8/u/U/L prefix.
        static const QRegularExpression raw(QStringLiteral(R"(\G(?:u8|u|U|L)?R"([^(\s]*)\()"));
        if (const auto m = raw.match(src, i, QRegularExpression::NormalMatch,
                                     QRegularExpression::AnchorAtOffsetMatchOption);
            m.hasMatch() && (i == 0 || !(src[i - 1].isLetterOrNumber() || src[i - 1] == u'_'))) {
            // For R"cpp( the closing sequence is )cpp". The body is kept verbatim with no
            // unescaping, as raw literals require.
            const QString close = u')' + m.captured(1) + u'"';
            const qsizetype bodyStart = m.capturedEnd();
            qsizetype end = src.indexOf(close, bodyStart);
            if (end < 0)
                end = src.size();
            const QString body = src.mid(bodyStart, end - bodyStart);
            tokens.push_back({Token::String, body, line});
            line += int(body.count(u'\n'));
            i = std::min(src.size(), end + close.size());
            continue;
        }
        if (c == u'"') {
            qsizetype j = i + 1;
            while (j < src.size() && src[j] != u'"' && src[j] != u'\n')
                j += (src[j] == u'\\') ? 2 : 1;
            tokens.push_back({Token::String, unescape(src.mid(i + 1, j - i - 1)), line});
            // Skips past the closing quote.
            i = j + 1;
            continue;
        }
        // Character literals are skipped so that '"' is not mistaken for the start of a string.
        if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < src.size() && src[j] != u'\'' && src[j] != u'\n')
                j += (src[j] == u'\\') ? 2 : 1;
            i = j + 1;
            continue;
        }
        // Numeric literals also land here and become Identifier tokens, which is harmless for the
        // scan.
        if (c.isLetterOrNumber() || c == u'_') {
            qsizetype j = i;
            while (j < src.size() && (src[j].isLetterOrNumber() || src[j] == u'_'))
                ++j;
            const QString word = src.mid(i, j - i);
            // A string prefix (u8"", u"", L"") belongs to the literal that follows.
            const bool prefix = j < src.size() && src[j] == u'"' &&
                                (word == QLatin1String("u8") || word == QLatin1String("u") ||
                                 word == QLatin1String("U") || word == QLatin1String("L"));
            // Dropping the prefix keeps the literal directly after "(", so
            // TranslateString(u8"Prefixed") is recognised like a plain literal.
            if (!prefix)
                tokens.push_back({Token::Identifier, word, line});
            i = j;
            continue;
        }
        // "::" is one token so the wrapper walk can match qualified names such as
        // QString::fromUtf8.
        if (src.mid(i, 2) == QLatin1String("::")) {
            tokens.push_back({Token::Punct, QStringLiteral("::"), line});
            i += 2;
            continue;
        }
        tokens.push_back({Token::Punct, QString(c), line});
        ++i;
    }
    return tokens;
}

// The constant English texts of a source: TranslateString("...") (optionally wrapped in
// QStringLiteral/QString/QLatin1String/QString::fromUtf8) and KTR("..."); adjacent literals join.
QStringList translatableTexts(const QString& src, QStringList* where = nullptr,
                              const QString& file = {}) {
    const std::vector<Token> t = tokenize(src);
    QStringList texts;
    // Bounds-checked, so probes past the end just fail instead of indexing out of range.
    const auto isPunct = [&](size_t k, const char* p) {
        return k < t.size() && t[k].kind == Token::Punct && t[k].text == QLatin1String(p);
    };
    // A match needs at least the name, "(" and one more token, hence k + 2.
    for (size_t k = 0; k + 2 < t.size(); ++k) {
        if (t[k].kind != Token::Identifier ||
            (t[k].text != QLatin1String("TranslateString") && t[k].text != QLatin1String("KTR")))
            continue;
        if (!isPunct(k + 1, "("))
            continue;
        size_t p = k + 2;
        int wrappers = 0;
        // Optional wrapper: Ident(::Ident)* '('
        if (p < t.size() && t[p].kind == Token::Identifier) {
            size_t q = p + 1;
            while (isPunct(q, "::") && q + 1 < t.size() && t[q + 1].kind == Token::Identifier)
                q += 2;
            // Without a following "(" (as in TranslateString(name)) p stays on the identifier, no
            // string follows, and the call is skipped.
            if (isPunct(q, "(")) {
                p = q + 1;
                wrappers = 1;
            }
        }
        QString text;
        size_t strings = 0;
        // Adjacent literals concatenate as in C++: "Joined " "literal" gives "Joined literal".
        while (p < t.size() && t[p].kind == Token::String) {
            text += t[p].text;
            ++p;
            ++strings;
        }
        if (strings == 0)
            continue;
        bool closed = true;
        // One ")" is required per wrapper plus one for the call itself, so a wrapped text needs
        // "))". In TranslateString("With " + name) the token after the literal is "+", so it is
        // rejected; TranslateString("Prefix") + "..." closes right after "Prefix" and is accepted.
        for (int w = 0; w <= wrappers; ++w)
            closed = closed && isPunct(p + size_t(w), ")");
        if (!closed)
            continue;  // not a constant text (for example "..." + variable)
        texts.append(text);
        if (where)
            where->append(file + QStringLiteral(":%1").arg(t[k].line));
    }
    return texts;
}

std::optional<TranslationTable> shippedTable() {
    // KESTROVA_SOURCE_DIR must expand to a string literal so that it joins the path at compile
    // time.
    return TranslationTable::load(QStringLiteral(KESTROVA_SOURCE_DIR "/data/transl.dt"));
}

} // namespace

TEST(TranslCompleteness, ScannerFindsConstantTexts) {
    // Only calls a through e and h through l should yield texts. The comment, block comment and
    // #define lines are skipped by the tokenizer, while f and g are not constant texts. Results
    // keep source order.
    const QString src = QStringLiteral(R"cpp(
        // TranslateString("in a comment")
        /* KTR("in a block comment") */
        #define KTR(text) text
        a = TranslateString("Plain");
        b = TranslateString(QStringLiteral("Wrapped"));
        c = TranslateString("Joined " "literal");
        d = TranslateString("Say \"hi\"\n");
        e = TranslateString("Prefix") + "...";
        f = TranslateString(name);
        g = TranslateString("With " + name);
        h = {KTR("Table entry"), 3};
        i = TranslatedMessageDlg(TranslateString("Question?"), MsgDlgType::Confirmation, mbYesNo);
        j = TranslateString(QString::fromUtf8("Utf8"));
        k = TranslateString(u8"Prefixed");
        char q = '"'; l = TranslateString("After char");
    )cpp");
    EXPECT_EQ(translatableTexts(src),
              QStringList({"Plain", "Wrapped", "Joined literal", "Say \"hi\"\n", "Prefix",
                           "Table entry", "Question?", "Utf8", "Prefixed", "After char"}));
}

TEST(TranslCompleteness, ShippedTableIsWellFormed) {
    QFile file(QStringLiteral(KESTROVA_SOURCE_DIR "/data/transl.dt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // The table is parsed from the raw bytes so that the same data can also be counted by lines
    // below.
    const auto table = TranslationTable::parse(data);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->languageCodes(), QStringList({"en", "de", "fr", "es"}));
    // A final line without a newline still counts as a line.
    const qsizetype lineCount = data.count('\n') + (data.endsWith('\n') ? 0 : 1);
    EXPECT_EQ((lineCount - 1) % table->languageCount(), 0) << "incomplete last row";

    QMap<QString, int> firstRow;
    const QRegularExpression placeholder(QStringLiteral("%[sd]"));
    // Row 0 holds language names and row 1 language codes, so the text rows start at 2; messages
    // print r + 1 as a 1-based row number.
    for (int r = 2; r < table->rowCount(); ++r) {
        const QString english = table->entry(0, r);
        EXPECT_FALSE(english.isEmpty()) << "row " << r + 1 << " has no English text";
        EXPECT_FALSE(firstRow.contains(english))
            << "\"" << english.toStdString() << "\" is listed twice (rows " << firstRow.value(english) + 1
            << " and " << r + 1 << ")";
        // Only the first occurrence is stored, so later duplicates are always reported against it.
        firstRow.insert(english, r);
        for (int k = 1; k < table->languageCount(); ++k) {
            const QString translated = table->entry(k, r);
            // Only the number of %s/%d placeholders is compared, not their order. entry(k, 1) is
            // the language code from the codes row.
            EXPECT_EQ(translated.count(placeholder), english.count(placeholder))
                << "placeholders differ in " << table->entry(k, 1).toStdString() << " for \""
                << english.toStdString() << "\"";
        }
    }
}

TEST(TranslCompleteness, EveryProgramTextHasTranslations) {
    const auto table = shippedTable();
    ASSERT_TRUE(table);
    QStringList problems;
    // Walks every .cpp and .h below src, recursively; files that cannot be opened are skipped.
    QDirIterator it(QStringLiteral(KESTROVA_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    int found = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList where;
        const QStringList texts =
            translatableTexts(QString::fromUtf8(file.readAll()), &where,
                              path.mid(QStringLiteral(KESTROVA_SOURCE_DIR).size() + 1));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            ++found;
            const QString& text = texts[i];
            int row = -1;
            // A linear search from row 0 that takes the first match, including the name and code
            // rows, the same way TranslateString looks texts up in the translator tests.
            for (int r = 0; r < table->rowCount(); ++r) {
                if (table->entry(0, r) == text) {
                    row = r;
                    break;
                }
            }
            if (row < 0) {
                problems.append(QStringLiteral("no row: \"%1\" (%2)").arg(text, where[i]));
                continue;
            }
            for (int k = 1; k < table->languageCount(); ++k) {
                if (table->entry(k, row).isEmpty())
                    problems.append(QStringLiteral("no %1: \"%2\" (%3)")
                                        .arg(table->entry(k, 1), text, where[i]));
            }
        }
    }
    // Two calls with the same text on the same line produce identical reports.
    problems.removeDuplicates();
    // Guards against a vacuous pass if the scan finds nothing, for example when the source path is
    // wrong.
    EXPECT_GT(found, 0);
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n"
                                    << problems.join(u'\n').toStdString();
}
