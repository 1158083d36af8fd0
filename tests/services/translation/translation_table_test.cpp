/*
 * Tests the translation table parser, the global translator built on it, the translated message
 * dialog and the mapping from system locale to language code. TranslationTable::parse is fed byte
 * arrays built by lines(). The translator tests write such a table into a temporary directory and
 * load it with LoadTranslationsFrom, which changes process-wide state that TearDown resets to
 * English. Dialogs are observed in two ways: through the request hook, or by a zero-delay timer
 * that finds the visible QMessageBox once its modal loop runs and answers it.
 */
#include "services/translation/translation_table.h"
#include "services/translation/translator.h"
#include "services/translation/system_language.h"
#include "services/settings/settings_store.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

QByteArray lines(std::initializer_list<const char*> items, const char* eol = "\n") {
    QByteArray out;
    for (const char* item : items)
        out += QByteArray(item) + eol;
    return out;
}

// A three-language table: English, German, French.
QByteArray sampleTable() {
    return lines({"3",
                  "English", "Deutsch", "Français",
                  "en", "de", "fr",
                  "Open", "Öffnen", "Ouvrir",
                  "Save", "", "Enregistrer",
                  "OK", "Okay", "D'accord",
                  "OK", "Zweites OK", "Second OK"});
}

} // namespace

TEST(TranslationTable, RowCountIgnoresIncompleteLastRow) {
    // 3 languages, 31 lines after line 0: 10 complete rows, the last line is ignored.
    QByteArray data = "3\n";
    for (int i = 0; i < 31; ++i)
        data += "line" + QByteArray::number(i) + "\n";
    const auto table = TranslationTable::parse(data);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->languageCount(), 3);
    EXPECT_EQ(table->rowCount(), 10);
    EXPECT_EQ(table->entry(2, 9), "line29");
}

TEST(TranslationTable, AcceptsBomAndCrlf) {
    // The table is given a leading byte-order mark and CRLF line ends; neither may end up in codes
    // or entries.
    const auto table = TranslationTable::parse("\xEF\xBB\xBF" + lines({"2", "English", "Deutsch", "en", "de", "Open", "Öffnen"}, "\r\n"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->languageCodes(), QStringList({"en", "de"}));
    EXPECT_EQ(table->languageNames(), QStringList({"English", "Deutsch"}));
    EXPECT_EQ(table->lookup("Open", 1), QString::fromUtf8("Öffnen"));
}

TEST(TranslationTable, MalformedTablesAreRefused) {
    // Each case must make parse return an empty result rather than a partial table.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty file", QByteArray()},
        {"line 0 not a number", lines({"three", "English", "en"})},
        {"zero languages", lines({"0", "x", "y"})},
        {"negative count", lines({"-2", "a", "b", "c", "d"})},
        {"codes row missing", lines({"2", "English", "Deutsch", "en"})},
        {"count larger than the file", lines({"1000000", "English", "en"})},
    };
    for (const auto& [name, data] : cases)
        EXPECT_FALSE(TranslationTable::parse(data)) << name;
}

TEST(TranslationTable, FindsCodesWithoutRegardToCase) {
    const auto table = TranslationTable::parse(sampleTable());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->indexOfCode("DE"), 1);
    EXPECT_EQ(table->indexOfCode("fr"), 2);
    EXPECT_EQ(table->indexOfCode("it"), -1);
}

class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        writeTable(sampleTable());
    }
    // The translator state is global, so it is reset to English with no table; otherwise the next
    // test would inherit the language.
    void TearDown() override { LoadTranslationsFrom(QString(), QStringLiteral("en")); }
    void writeTable(const QByteArray& data) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    QString path() const { return QDir(m_dir.path()).filePath("transl.dt"); }
    QTemporaryDir m_dir;
};

TEST_F(TranslatorTest, TranslatesWithFallbacksToEnglish) {
    LoadTranslationsFrom(path(), "de");
    EXPECT_EQ(currentLanguageIndex(), 1);
    EXPECT_EQ(TranslateString("Open"), QString::fromUtf8("Öffnen"));
    // Row 3 has an empty German entry, so lookup falls back to the English key.
    EXPECT_EQ(TranslateString("Save"), "Save") << "empty translation shows English";
    EXPECT_EQ(TranslateString("Not in the table"), "Not in the table");
    EXPECT_EQ(TranslateString("open"), "open") << "lookup is case-sensitive";
    // sampleTable lists "OK" twice; the German of the first row is returned.
    EXPECT_EQ(TranslateString("OK"), "Okay") << "first matching row wins";
    EXPECT_EQ(TranslateString("English"), "Deutsch") << "the rows of names are searched too";
}

