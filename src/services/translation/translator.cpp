/*
 * Holds the process-wide translation state, which is the loaded table plus the current language,
 * and answers every text request from it. LoadTranslations or LoadTranslationsFrom fill this state
 * at start-up. TranslateString and the message box read it, and the language setters change only
 * the index and code. Until a table loads, the state stays English and every text comes back
 * unchanged.
 */
#include "services/translation/translator.h"

#include "services/settings/settings_store.h"
#include "services/translation/translation_table.h"
#include "platform/known_folders.h"

#include <QDir>
#include <QLocale>

namespace kestrova {

namespace {

// The process-wide translation state: read-only after start-up except for the language choice.
struct TranslationState {
    // Empty when the table could not be loaded; every text then stays English.
    std::optional<TranslationTable> table;
    int currentIndex = 0;
    QString currentCode = QStringLiteral("en");
};

TranslationState& state() {
    static TranslationState s;
    return s;
}

void selectCode(const QString& code) {
    TranslationState& s = state();
    s.currentCode = code;
    const int index = s.table ? s.table->indexOfCode(code) : -1;
    // An unknown code, or a missing table, selects column 0 (English), while currentCode still
    // keeps the requested code.
    s.currentIndex = index < 0 ? 0 : index;
}

// "%s" placeholders are filled in order, as the program's texts are written with them.
QString fillPercentS(QString text, const QString& value) {
    // Only the first %s is replaced: "Restart %s" with Kestrova gives "Restart Kestrova", and any
    // later marker stays as it is.
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, value);
    return text;
}

} // namespace

void LoadTranslationsFrom(const QString& tableFile, const QString& languageCode) {
    // A failed load replaces any earlier table with nothing.
    state().table = TranslationTable::load(tableFile);
    selectCode(languageCode);
}

void LoadTranslations() {
    QString code = GetSystemLanguageCode();
    // A stored choice overrides the system language.
    if (const std::optional<QString> stored = readStoredLanguageCode())
        code = *stored;
    LoadTranslationsFrom(QDir(programFolder()).filePath(QStringLiteral("transl.dt")), code);
}

QString TranslateString(const QString& text) {
    const TranslationState& s = state();
    // Column 0 is English, so no lookup is needed.
    if (s.currentIndex == 0 || !s.table)
        return text;
    const QString translated = s.table->lookup(text, s.currentIndex);
    return translated.isEmpty() ? text : translated;
}

QString fillPlaceholders(const QString& text, const QStringList& values) {
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Example: "%d of %s" with the single value "3" gives "3 of %s". The index runs only over
        // text, so a value that contains %s is copied as it is.
        if (text[i] == u'%' && i + 1 < text.size() && (text[i + 1] == u's' || text[i + 1] == u'd') &&
            next < values.size()) {
            out += values[next++];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

QStringList languageNames() {
    return state().table ? state().table->languageNames() : QStringList();
}

QStringList languageCodes() {
    return state().table ? state().table->languageCodes() : QStringList();
}

int currentLanguageIndex() {
    return state().currentIndex;
}

QString currentLanguageCode() {
    return state().currentCode;
}

void setCurrentLanguageIndex(int index) {
    TranslationState& s = state();
    if (!s.table || index < 0 || index >= s.table->languageCount()) {
        s.currentIndex = 0;
        // Entry (0, 1) is the code row of the English column; parse refuses tables without that
        // row.
        s.currentCode = s.table ? s.table->entry(0, 1) : QStringLiteral("en");
        return;
    }
    s.currentIndex = index;
    s.currentCode = s.table->entry(index, 1);
}

bool setCurrentLanguageCode(const QString& code) {
    selectCode(code);
    // selectCode has already switched the language; this line only reports whether the code is in
    // the table.
    return state().table && state().table->indexOfCode(code) >= 0;
}

QString addLanguageMessageText() {
    const QString appName = QStringLiteral("Kestrova");
    const QString br = QStringLiteral("\n");
    QString text;
    text += fillPercentS(
        TranslateString(QStringLiteral("Do you want to help us to translate %s to your language?")),
        appName);
    text += br + br;
    text += TranslateString(QStringLiteral(
        "Please find the file ~transl.dt in the installation folder. Open it with Notepad, and "
        "fill the empty lines with translated strings."));
    text += br + br;
    text += TranslateString(QStringLiteral(
        "Replace the line [NEW_LANGUAGE_NAME]  with the name of your language, for example: "
        "Italiano"));
    text += br + br;
    text += TranslateString(QStringLiteral(
        "Replace the line [NEW_LANGUAGE_CODE]  with the two-character language code, for "
        "example: it"));
    text += br;
    text += TranslateString(QStringLiteral(
        "The following language codes are currently supported: en (English), de (German), es "
        "(Spanish), it (Italian), fr (French), pt (Portuguese), nl (Dutch), tr (Turkish), pl "
        "(Polish), ar (Arabic), cn (Chinese), jp (Japanese), kr (Korean)."));
    text += br + br;
    text += TranslateString(
        QStringLiteral("Save the file as transl.dt by rewriting the existing file (UTF-8 encoding)."));
    text += br + br;
    text += fillPercentS(
        TranslateString(QStringLiteral(
            "Restart %s, and select newly added language in menu -> View -> Language.")),
        appName);
    text += br + br;
    text += TranslateString(QStringLiteral(
        "Send us the transl.dt if you want to see your translation in the next version of the "
        "software."));
    // The address is appended untranslated after the translated sentence.
    text += QStringLiteral(" (") + QLatin1String(kSupportAddress) + QStringLiteral(")");
    text += br;
    text += TranslateString(QStringLiteral("THANK YOU!"));
    return text;
}

} // namespace kestrova
