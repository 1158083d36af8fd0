/*
 * Tests the settings store, where a table of specs drives loading a ToolState from an INI file and
 * saving it back, with the API key kept apart in a secret file. The fixture deletes the INI and
 * the secret file before and after each test, so each one begins as a first start. The tests cover
 * the defaults, a round trip of every field type and the rules for malformed or missing values.
 * They also cover the stored language code, the secret file's permissions and its move out of the
 * INI, and saves that cannot write.
 */
#include "services/settings/settings_store.h"
#include "services/settings/settings_table.h"
#include "services/translation/translator.h"
#include "platform/secret_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestrova;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // Removing both files makes each test a first start; TearDown repeats it so nothing leaks into
    // the next test.
    void SetUp() override {
        QFile::remove(settingsFilePath());
        QFile::remove(secretFilePath("APIKey"));
    }
    void TearDown() override { SetUp(); }

    // QSettings reads keys under [General] without a group prefix, so body lines can use the bare
    // names of the table.
    static void writeIni(const QByteArray& body) {
        QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath());
        QFile file(settingsFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\n" + body);
    }
    // A missing file gives an empty array.
    static QByteArray iniText() {
        QFile file(settingsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Compares every table field of two states; returns the names that differ.
QStringList differingFields(const ToolState& a, const ToolState& b) {
    QStringList names;
    // Each spec holds either std::monostate, which has no member and counts as equal, or a member
    // pointer applied to both states.
    for (const SettingSpec& spec : settingsTable()) {
        const bool same = std::visit(
            [&](auto field) {
                if constexpr (std::is_same_v<decltype(field), std::monostate>)
                    return true;
                else
                    return a.*field == b.*field;
            },
            spec.field);
        if (!same)
            names.append(QString::fromLatin1(spec.name));
    }
    return names;
}

} // namespace

TEST(SettingsTable, NamesUniqueAndDefaultsApplied) {
    QSet<QString> names;
    for (const SettingSpec& spec : settingsTable()) {
        EXPECT_FALSE(names.contains(spec.name)) << spec.name;
        names.insert(spec.name);
    }
    EXPECT_EQ(names.size(), 123); // the design's 120 and the three reading limits

    const ToolState s;
    EXPECT_EQ(s.fBackgroundColor_Normal, QColor(0x20, 0x22, 0x24));  // 0x242220 is BGR
    EXPECT_EQ(s.fCurrentBrushGradient_Color2, QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(s.fCurrentShapeFillColor2, QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(s.fSaveFile_RecentExtension, ".jpg");
    EXPECT_EQ(s.fCurrentBrushTexture_Name, "blue-abstract-1");
    EXPECT_EQ(s.fCurrentBrushOpacity, 100);
    EXPECT_EQ(s.fCurrentShape, 4);
    EXPECT_EQ(s.fCurrentText_HeaderFontGradient, 16);
    EXPECT_EQ(s.fCurrentRetouch_AutosharpenIntensity, 68);
    EXPECT_EQ(s.fCurrentHealingMethod, 1);
    EXPECT_TRUE(s.fCurrentText_HeaderFontFilledByColor);
    EXPECT_TRUE(s.fCurrentHorizonAutoCrop);
    EXPECT_FALSE(s.fStayOnTop);
    EXPECT_EQ(s.fCurrentText_FormattedFontStyle, FontStyleFlags{});
    EXPECT_EQ(s.fCurrentBrushGradient_Type, 1);
    EXPECT_EQ(s.fCurrentWarpToolGripCount, 12);
}

TEST_F(SettingsStoreTest, FirstStartKeepsDefaultsAndSaveWritesEveryValue) {
    ToolState state;
    // With no INI file every field keeps its default and fWindowPositionStored stays false; only
    // saving creates the file.
    LoadSettingsFromRegistry(state);
    EXPECT_TRUE(differingFields(state, ToolState()).isEmpty());
    EXPECT_FALSE(state.fWindowPositionStored);
    EXPECT_FALSE(QFileInfo::exists(settingsFilePath())) << "reading must not create the store";

    SaveSettingsInRegistry(state);
    QSettings ini(settingsFilePath(), QSettings::IniFormat);
    // After one save every table entry except the Secret type appears as a key, even when it holds
    // its default.
    for (const SettingSpec& spec : settingsTable()) {
        if (spec.type == SettingType::Secret)
            EXPECT_FALSE(ini.contains(spec.name)) << "the API key never goes into the file";
        else
            EXPECT_TRUE(ini.contains(spec.name)) << spec.name;
    }
    EXPECT_EQ(ini.value("background_normal").toInt(), 0x242220);
    // Font styles are written as three 0/1 digits and Booleans as 0 or 1.
    EXPECT_EQ(ini.value("CurrentText_HeaderFontStyle").toString(), "000");
    EXPECT_EQ(ini.value("CurrentShapeFill").toString(), "0");
}

TEST_F(SettingsStoreTest, RoundTripOfEveryType) {
    ToolState state;
    state.fWindowLeft = -40;
    state.fWindowTop = 30;
    state.fWindowWidth = 1500;
    state.fWindowMaximized = true;
    state.fBackgroundColor_Normal = QColor(1, 2, 3);
    state.fCurrentBrushWidth = 77;
    state.fCurrentShapeFilledByColor = true;
    state.fCurrentHorizonAutoCrop = false;
    state.fStayOnTop = true;
    // A path with non-ASCII letters, a comma, spaces and quotes checks that strings survive the
    // INI quoting; the empty name checks the empty string.
    state.fSaveFile_RecentFolder = QString::fromUtf8("/home/ü/Bilder, neu/@x \"q\"");
    state.fCurrentBrushShape_Name = "";
    // The flags {false, true, true} are written as "011", one digit per flag in order.
    state.fCurrentText_HeaderFontStyle = {false, true, true};
    SaveSettingsInRegistry(state);

    ToolState loaded;
    LoadSettingsFromRegistry(loaded);
    EXPECT_TRUE(differingFields(state, loaded).isEmpty()) << differingFields(state, loaded).join(", ").toStdString();
    EXPECT_TRUE(loaded.fWindowPositionStored);
    EXPECT_TRUE(iniText().contains("CurrentText_HeaderFontStyle=011"));
}

TEST_F(SettingsStoreTest, ReadRules) {
    // Each line tests one rule. An unquoted comma makes QSettings read a list, which a string
    // field refuses, while the quoted folder keeps its comma.
    writeIni("window_m=2\n"
             "StayOnTop=1\n"
             "CurrentShapeFill=2\n"
             "CurrentPolylineClosed=0\n"
             "CurrentText_HeaderFontStyle=1\n"
             "CurrentText_FormattedFontStyle=\n"
             "CurrentBrushWidth=abc\n"
             "CurrentBrushHeight=4294967295\n"
             "CurrentBrushAngle=99999999999\n"
             "CurrentBrushColor=255\n"
             "CurrentLineColor=0x00FF00\n"
             "CurrentBrushShape_Name=Star, Big\n"
             "CurrentBrushTexture_Name=12\n"
             "OpenFile_RecentFolder=\"/tmp/a, b\"\n");
    ToolState state;
    LoadSettingsFromRegistry(state);
    EXPECT_FALSE(state.fWindowMaximized) << "only 1 means maximised";
    EXPECT_TRUE(state.fStayOnTop);
    EXPECT_TRUE(state.fCurrentShapeFilledByColor) << "Booleans are true when not 0";
    EXPECT_FALSE(state.fCurrentPolylineClosed);
    // A single "1" sets only the first flag; an empty value sets none.
    EXPECT_EQ(state.fCurrentText_HeaderFontStyle, (FontStyleFlags{true, false, false}));
    EXPECT_EQ(state.fCurrentText_FormattedFontStyle, FontStyleFlags{});
    EXPECT_EQ(state.fCurrentBrushWidth, 20) << "a value of another type counts as missing";
    // 4294967295 is 2^32 − 1, which as a signed 32-bit value is −1; 99999999999 does not fit in 32
    // bits and falls back to the default 0.
    EXPECT_EQ(state.fCurrentBrushHeight, -1) << "32-bit values wrap";
    EXPECT_EQ(state.fCurrentBrushAngle, 0) << "out of 32-bit range counts as missing";
    // A plain 255 gives red and 0x00FF00 gives green, so the lowest byte of the number is the red
    // channel.
    EXPECT_EQ(state.fCurrentBrushColor, QColor(255, 0, 0));
    EXPECT_EQ(state.fCurrentLineColor, QColor(0, 0xFF, 0));
    EXPECT_EQ(state.fCurrentBrushShape_Name, "Circle") << "a list is not a string";
    EXPECT_EQ(state.fCurrentBrushTexture_Name, "12");
    EXPECT_EQ(state.fOpenFile_RecentFolder, "/tmp/a, b");
    EXPECT_EQ(state.fCurrentRetouch_SmudgeBlur, 10) << "missing values keep the default";
    EXPECT_FALSE(state.fWindowPositionStored);
}

TEST_F(SettingsStoreTest, StoredLanguageIsTheCurrentCode) {
    // Before any save no language code is stored.
    EXPECT_FALSE(readStoredLanguageCode());
    LoadTranslationsFrom(QString(), "de");  // no table: English, but the chosen code is kept
    SaveSettingsInRegistry(ToolState());
    EXPECT_EQ(readStoredLanguageCode(), "de");
    // English is restored so later tests start with it.
    LoadTranslationsFrom(QString(), "en");
}

TEST_F(SettingsStoreTest, ApiKeyLivesInUserOnlyFileAndClears) {
    // With the keyring off the key goes to a file of its own, whose mode must be 0600: read and
    // write for the owner only.
    ASSERT_FALSE(keyringEnabled()) << "tests run with KESTROVA_NO_KEYRING=1";
    ToolState state;
    state.fAPIKey = "sk-secret-123";
    SaveSettingsInRegistry(state);
    EXPECT_FALSE(iniText().contains("sk-secret-123"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(secretFilePath("APIKey")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ToolState loaded;
    LoadSettingsFromRegistry(loaded);
    EXPECT_EQ(loaded.fAPIKey, "sk-secret-123");

    // Saving an empty key clears the stored one: a state preloaded with "stale" reads back an
    // empty key.
    loaded.fAPIKey.clear();
    SaveSettingsInRegistry(loaded);
    ToolState cleared;
    cleared.fAPIKey = "stale";
    LoadSettingsFromRegistry(cleared);
    EXPECT_EQ(cleared.fAPIKey, "");
}

TEST_F(SettingsStoreTest, PlainApiKeyOfOlderStoreMovesToSecretStore) {
    // An APIKey left in the INI is still read, and the next save moves it out of the INI into the
    // secret store.
    writeIni("APIKey=sk-old\nCurrentBrushWidth=9\n");
    ToolState state;
    LoadSettingsFromRegistry(state);
    EXPECT_EQ(state.fAPIKey, "sk-old");
    SaveSettingsInRegistry(state);
    EXPECT_FALSE(iniText().contains("sk-old"));
    EXPECT_EQ(readSecret("APIKey"), "sk-old");
}

TEST_F(SettingsStoreTest, SecretFileWithLoosePermissionsIsRepaired) {
    ASSERT_TRUE(writeSecret("APIKey", "k"));
    const QByteArray path = QFile::encodeName(secretFilePath("APIKey"));
    ::chmod(path.constData(), 0644);
    // The mode was loosened to 0644 just before; this read sets it back to 0600.
    EXPECT_EQ(readSecret("APIKey"), "k");
    struct stat st {};
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreTest, WriteErrorsAreSwallowed) {
    // The store's path is taken by a folder: nothing can be written, and nothing is thrown.
    QDir().mkpath(settingsFilePath());
    // A folder at the file's path makes every write fail. The load then finds no readable file and
    // returns the default brush width 20, not the saved 5.
    ToolState state;
    state.fCurrentBrushWidth = 5;
    SaveSettingsInRegistry(state);
    ToolState loaded;
    LoadSettingsFromRegistry(loaded);
    EXPECT_EQ(loaded.fCurrentBrushWidth, 20);
    // TearDown's QFile::remove cannot delete a folder, so the test removes it itself.
    QDir(settingsFilePath()).removeRecursively();
}
