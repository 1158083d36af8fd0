#pragma once
// Run-time translation of the program's English texts from the table "transl.dt" beside the
// program, plus the translated message box used for every question, warning and error.
//
// Usage:
//   LoadTranslations();                        // once at start-up, before any window exists
//   label->setText(TranslateString("Layers"));  // at the moment a text is shown
//   static const Entry table[] = {{KTR("Open"), ...}};  // literal kept in a table, translated later
//
// Everything here runs on the user-interface thread.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

// Marks an English literal that is kept in a table and translated later with TranslateString.
// It expands to the literal itself; the completeness test scans for it.
#define KTR(text) text

namespace kestrova {

// ---- table and current language -------------------------------------------------------------

// Reads transl.dt from programFolder() and picks the current language: the code stored in the
// settings (CurrentLanguage) if any, else GetSystemLanguageCode(). Any problem with the table
// (missing, unreadable, malformed) silently leaves the program in English.
void LoadTranslations();
// Same as LoadTranslations() with an explicit table file and preferred language code (tests).
void LoadTranslationsFrom(const QString& tableFile, const QString& languageCode);

// The current language's text for an English text; the text itself when the current language is
// English, the text is not in the table, or its translation is empty. The first matching row wins.
QString TranslateString(const QString& text);

// Fills the "%s" and "%d" markers of a (translated) text in order with `values`; markers beyond
// the values stay, and the values themselves are never scanned for markers.
QString fillPlaceholders(const QString& text, const QStringList& values);

// Two-letter code of the user's system language ("de", "fr", ...) from the locale, "en" when the
// language is not one the program knows.
QString GetSystemLanguageCode();

// Languages of the loaded table, in column order (index 0 = English). Empty without a table.
QStringList languageNames();
QStringList languageCodes();
// Current language: index into the lists above (0 = English) and its code.
int currentLanguageIndex();
QString currentLanguageCode();
// Switches the language (the language menu). An index outside the table selects English.
void setCurrentLanguageIndex(int index);
// Selects the language with this code (case-insensitive); an unknown code selects English.
// Returns whether the code was found.
bool setCurrentLanguageCode(const QString& code);

// The contact address named in the "Add Language" message.
inline constexpr const char* kSupportAddress = "support@kestrova.app";
// The translated text of the "Add Language" / "Help Us Translate" message.
QString addLanguageMessageText();

// ---- translated message box -----------------------------------------------------------------

enum class MsgDlgType { Warning = 0, Error = 1, Information = 2, Confirmation = 3 };

enum MsgDlgButton : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbNoToAll = 1u << 4,
    mbYesToAll = 1u << 5,
};
using MsgDlgButtons = unsigned;  // an OR of MsgDlgButton values
inline constexpr MsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr MsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr MsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Results of TranslatedMessageDlg (the values callers compare with).
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

// What a message box is about to show, already translated (title and button captions).
struct MessageDlgRequest {
    QString title;
    QString message;
    MsgDlgType kind = MsgDlgType::Information;
    MsgDlgButtons buttons = mbOK;
    int helpContext = 0;
    // Buttons in display order with their result and translated caption.
    struct Button {
        int result;
        QString caption;
    };
    std::vector<Button> buttonList;
};

// Shows a modal message box with translated title ("Warning", "Error", "Information",
// "Confirm") and button captions ("OK", "Cancel", "Yes", "No", "No to All", "Yes to All") and
// returns the ModalResult of the pressed button. Escape (or closing the box) answers Cancel when
// offered, else No, else OK. Each button's object name is "button_<result>".
int TranslatedMessageDlg(const QString& message, MsgDlgType kind, MsgDlgButtons buttons,
                         int helpContext = 0, QWidget* parent = nullptr);

// "Unable to open file:" (translated), a line break and `detail` (the path, and the reason when
// one is known), as an error box.
void ShowUnableToOpenFile(const QString& detail, QWidget* parent = nullptr);

// When set, TranslatedMessageDlg calls the hook instead of showing a box and returns its answer
// (used by tests and by headless runs). Pass an empty function to show real boxes again.
using MessageDlgHook = std::function<int(const MessageDlgRequest&)>;
void setMessageDlgHook(MessageDlgHook hook);

} // namespace kestrova