TEST_F(TranslatorTest, UnknownCodeOrMissingTableMeansEnglish) {
    LoadTranslationsFrom(path(), "it");
    EXPECT_EQ(currentLanguageIndex(), 0);
    EXPECT_EQ(TranslateString("Open"), "Open");

    LoadTranslationsFrom(path() + ".missing", "de");
    EXPECT_EQ(currentLanguageIndex(), 0);
    EXPECT_TRUE(languageNames().isEmpty());
    EXPECT_EQ(TranslateString("Open"), "Open");

    writeTable("x\nEnglish\nen\n");
    LoadTranslationsFrom(path(), "de");
    EXPECT_EQ(currentLanguageIndex(), 0);
    EXPECT_EQ(TranslateString("Open"), "Open");
}

TEST_F(TranslatorTest, StartUpUsesStoredLanguageElseSystemLanguage) {
    qputenv("KESTROVA_PROGRAM_DIR", m_dir.path().toUtf8());  // the table beside the "program"
    // Without a settings file no language is stored, so start-up must take the system language.
    QFile::remove(settingsFilePath());
    LoadTranslations();
    EXPECT_EQ(currentLanguageCode(), GetSystemLanguageCode());

    QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath());
    {
        QSettings ini(settingsFilePath(), QSettings::IniFormat);
        ini.setValue("CurrentLanguage", "fr");
    }
    LoadTranslations();
    EXPECT_EQ(currentLanguageIndex(), 2);
    EXPECT_EQ(TranslateString("Open"), "Ouvrir");
    qunsetenv("KESTROVA_PROGRAM_DIR");
    QFile::remove(settingsFilePath());
}

TEST_F(TranslatorTest, LanguageMenuSelection) {
    // Codes match regardless of case, so "FR" selects index 2.
    LoadTranslationsFrom(path(), "FR");
    EXPECT_EQ(currentLanguageIndex(), 2);
    EXPECT_EQ(languageNames(), QStringList({"English", "Deutsch", QString::fromUtf8("Français")}));
    setCurrentLanguageIndex(1);
    EXPECT_EQ(currentLanguageCode(), "de");
    EXPECT_EQ(TranslateString("Open"), QString::fromUtf8("Öffnen"));
    // An out-of-range index falls back to English (index 0).
    setCurrentLanguageIndex(7);
    EXPECT_EQ(currentLanguageIndex(), 0);
    EXPECT_EQ(currentLanguageCode(), "en");
    EXPECT_TRUE(setCurrentLanguageCode("fr"));
    EXPECT_EQ(TranslateString("Open"), "Ouvrir");
    // An unknown code returns false and also leaves English selected.
    EXPECT_FALSE(setCurrentLanguageCode("xx"));
    EXPECT_EQ(currentLanguageIndex(), 0);
}

TEST_F(TranslatorTest, MessageDialogTranslatesTitleAndButtons) {
    writeTable(lines({"2", "English", "Deutsch", "en", "de", "Error", "Fehler", "Yes", "Ja", "No", "Nein",
                      "Cancel", "Abbrechen", "No to All", "Nein, keine"}));
    LoadTranslationsFrom(path(), "de");
    MessageDlgRequest seen;
    // The hook receives the request instead of a real dialog being shown, and its return value
    // becomes the dialog result.
    setMessageDlgHook([&](const MessageDlgRequest& r) {
        seen = r;
        return int(mrNoToAll);
    });
    const int result =
        TranslatedMessageDlg("Text", MsgDlgType::Error, mbYesNoCancel | mbNoToAll | mbYesToAll, 42);
    setMessageDlgHook({});
    EXPECT_EQ(result, mrNoToAll);
    EXPECT_EQ(seen.title, "Fehler");
    EXPECT_EQ(seen.message, "Text");
    EXPECT_EQ(seen.helpContext, 42);
    // Buttons come in the order Yes, No, Cancel, No to All, Yes to All, whatever order the flags
    // were combined in.
    ASSERT_EQ(seen.buttonList.size(), 5u);
    EXPECT_EQ(seen.buttonList[0].caption, "Ja");
    EXPECT_EQ(seen.buttonList[0].result, mrYes);
    EXPECT_EQ(seen.buttonList[1].caption, "Nein");
    EXPECT_EQ(seen.buttonList[2].caption, "Abbrechen");
    EXPECT_EQ(seen.buttonList[3].caption, "Nein, keine");
    EXPECT_EQ(seen.buttonList[3].result, mrNoToAll);
    EXPECT_EQ(seen.buttonList[4].result, mrYesToAll);
    EXPECT_EQ(seen.buttonList[4].caption, "Yes to All") << "no translation row: English";
}

