// JPEG decoding into bitmaps allocated without clearing: every pixel of a large picture decoded
// in two to four bands, and of a truncated one, matches an independent decoder.
#include "io_test_support.h"

#include "engine/io/codec_registry.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

TEST(JpegDecode, BandedAndTruncatedDecodesMatchImageMagick) {
    QTemporaryDir dir;
    DecodedImage doc;
    doc.bitmap = makeTestPicture(2400, 1800); // 4.3 MP: large enough for the two-band decode
    FormatParams params;
    params.set(QStringLiteral("jpeg.quality"), 90);
    auto bytes = encodeImage(QStringLiteral("jpeg"), doc, params);
    ASSERT_TRUE(bytes.ok());
    for (const auto& [kept, decoders] : {std::pair{1.0, "2"}, {1.0, "3"}, {1.0, "4"}, {0.55, "2"}, {0.55, "4"}}) {
        SCOPED_TRACE(testing::Message() << kept << " of the file, " << decoders << " decoders");
        qputenv("KESTROVA_JPEG_DECODERS", decoders);
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes->left(qsizetype(bytes->size() * kept)));
        f.close();
        auto ours = loadImage(path);
        qunsetenv("KESTROVA_JPEG_DECODERS");
        ASSERT_TRUE(ours.ok()) << ours.error().toStdString();
        const Bitmap theirs = decodeWithImageMagick(path);
        ASSERT_FALSE(theirs.isNull());
        ASSERT_EQ(ours->bitmap.size(), theirs.size());
        // Same library underneath: the samples agree up to rounding of the colour conversion.
        EXPECT_GT(psnr(ours->bitmap, theirs), 45.0);
        // Every row on its own: a band join or the missing data shows in a row or two.
        for (int y = 0; y < 1800; ++y) {
            const std::uint8_t* a = ours->bitmap.constRow(y);
            const std::uint8_t* b = theirs.constRow(y);
            int worst = 0;
            for (int x = 0; x < 2400 * 3; ++x)
                worst = std::max(worst, std::abs(int(a[x]) - int(b[x])));
            ASSERT_LE(worst, 3) << "row " << y;
        }
    }
}
