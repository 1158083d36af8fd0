// Palette files: a round trip keeps colours, order and sort method; the result is a plain RIFF
// palette that other readers understand; damaged bytes give an error, never a crash.
#include "tools/color/pal_file.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <random>

using namespace kestrova;

namespace {

Palette sample() {
    Palette p;
    p.colors = {qRgb(250, 16, 3), qRgb(7, 200, 64), qRgb(1, 2, 254), qRgb(128, 128, 127), qRgb(0, 0, 0)};
    p.sort = PaletteSort::Saturation;
    return p;
}

// A palette made by hand the way other programs write it: no sort chunk, an odd-sized chunk of
// their own before the colours (padded to even), flags set on the entries.
QByteArray foreignPalette() {
    QByteArray body("PAL ");
    body += QByteArray("note") + QByteArray::fromHex("03000000") + "abc" + '\0';
    body += QByteArray("data") + QByteArray::fromHex("0c000000") + QByteArray::fromHex("00030200");
    body += QByteArray::fromHex("11223304") + QByteArray::fromHex("a0b0c001");
    QByteArray out("RIFF");
    uchar size[4];
    qToLittleEndian<quint32>(quint32(body.size()), size);
    return out + QByteArray(reinterpret_cast<char*>(size), 4) + body;
}

} // namespace

TEST(PaletteFile, RoundTripThroughAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Reds.pal");
    ASSERT_EQ(writePaletteFile(path, sample()), QString());
    const PaletteReadResult back = readPaletteFile(path);
    ASSERT_TRUE(back.palette) << back.error.toStdString();
    EXPECT_EQ(*back.palette, sample());

    // An empty palette (what a new category writes) is a valid file too.
    ASSERT_EQ(writePaletteFile(path, Palette{}), QString());
    const PaletteReadResult empty = readPaletteFile(path);
    ASSERT_TRUE(empty.palette);
    EXPECT_TRUE(empty.palette->colors.isEmpty());
    EXPECT_EQ(empty.palette->sort, PaletteSort::None);
}

TEST(PaletteFile, LayoutIsTheCommonRiffPalette) {
    const QByteArray b = serializePalette(sample());
    EXPECT_EQ(b.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 4), quint32(b.size() - 8));
    EXPECT_EQ(b.mid(8, 8), QByteArray("PAL data"));
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 16), quint32(4 + 5 * 4));
    EXPECT_EQ(b.mid(20, 4), QByteArray::fromHex("00030500")); // version 0x0300, 5 entries
    EXPECT_EQ(b.mid(24, 4), QByteArray::fromHex("fa100300")); // red, green, blue, flags
    // The sort method follows in its own chunk after the colour table.
    EXPECT_EQ(b.mid(44, 12),
              QByteArray("sort") + QByteArray::fromHex("04000000") + QByteArray::fromHex("03000000"));
}

TEST(PaletteFile, ReadsPalettesOfOtherWriters) {
    const PaletteReadResult r = parsePalette(foreignPalette());
    ASSERT_TRUE(r.palette) << r.error.toStdString();
    EXPECT_EQ(r.palette->colors, QList<QRgb>({qRgb(0x11, 0x22, 0x33), qRgb(0xa0, 0xb0, 0xc0)}));
    EXPECT_EQ(r.palette->sort, PaletteSort::None);
}

TEST(PaletteFile, DamagedBytesAreRefusedWithAReason) {
    const QByteArray good = serializePalette(sample());
    const QByteArray cases[] = {
        {},
        "RIFF",
        "RIFF\x10\0\0\0WAVEfmt ",
        QByteArray(64, '\xff'),
        good.left(22),                                            // count missing
        good.left(30),                                            // table cut after one entry
        good.left(12) + "data" + QByteArray::fromHex("ffffff7f"), // chunk larger than the file
        good.left(12) + "sort" + QByteArray::fromHex("04000000") +
            QByteArray::fromHex("01000000"), // no table
        good.left(16) + QByteArray::fromHex("04000000") +
            QByteArray::fromHex("00030500"), // 5 entries in 4 bytes
    };
    for (const QByteArray& bytes : cases) {
        const PaletteReadResult r = parsePalette(bytes);
        EXPECT_FALSE(r.palette) << bytes.toHex().toStdString();
        EXPECT_FALSE(r.error.isEmpty());
    }
}

TEST(PaletteFile, EveryTruncationAndRandomDamageIsHandled) {
    const QByteArray good = serializePalette(sample());
    // Every prefix: only the whole file (and prefixes that keep a complete table) parse.
    for (qsizetype n = 0; n < good.size(); ++n) {
        const PaletteReadResult r = parsePalette(good.left(n));
        if (r.palette) {
            EXPECT_EQ(r.palette->colors, sample().colors) << n;
        }
    }
    // Random byte flips and garbage: any answer but a crash or an overlong read (ASan builds).
    std::mt19937 rng(20261213);
    for (int round = 0; round < 3000; ++round) {
        QByteArray b = good;
        const int flips = 1 + int(rng() % 6);
        for (int i = 0; i < flips; ++i)
            b[qsizetype(rng() % b.size())] = char(rng());
        if (round % 3 == 0)
            b.truncate(qsizetype(rng() % b.size()));
        const PaletteReadResult r = parsePalette(b);
        if (r.palette) {
            EXPECT_LE(r.palette->colors.size(), (b.size() - 24) / 4);
        }
    }
}