TEST(TranslatedMessageBox, EscapeAnswersCancelElseNoElseOk) {
    const std::pair<MsgDlgButtons, int> cases[] = {
        {mbYesNoCancel, mrCancel}, {mbYesNo | mbNoToAll | mbYesToAll, mrNo}, {mbOK, mrOk}};
    for (const auto& [buttons, expected] : cases) {
        // The zero-delay timer fires only once the modal box's event loop is running, then presses
        // Escape on every visible message box.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                    QTest::keyClick(w, Qt::Key_Escape);
            }
        });
        EXPECT_EQ(TranslatedMessageDlg("Escape?", MsgDlgType::Warning, buttons), expected);
    }
}

TEST_F(TranslatorTest, MessageBoxShowsTranslatedCaptionsAndReturnsPressedButton) {
    writeTable(lines({"2", "English", "Deutsch", "en", "de", "Confirm", "Bestätigen", "No", "Nein"}));
    LoadTranslationsFrom(path(), "de");
    QString title, caption, text;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            title = box->windowTitle();
            text = box->text();
            // The button is found by its object name; its caption shows whether the "No" row was
            // applied.
            if (auto* no = box->findChild<QPushButton*>("button_7")) {
                caption = no->text();
                no->click();
            }
        }
    });
    const int result = TranslatedMessageDlg("Question?\r\nSecond line", MsgDlgType::Confirmation, mbYesNo);
    EXPECT_EQ(result, mrNo);
    // CRLF in the message reaches the box as a single "\n".
    EXPECT_EQ(text, "Question?\nSecond line");
    // The title comes from the English name of the Confirmation type, translated through the
    // "Confirm" row.
    EXPECT_EQ(title, QString::fromUtf8("Bestätigen"));
    EXPECT_EQ(caption, "Nein");
}

TEST(SystemLanguage, LocaleLanguagesMapToTableCodes) {
    const std::pair<QLocale::Language, const char*> cases[] = {
        {QLocale::German, "de"},  {QLocale::Japanese, "jp"}, {QLocale::Chinese, "cn"},
        {QLocale::Korean, "kr"},  {QLocale::Swedish, "sv"},  {QLocale::English, "en"},
        {QLocale::Finnish, "en"}, {QLocale::C, "en"},
    };
    for (const auto& [language, code] : cases)
        EXPECT_EQ(languageCodeFor(language), code) << QLocale::languageToString(language).toStdString();
}

TEST(SystemLanguage, CodeIsOneTheProgramKnows) {
    const QStringList known = {"en", "ar", "cn", "cs", "da", "de", "el", "es", "fr", "hu",
                               "it", "jp", "kr", "nl", "pl", "pt", "ru", "sv", "tr"};
    EXPECT_TRUE(known.contains(GetSystemLanguageCode()));
}

TEST(AddLanguageMessage, EnglishTextNamesProgramAndAddress) {
    LoadTranslationsFrom(QString(), "en");
    const QString text = addLanguageMessageText();
    EXPECT_TRUE(text.startsWith("Do you want to help us to translate Kestrova to your language?\n\n"));
    EXPECT_TRUE(text.contains("Restart Kestrova, and select newly added language in menu -> View -> Language.\n\n"));
    EXPECT_TRUE(text.contains("next version of the software. (support@kestrova.app)\nTHANK YOU!"));
    EXPECT_TRUE(text.endsWith("THANK YOU!"));
    // Every %s placeholder in the message must have been filled in.
    EXPECT_FALSE(text.contains("%s"));
}
