#pragma once
#include <QLocale>
#include <QString>

namespace kestrova {

// Code of a language in the translation table ("de" for German, "cn" for Chinese, ...);
// "en" for every language the program does not know.
QString languageCodeFor(QLocale::Language language);

} // namespace kestrova
