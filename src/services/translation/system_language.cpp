// The language code of the user's desktop language, from the locale.
#include "services/translation/system_language.h"
#include "services/translation/translator.h"

#include <QLocale>

namespace kestrova {

namespace {

struct LanguageCode {
    QLocale::Language language;
    const char* code;
};

// The languages the program knows and the codes the translation table uses for them.
constexpr LanguageCode kLanguageCodes[] = {
    {QLocale::Arabic, "ar"},    {QLocale::Chinese, "cn"},   {QLocale::Czech, "cs"},
    {QLocale::Danish, "da"},    {QLocale::German, "de"},    {QLocale::Greek, "el"},
    {QLocale::Spanish, "es"},   {QLocale::French, "fr"},    {QLocale::Hungarian, "hu"},
    {QLocale::Italian, "it"},   {QLocale::Japanese, "jp"},  {QLocale::Korean, "kr"},
    {QLocale::Dutch, "nl"},     {QLocale::Polish, "pl"},    {QLocale::Portuguese, "pt"},
    {QLocale::Russian, "ru"},   {QLocale::Swedish, "sv"},   {QLocale::Turkish, "tr"},
};

} // namespace

QString languageCodeFor(QLocale::Language language) {
    for (const LanguageCode& entry : kLanguageCodes) {
        if (entry.language == language)
            return QString::fromLatin1(entry.code);
    }
    return QStringLiteral("en");
}

QString GetSystemLanguageCode() {
    // The first language of the user-interface list (LANGUAGE, LC_MESSAGES, LANG) is the one the
    // user reads menus in; the general locale is the fallback.
    const QLocale system = QLocale::system();
    const QStringList uiLanguages = system.uiLanguages();
    if (!uiLanguages.isEmpty()) {
        const QLocale ui(uiLanguages.constFirst());
        if (ui.language() != QLocale::C)
            return languageCodeFor(ui.language());
    }
    return languageCodeFor(system.language());
}

} // namespace kestrova
