#pragma once
// Palette files (".pal"): the RIFF palette of the desktop world. A "RIFF" header with the form
// type "PAL ", then chunks; the "data" chunk holds a 16-bit version (0x0300), a 16-bit entry count
// and one 4-byte entry per colour (red, green, blue, flags). Our sort method travels in an extra
// "sort" chunk that other readers skip, so the files stay readable everywhere.
//
// Needs only QtCore/QtGui: the reader is a parser of outside input and is tested without a display.
#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

namespace kestrova {

// Order in which a palette shows its colours (the stored order never changes).
enum class PaletteSort { None = 0, Hue = 1, Luminance = 2, Saturation = 3 };

struct Palette {
    QList<QRgb> colors; // stored order; alpha is always 255
    PaletteSort sort = PaletteSort::None;
    bool operator==(const Palette&) const = default;
};

struct PaletteReadResult {
    std::optional<Palette> palette;
    // Why the bytes are not a palette, when palette is empty: an English text of the translation
    // table (pass it through TranslateString) or the system's own message.
    QString error;
};

// Files beyond this size are not palettes of ours or anybody's; refused before reading.
inline constexpr qint64 kMaxPaletteFileSize = 1024 * 1024;

// Parses the bytes of a palette file. Never throws; malformed input gives an error text.
PaletteReadResult parsePalette(const QByteArray& bytes);
// The bytes of a palette file for `palette` (at most 65535 colours are written).
QByteArray serializePalette(const Palette& palette);

PaletteReadResult readPaletteFile(const QString& path);
// Writes through a temporary file so a failed write never leaves half a palette. Returns an
// error text, empty on success.
QString writePaletteFile(const QString& path, const Palette& palette);

} // namespace kestrova
