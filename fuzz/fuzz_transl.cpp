// Fuzz target of the translation table parser (transl.dt): parsing and every lookup must stay
// within the table for any input, and a parsed table must hold the rows of names and codes.
#include "services/translation/translation_table.cpp"  // QtCore only: no GUI library needed here

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto table = kestrova::TranslationTable::parse(bytes);
    if (!table)
        return 0;
    if (table->languageCount() <= 0 || table->rowCount() < 2 ||
        qint64(table->languageCount()) * table->rowCount() > qint64(size))
        std::abort();
    const QStringList codes = table->languageCodes();
    if (codes.size() != table->languageCount() || table->languageNames().size() != codes.size())
        std::abort();
    for (int k = 0; k < table->languageCount(); ++k) {
        if (table->indexOfCode(codes[k]) < 0 || table->indexOfCode(codes[k]) > k)
            std::abort();  // the first column with a code is found
    }
    for (int r = 0; r < table->rowCount(); ++r) {
        const QString& english = table->entry(0, r);
        for (int k = -1; k <= table->languageCount(); ++k)
            table->lookup(english, k);
    }
    return 0;
}
