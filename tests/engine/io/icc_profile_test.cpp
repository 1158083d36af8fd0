// The colour profile of a picture travels through a save in every format whose file can hold
// one; checked with exiftool and with our own reader.
#include "io_test_support.h"

#include "engine/io/codec_registry.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {
// A small, valid ICC v2 display profile (sRGB-like primaries, gamma 2.2) with description text.
QByteArray makeProfile(const QByteArray& description) {
    // Appends v as four bytes, most significant first, because every multi-byte field of an ICC
    // profile is big-endian.
    auto u32 = [](QByteArray& b, quint32 v) { b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v)); };
    // Writes v as signed 16.16 fixed point, v times 65536 rounded, so 1.0 becomes 65536 and 0.9642
    // becomes 63190.
    auto s15 = [&](QByteArray& b, double v) { u32(b, quint32(qint32(std::lround(v * 65536.0)))); };
    auto xyz = [&](double x, double y, double z) {
        // Each XYZ tag is its type signature, four reserved zero bytes and three fixed-point
        // numbers, 20 bytes in all.
        QByteArray t("XYZ \0\0\0\0", 8);
        s15(t, x), s15(t, y), s15(t, z);
        return t;
    };
    QByteArray desc("desc\0\0\0\0", 8);
    // The count includes the terminating NUL, so "Kestrova test profile" with 21 characters is
    // stored with a count of 22.
    u32(desc, quint32(description.size() + 1));
    desc.append(description).append('\0');
    desc.append(QByteArray(4 + 4 + 2 + 1 + 67, '\0')); // no Unicode or ScriptCode text
    QByteArray curve("curv\0\0\0\0", 8);
    u32(curve, 1);
    curve.append(char(2)).append(char(0x33)).append(QByteArray(2, '\0')); // gamma 2.2 (u8.8), padded
    QByteArray text("text\0\0\0\0No copyright, test data\0", 32);
    const std::vector<std::pair<const char*, QByteArray>> tags = {
        {"desc", desc}, {"cprt", text}, {"wtpt", xyz(0.9642, 1.0, 0.8249)},
        {"rXYZ", xyz(0.4361, 0.2225, 0.0139)}, {"gXYZ", xyz(0.3851, 0.7169, 0.0971)}, {"bXYZ", xyz(0.1431, 0.0606, 0.7141)},
        {"rTRC", curve}, {"gTRC", curve}, {"bTRC", curve}};
    QByteArray table, data;
    // Tag data begin after the 128-byte header, the 4-byte tag count and 12 bytes per table entry;
    // with nine tags the first body starts at byte 240.
    const quint32 dataStart = 128 + 4 + quint32(tags.size()) * 12;
    for (const auto& [sig, body] : tags) {
        // Each body starts on a 4-byte boundary, so zero bytes are added before it when needed;
        // table offsets count from the start of the profile and include this padding.
        while (data.size() % 4)
            data.append('\0');
        table.append(sig, 4);
        u32(table, dataStart + quint32(data.size()));
        u32(table, quint32(body.size()));
        data.append(body);
    }
    QByteArray header;
    // The first header field is the size of the whole profile, which is why the table and data are
    // built before the header.
    u32(header, quint32(128 + 4 + table.size() + data.size()));
    header.append("lcms", 4);
    u32(header, 0x02100000);
    header.append("mntrRGB XYZ ", 12);
    header.append(QByteArray(12, '\0')); // date
    header.append("acsp", 4);
    header.append(QByteArray(24, '\0'));  // platform, flags, manufacturer, model
    header.append(QByteArray(8, '\0'));   // attributes
    u32(header, 0);                       // perceptual intent
    s15(header, 0.9642), s15(header, 1.0), s15(header, 0.8249);
    // Zero-fills the rest of the header up to its fixed 128 bytes.
    header.append(QByteArray(128 - header.size(), '\0'));
    QByteArray out = header;
    u32(out, quint32(tags.size()));
    // Header, tag count, table and data in that order, matching the dataStart used for every table
    // offset.
    return out + table + data;
}
} // namespace

TEST(IccProfile, KeptThroughSaveAndLoad) {
    QTemporaryDir dir;
    DecodedImage image;
    image.bitmap = makeTestPicture(48, 32);
    image.metadata.icc = makeProfile("Kestrova test profile");
    for (const char* ext : {"jpg", "png", "tif", "webp", "jp2", "psd"}) {
        SCOPED_TRACE(ext);
        const QString path = dir.filePath(QStringLiteral("p.") + QLatin1String(ext));
        const IoStatus saved = saveImage(path, image, FormatParams{});
        ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
        // exiftool is optional; without it only the engine's own reader checks the profile.
        if (haveTool(QStringLiteral("exiftool")))
            EXPECT_EQ(exiftoolValue(path, QStringLiteral("ICC_Profile:ProfileDescription")), QStringLiteral("Kestrova test profile"));
        auto back = loadImage(path);
        ASSERT_TRUE(back.ok()) << back.error().toStdString();
        EXPECT_TRUE(back->metadata.icc.contains("Kestrova test profile"));
        // Equal size as well as the description text shows the profile was neither cut short nor
        // padded on the way through the file.
        EXPECT_EQ(back->metadata.icc.size(), image.metadata.icc.size());
    }
}
