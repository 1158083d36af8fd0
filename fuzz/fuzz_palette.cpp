// Fuzz target of the palette file reader (.pal in the colours folder): any bytes give either a
// palette whose colour table fits inside the input or an error text, and a parsed palette
// survives being written and read again unchanged.
#include "tools/color/pal_file.cpp"  // QtCore only: no GUI library needed here

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const kestrova::PaletteReadResult r = kestrova::parsePalette(bytes);
    if (!r.palette) {
        if (r.error.isEmpty())
            std::abort();
        return 0;
    }
    if (r.palette->colors.size() * 4 + 24 > qsizetype(size))
        std::abort();
    const kestrova::PaletteReadResult again = kestrova::parsePalette(kestrova::serializePalette(*r.palette));
    if (!again.palette || !(*again.palette == *r.palette))
        std::abort();
    return 0;
}
