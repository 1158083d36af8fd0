// Reading the service's answers without the network: the picture's Base64 is taken from the raw
// bytes when it can be, and every JSON shape around it still reads as the JSON parser sees it.
#include "ai/ai_request.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace kestrova;

TEST(AiAnswer, PictureIsFoundInEveryJsonShape) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 90, 64));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    const QByteArray b64 = png.toBase64();
    QByteArray slashed = b64;
    slashed.replace("/", "\\/"); // valid JSON for the same text

    struct Case {
        QByteArray body;
        bool picture;
        QString jobId;
    };
    const Case cases[] = {
        {"{\"image\":\"" + b64 + "\",\"finish_reason\":\"SUCCESS\",\"seed\":42}", true, {}},
        {" {\n \"seed\" : [1, {\"a\": \"}\\\",\"}], \"note\": \"say \\\"image\\\"\",\t\"result\": \"" + b64 +
             "\" }",
         true,
         {}},
        {"{\"image\":\"" + slashed + "\"}", true, {}},
        {"{\"id\":\"" + QByteArray(64, 'c') + "\",\"status\":\"in-progress\"}", false,
         QString(64, QLatin1Char('c'))},
        {"{\"seed\":1}", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.left(60).toStdString());
        const AiResult r = parseAnswer(200, c.body);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.jobId, c.jobId);
        EXPECT_EQ(r.image.isNull(), !c.picture);
        if (c.picture) {
            EXPECT_EQ(r.image.pixelColor(2, 1), QColor(200, 30, 90, 64));
        }
    }
    // Every Base64 padding (PNG readers ignore bytes after the end chunk); a broken quad fails.
    for (int extra : {1, 2, 3}) {
        const QByteArray padded = (png + QByteArray(extra, '\0')).toBase64();
        const AiResult r = parseAnswer(200, "{\"image\":\"" + padded + "\"}");
        EXPECT_EQ(r.image.pixelColor(0, 0), QColor(200, 30, 90, 64)) << padded.right(4).toStdString();
        EXPECT_FALSE(parseAnswer(200, "{\"image\":\"" + padded.chopped(1) + "\"}").ok);
        EXPECT_FALSE(parseAnswer(200, "{\"image\":\"" + padded.left(8) + "*" + padded.mid(9) + "\"}").ok);
    }
    // Truncated or not an object: not JSON; an error status without JSON keeps its text.
    EXPECT_FALSE(parseAnswer(200, "{\"image\":\"" + b64).ok);
    EXPECT_FALSE(parseAnswer(200, "[\"" + b64 + "\"]").ok);
    EXPECT_EQ(parseAnswer(502, "Bad gateway").error, "error (502) - type unknown\r\nBad gateway");
}

TEST(AiAnswer, LargePictureDecodesWholeInParts) {
    // Over 8 MB of Base64: decoded in parts on several threads; a bad character in the last part
    // must still fail the whole answer.
    QImage noise(1400, 1300, QImage::Format_ARGB32);
    QRandomGenerator rng(6);
    for (int y = 0; y < noise.height(); ++y)
        rng.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(noise);
    QByteArray b64 = png.toBase64();
    ASSERT_GT(b64.size(), 8 << 20);
    const AiResult r = parseAnswer(200, "{\"image\":\"" + b64 + "\"}");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.image.convertToFormat(QImage::Format_ARGB32), noise);
    b64[b64.size() - 10] = '.';
    EXPECT_FALSE(parseAnswer(200, "{\"image\":\"" + b64 + "\"}").ok);
}
