/*
 * Converts palettes to and from RIFF "PAL " bytes, little-endian throughout. parsePalette walks
 * the chunks within the declared or actual end and keeps the first "data" chunk and any valid
 * "sort" chunk. serializePalette writes a "data" chunk, followed by a "sort" chunk only when a
 * sort is set. The file functions wrap these two with a size limit on reading and a QSaveFile
 * commit on writing.
 */
#include "tools/color/pal_file.h"

#include "services/translation/translator.h" // KTR only

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>

namespace kestrova {

namespace {

constexpr quint16 kPaletteVersion = 0x0300;
constexpr quint16 kMaxEntries = 0xFFFF;

quint16 u16At(const QByteArray& b, qsizetype pos) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(b.constData() + pos));
}
quint32 u32At(const QByteArray& b, qsizetype pos) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(b.constData() + pos));
}
void putU16(QByteArray& b, quint16 v) {
    uchar raw[2];
    qToLittleEndian(v, raw);
    b.append(reinterpret_cast<const char*>(raw), 2);
}
void putU32(QByteArray& b, quint32 v) {
    uchar raw[4];
    qToLittleEndian(v, raw);
    b.append(reinterpret_cast<const char*>(raw), 4);
}

// The reason stays in English here; whoever shows it passes it through TranslateString.
PaletteReadResult failure(const char* reason) {
    return {std::nullopt, QString::fromLatin1(reason)};
}

} // namespace

PaletteReadResult parsePalette(const QByteArray& bytes) {
    // Twelve bytes are the least a header can be: "RIFF", a 32-bit size, then the form type.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "PAL ")
        return failure(KTR("not a RIFF palette"));
    // Some writers get the RIFF size wrong; the chunks are read up to whichever end comes first.
    const qsizetype end = std::min<qsizetype>(bytes.size(), qsizetype(u32At(bytes, 4)) + 8);
    std::optional<Palette> palette;
    PaletteSort sort = PaletteSort::None;
    qsizetype pos = 12;
    while (pos + 8 <= end) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = u32At(bytes, pos + 4);
        const qsizetype body = pos + 8;
        // Every chunk body must lie entirely before end; otherwise the whole parse fails.
        if (qsizetype(size) > end - body)
            return failure(KTR("the palette file is cut short"));
        // Only the first "data" chunk is read; later ones are skipped like unknown chunks.
        if (id == "data" && !palette) {
            if (size < 4)
                return failure(KTR("the palette file is cut short"));
            const quint16 count = u16At(bytes, body + 2);
            // The 16-bit version at the start of the body is not checked. Three entries need size
            // ≥ 4 + 3·4 = 16.
            if (qsizetype(size) < 4 + qsizetype(count) * 4)
                return failure(KTR("the palette file is cut short"));
            Palette p;
            p.colors.reserve(count);
            for (int i = 0; i < count; ++i) {
                const qsizetype e = body + 4 + qsizetype(i) * 4;
                // The fourth entry byte (flags) is ignored, and qRgb makes every colour opaque.
                p.colors.append(qRgb(uchar(bytes[e]), uchar(bytes[e + 1]), uchar(bytes[e + 2])));
            }
            palette = std::move(p);
        } else if (id == "sort" && size >= 4) {
            const quint32 method = u32At(bytes, body);
            // Sort values above Saturation (3) leave the sort as None and do not fail the parse.
            if (method <= quint32(PaletteSort::Saturation))
                sort = PaletteSort(method);
        }
        // An odd size skips one pad byte: a 5-byte body puts the next chunk at body + 6.
        pos = body + qsizetype(size) + (size & 1); // chunks are padded to an even size
    }
    if (!palette)
        return failure(KTR("the palette file holds no colour table"));
    palette->sort = sort;
    return {palette, {}};
}

QByteArray serializePalette(const Palette& palette) {
    // Capped at 65535 because the entry count is stored in 16 bits.
    const int count = int(std::min<qsizetype>(palette.colors.size(), kMaxEntries));
    QByteArray body("PAL ");
    body.append("data");
    // The data chunk size 4 + 4·count is always even, so no pad byte is ever needed.
    putU32(body, quint32(4 + count * 4));
    putU16(body, kPaletteVersion);
    putU16(body, quint16(count));
    for (int i = 0; i < count; ++i) {
        const QRgb c = palette.colors[i];
        body.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c))).append('\0');
    }
    if (palette.sort != PaletteSort::None) {
        body.append("sort");
        putU32(body, 4);
        putU32(body, quint32(palette.sort));
    }
    QByteArray out("RIFF");
    // The size covers "PAL " and all chunks, but not the 8 bytes of "RIFF" and this field.
    putU32(out, quint32(body.size()));
    return out + body;
}

PaletteReadResult readPaletteFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    // The size is checked before anything is read, so oversized files are never loaded into
    // memory.
    if (file.size() > kMaxPaletteFileSize)
        return failure(KTR("the file is too large for a palette"));
    return parsePalette(file.readAll());
}

QString writePaletteFile(const QString& path, const Palette& palette) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(serializePalette(palette));
    // commit() fails if any earlier write failed, and then the existing file is left as it was.
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace kestrova
