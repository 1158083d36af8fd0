// The AI service client and its deferred-job runner against the local stand-in service: what goes
// on the wire for every route, the pictures that land, every kind of failure, the polling, late
// answers for closed views, and where the API key may (not) end up.
#include "ai/ai_client.h"
#include "ai/ai_job.h"
#include "ai/ai_log.h"
#include "ai/ai_service_client.h"
#include "ai/local_ai_service.h"
#include "platform/secret_store.h"
#include "services/settings/settings_store.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageWriter>
#include <QPointer>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <array>

using namespace kestrova;
using kestrova::test::kLocalAiKey;
using kestrova::test::LocalAiService;
using kestrova::test::waitUntil;

namespace {

// Encodes the picture as PNG into an in-memory byte array through a QBuffer; these bytes are what
// the tests hash, measure and put into a request's imagePng.
QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// Not symmetric in any direction, so that a flip or a transposition shows.
QImage ramp(int w, int h) {
    // Fully opaque ARGB32 picture whose colour at (x, y) is (2x mod 256, (40 + y) mod 256, (456 −
    // x) mod 256). For example, (60, 40) gives (120, 80, 140) and (20, 12) gives (40, 52, 180),
    // the values checked after background removal.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor(2 * x % 256, (40 + y) % 256, (200 + 256 - x) % 256, 255));
    return image;
}

QString fileText(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as an empty string, so a missing log or settings file
    // fails the "contains" checks instead of aborting the test.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// All tests of the suite share one LocalAiService, created before the first test and deleted after
// the last; every client takes its base URL from it.
class AiClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_service = new LocalAiService(); }
    static void TearDownTestSuite() {
        delete s_service;
        s_service = nullptr;
    }
    // When the service could not start, every test is skipped rather than failed. Otherwise the
    // service is reset so that requests() lists only the current test's traffic.
    void SetUp() override {
        if (!s_service->isRunning())
            GTEST_SKIP() << "python3 or the local AI service is not available";
        s_service->reset();
        m_config.baseUrl = s_service->url();
        // A generous timeout for the ordinary cases; the failure test lowers it to 400 ms. The 30
        // ms poll interval is what appears as "0.03 seconds" in the job log.
        m_config.timeoutMs = 10000;
        m_config.pollIntervalMs = 30;
    }

    // Sends with no context object, so the answer can never be dropped for a closed view, and
    // spins the event loop until the callback has stored a result. On a timeout the expectation
    // fails naming the route, and a default AiResult comes back so the caller's own checks fail
    // instead of value() throwing.
    AiResult sendAndWait(AiClient& client, const AiRequest& request) {
        std::optional<AiResult> result;
        client.send(request, nullptr, [&](const AiResult& r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); })) << request.route.toStdString();
        return result.value_or(AiResult{});
    }

    LocalAiService& service() { return *s_service; }

    static LocalAiService* s_service;
    AiClientConfig m_config;
};

LocalAiService* AiClientTest::s_service = nullptr;

TEST_F(AiClientTest, EachRouteSendsItsFieldsAndHeaders) {
    const QImage image = ramp(80, 64);
    const QByteArray bytes = png(image);
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    using U = AiRequest::Upscale;
    // One route per case: the request its factory builds, the text fields expected after the
    // picture part in order, and the size of the returned picture.
    struct Case {
        AiRequest request;
        QStringList fields; // name=value, after the picture part
        QSize resultSize;   // empty: a deferred job is named instead
    };
    // A newline and non-ASCII characters, to show that the prompt field reaches the service
    // unchanged.
    const QString multiLine = QStringLiteral("a red\nlighthouse, «ünïcode»");
    // Outpaint adds its margins to the 80 × 64 source: 7 + 80 + 2000 = 2087 wide and 0 + 64 + 3 =
    // 67 high. Conservative and fast upscale double it to 160 × 128, and the relight route answers
    // with a job id instead of a picture.
    const Case cases[] = {
        {AiRequest::erase(image), {"output_format=png"}, {80, 64}},
        {AiRequest::inpaint(image, multiLine), {"prompt=" + multiLine, "output_format=png"}, {80, 64}},
        {AiRequest::outpaint(image, 7, 0, 2000, 3),
         {"left=7", "up=0", "right=2000", "down=3", "output_format=png"},
         {2087, 67}},
        {AiRequest::searchAndReplace(image, "Lighthouse", "Church"),
         {"prompt=Church", "search_prompt=Lighthouse", "output_format=png"},
         {80, 64}},
        {AiRequest::searchAndRecolor(image, "Lighthouse", "Lighthouse in pink"),
         {"prompt=Lighthouse in pink", "select_prompt=Lighthouse", "output_format=png"},
         {80, 64}},
        {AiRequest::removeBackground(image), {"output_format=png"}, {80, 64}},
        {AiRequest::replaceBackgroundAndRelight(image, "A beach"),
         {"background_prompt=A beach", "output_format=png"},
         {}},
        {AiRequest::upscale(image, U::Conservative, "A dog"),
         {"prompt=A dog", "output_format=png"},
         {160, 128}},
        {AiRequest::upscale(image, U::Creative, ""), {"prompt=", "output_format=png"}, {}},
        {AiRequest::upscale(image, U::Fast, "ignored"), {"output_format=png"}, {160, 128}},
    };
    // One client serves every case, so the service's request list must grow by exactly one per
    // send.
    AiClient client(kLocalAiKey, m_config);
    int n = 0;
    // Taken by value so that imagePng can be overwritten while the const table stays as written.
    for (Case c : cases) {
        SCOPED_TRACE(c.request.route.toStdString());
        // Replacing the factory's own encoding with the test's bytes makes the uploaded part's
        // SHA-256 comparable with the digest computed above.
        c.request.imagePng = bytes;
        // Creative upscale gets an empty prompt here and is the one case expected to fail.
        const bool creative = c.request.route.endsWith(QLatin1String("creative"));
        const AiResult r = sendAndWait(client, c.request);
        // An empty prompt goes out unchanged; the service's refusal is the answer.
        if (creative) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.httpStatus, 400);
            EXPECT_TRUE(r.error.startsWith("error (400) - type bad_request\r\nprompt: cannot be empty"))
                << r.error.toStdString();
        } else {
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            EXPECT_EQ(r.httpStatus, 200);
            // An empty expected size marks a deferred route: the first answer carries only a job
            // id, which must pass isSafeJobId.
            if (c.resultSize.isEmpty()) {
                EXPECT_TRUE(r.pending());
                EXPECT_TRUE(isSafeJobId(r.jobId)) << r.jobId.toStdString();
            } else {
                EXPECT_EQ(r.image.size(), c.resultSize);
            }
        }
        const QJsonArray requests = service().requests();
        // Exactly one request per send, the refused creative upscale included, so nothing is
        // retried or polled here.
        ASSERT_EQ(requests.size(), ++n);
        const QJsonObject sent = requests.last().toObject();
        const QJsonObject headers = sent["headers"].toObject();
        EXPECT_EQ(sent["method"].toString(), "POST");
        EXPECT_EQ(sent["path"].toString(), "/" + c.request.route);
        EXPECT_EQ(headers["authorization"].toString(), "Bearer " + kLocalAiKey);
        EXPECT_EQ(headers["accept"].toString(), "application/json");
        EXPECT_TRUE(headers["content-type"].toString().startsWith("multipart/form-data; boundary="));
        const QJsonArray fields = sent["fields"].toArray();
        // The picture part comes first, so the list holds one entry more than the expected text
        // fields.
        ASSERT_EQ(fields.size(), c.fields.size() + 1);
        const QJsonObject file = fields[0].toObject();
        EXPECT_EQ(file["name"].toString(), c.request.imageField);
        EXPECT_EQ(file["filename"].toString(), "FileNameForHeader.png");
        EXPECT_EQ(file["content_type"].toString(), "image/png");
        // The file part's hash shows the PNG went out byte for byte.
        EXPECT_EQ(file["sha256"].toString(), digest);
        for (int i = 0; i < c.fields.size(); ++i) {
            const QJsonObject f = fields[i + 1].toObject();
            EXPECT_EQ(f["name"].toString() + "=" + f["value"].toString(), c.fields[i]);
        }
    }
    // cases[6] is replaceBackgroundAndRelight, the one route whose picture part is named
    // subject_image rather than image.
    EXPECT_EQ(cases[6].request.imageField, "subject_image");
}

TEST_F(AiClientTest, RemoveBackgroundAndEraseLandTheirPictures) {
    AiClient client(kLocalAiKey, m_config);
    // Remove the background of a 120 × 80 ramp, encoded by the client itself: the ellipse with
    // half-axes 60 and 40 around the centre stays, the rest becomes transparent.
    // (20,12): (20.5-60)²/60² + (12.5-40)²/40² = 0.433 + 0.473 < 1, inside;
    // (15,10): (15.5-60)²/60² + (10.5-40)²/40² = 0.550 + 0.544 > 1, outside.
    const AiResult bg = sendAndWait(client, AiRequest::removeBackground(ramp(120, 80)));
    ASSERT_TRUE(bg.ok) << bg.error.toStdString();
    ASSERT_EQ(bg.image.size(), QSize(120, 80));
    // The centre keeps its ramp colour: 2·60 = 120, 40 + 40 = 80, (456 − 60) mod 256 = 140.
    EXPECT_EQ(bg.image.pixelColor(60, 40), QColor(120, 80, 140, 255));
    // Inside the ellipse, as worked out above: 2·20 = 40, 40 + 12 = 52, (456 − 20) mod 256 = 180.
    EXPECT_EQ(bg.image.pixelColor(20, 12), QColor(40, 52, 180, 255));
    EXPECT_EQ(bg.image.pixelColor(15, 10).alpha(), 0);
    // Both corners lie far outside the ellipse and come back fully transparent.
    EXPECT_EQ(bg.image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(bg.image.pixelColor(119, 79).alpha(), 0);

    // Erase: red left half, blue right half, a transparent hole x 32..44, y 20..29 (green under
    // alpha 0). Its 4-neighbour border: rows 19 and 30 give 8 red + 5 blue each, column 31 ten
    // red, column 45 ten blue: 26 red and 20 blue of 46, so
    // R = (26·240 + 20·20) / 46 = 144.3 → 144, B = (26·20 + 20·240) / 46 = 115.7 → 116.
    QImage halves(80, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 80; ++x) {
            // The hole straddles the red/blue split at x = 40: its columns 32..39 sit on the red
            // side and 40..44 on the blue side.
            const bool hole = x >= 32 && x <= 44 && y >= 20 && y <= 29;
            halves.setPixelColor(x, y,
                                 hole     ? QColor(0, 255, 0, 0)
                                 : x < 40 ? QColor(240, 20, 20)
                                          : QColor(20, 20, 240));
        }
    const AiResult erased = sendAndWait(client, AiRequest::erase(halves));
    ASSERT_TRUE(erased.ok) << erased.error.toStdString();
    // Opposite corners of the hole get the same average, so the fill is one flat colour; green
    // stays 20 because every border pixel has green 20.
    EXPECT_EQ(erased.image.pixelColor(32, 20), QColor(144, 20, 116));
    EXPECT_EQ(erased.image.pixelColor(44, 29), QColor(144, 20, 116));
    // The pixels just outside the hole keep their own half's colour.
    EXPECT_EQ(erased.image.pixelColor(31, 20), QColor(240, 20, 20));
    EXPECT_EQ(erased.image.pixelColor(45, 29), QColor(20, 20, 240));
}

TEST_F(AiClientTest, FailuresReachTheCallerAsMessages) {
    // Random pixels defeat PNG compression: 1800 × 1600 × 4 bytes is 11,520,000 raw, so the
    // encoded file stays above the 10 MiB limit, as asserted below. The fixed seed makes the
    // picture the same on every run.
    QImage noise(1800, 1600, QImage::Format_ARGB32);
    QRandomGenerator rng(15);
    for (int y = 0; y < noise.height(); ++y)
        rng.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
    // Built from an empty picture and then given the oversized PNG directly, so the client sends
    // these bytes rather than encoding anything itself.
    AiRequest tooBig = AiRequest::erase(QImage());
    tooBig.imagePng = png(noise);
    ASSERT_GT(tooBig.imagePng.size(), 10 * 1024 * 1024);
    // 2100 × 2000 = 4,200,000 pixels, refused for its dimensions, while the PNG of one flat colour
    // stays small.
    QImage large(2100, 2000, QImage::Format_ARGB32);
    large.fill(QColor(10, 90, 30));

    const QImage small = ramp(80, 64);
    struct Case {
        const char* name;
        QJsonObject mode;
        AiRequest request;
        QString key;
        int status;
        QString error; // the message starts with this
    };
    // Modes with "once" affect a single request. The 3000 ms stall outlasts the 400 ms timeout set
    // below, which the message renders as 0.4 seconds. Timeouts and dropped connections carry
    // status 0 because no HTTP status arrived, while filtered content and malformed bodies come
    // with 200 and still count as failures.
    const Case cases[] = {
        {"wrong key",
         {},
         AiRequest::erase(small),
         "sk-wrong",
         401,
         "error (401) - type unauthorized\r\nauthorization: invalid or missing API key"},
        {"over 10 MiB",
         {},
         tooBig,
         kLocalAiKey,
         413,
         "error (413) - type payload_too_large\r\nbody: payloads cannot be larger than 10MiB"},
        {"too many pixels",
         {},
         AiRequest::removeBackground(large),
         kLocalAiKey,
         400,
         "error (400) - type invalid_image_dimensions\r\nimage: 2100x2000"},
        {"content filtered",
         {},
         AiRequest::inpaint(small, "something forbidden"),
         kLocalAiKey,
         200,
         "The service filtered the content"},
        {"stall",
         {{"stall_ms", 3000}, {"once", true}},
         AiRequest::erase(small),
         kLocalAiKey,
         0,
         "The service did not answer within 0.4 seconds."},
        {"dropped",
         {{"drop", true}, {"once", true}},
         AiRequest::erase(small),
         kLocalAiKey,
         0,
         "Network error: the connection closed before the service answered."},
        {"server fault", {{"fail_status", 500}, {"once", true}}, AiRequest::erase(small), kLocalAiKey, 500,
         "error (500) - type internal_error\r\nAn unexpected server error occurred"},
        {"not JSON",
         {{"garbage", true}, {"once", true}},
         AiRequest::erase(small),
         kLocalAiKey,
         200,
         "The service's answer is not JSON (status 200)."},
        {"not Base64",
         {{"bad_base64", true}, {"once", true}},
         AiRequest::erase(small),
         kLocalAiKey,
         200,
         "The service's picture is not Base64 data."},
        {"not a picture",
         {{"not_png", true}, {"once", true}},
         AiRequest::erase(small),
         kLocalAiKey,
         200,
         "The service's answer holds no readable picture."},
    };
    // Each case gets a fresh service state and its own client, built with the case's key and a 400
    // ms timeout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().reset();
        service().setMode(c.mode);
        AiClientConfig config = m_config;
        config.timeoutMs = 400;
        AiClient client(c.key, config);
        const AiResult r = sendAndWait(client, c.request);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.image.isNull());
        EXPECT_EQ(r.httpStatus, c.status);
        EXPECT_TRUE(r.error.startsWith(c.error)) << r.error.toStdString();
        // Only the message's first line, before the CR LF, has to appear in the AI log file.
        EXPECT_TRUE(fileText(aiLogFilePath()).contains(c.error.section("\r\n", 0, 0)));
        // Nothing is retried.
        EXPECT_EQ(service().requests().size(), 1);
    }
}

// With burst 2 the service accepts two requests and answers the third with 429; a request count of
// 3 shows the client did not retry.
TEST_F(AiClientTest, BurstIsRefusedWith429AndNotRetried) {
    service().setMode({{"burst", 2}});
    AiClient client(kLocalAiKey, m_config);
    const QImage image = ramp(80, 64);
    EXPECT_TRUE(sendAndWait(client, AiRequest::removeBackground(image)).ok);
    EXPECT_TRUE(sendAndWait(client, AiRequest::removeBackground(image)).ok);
    const AiResult third = sendAndWait(client, AiRequest::removeBackground(image));
    EXPECT_EQ(third.httpStatus, 429);
    EXPECT_TRUE(third.error.startsWith("error (429) - type rate_limit_exceeded\r\n"))
        << third.error.toStdString();
    EXPECT_EQ(service().requests().size(), 3);
}

TEST_F(AiClientTest, UnsafeInputIsRefusedWithoutARequest) {
    AiClient client(kLocalAiKey, m_config);
    // A job id the client accepts: 64 letters 'a'. Each bad id below differs from it in length
    // (63, 65, 0), or keeps length 64 but carries characters it refuses ('/', '.', '-', 'é', '?').
    const QString good(64, QLatin1Char('a'));
    const QString badIds[] = {good.left(63),
                              good + "b",
                              good.left(61) + "/..",
                              good.left(63) + "-",
                              good.left(63) + QChar(0x00E9),
                              QString(),
                              good.left(31) + "?" + good.left(32)};
    int answered = 0;
    for (const QString& id : badIds) {
        bool called = false;
        // Refusals still come back through the callback, with status 0, but never before
        // fetchResult returns.
        client.fetchResult(id, nullptr, [&](const AiResult& r) {
            called = true;
            ++answered;
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.httpStatus, 0);
        });
        EXPECT_FALSE(called) << "delivered synchronously";
    }
    const QImage image = ramp(80, 64);
    // Offsets of 2001 and −1 must be refused before sending, while the first test sends 2000; the
    // callback's message starts with "The offset ".
    for (const auto& offsets : {std::array{0, 0, 2001, 0}, std::array{-1, 5, 0, 0}}) {
        client.send(AiRequest::outpaint(image, offsets[0], offsets[1], offsets[2], offsets[3]), nullptr,
                    [&](const AiResult& r) {
                        ++answered;
                        EXPECT_TRUE(r.error.startsWith("The offset ")) << r.error.toStdString();
                    });
    }
    // 7 refused ids plus 2 refused outpaints, none of which produced a request at the service.
    ASSERT_TRUE(waitUntil([&] { return answered == 9; }));
    EXPECT_TRUE(service().requests().isEmpty());
    EXPECT_TRUE(isSafeJobId(good));
}

TEST_F(AiClientTest, DeferredJobIsPolledUntilItsPictureLands) {
    // With poll_steps 2 the test expects one POST and then three GET polls, each announced by a
    // waiting line before the picture arrives.
    service().setMode({{"poll_steps", 2}});
    AiClient client(kLocalAiKey, m_config);
    QStringList log;
    std::optional<AiResult> result;
    // The job's context object; it outlives the job here, so the result is delivered.
    QObject view;
    // The two callbacks: the first receives each progress line, the second the final result.
    auto* job =
        new AiJob(client, AiRequest::replaceBackgroundAndRelight(ramp(80, 64), "A beach"), &view,
                  {[&](const QString& line) { log << line; }, [&](const AiResult& r) { result = r; }});
    job->start();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok) << result->error.toStdString();
    ASSERT_EQ(result->image.size(), QSize(80, 64));
    // Outside the ellipse: the colour named by the prompt (the first three bytes of its SHA-256).
    const QByteArray h = QCryptographicHash::hash("A beach", QCryptographicHash::Sha256);
    EXPECT_EQ(result->image.pixelColor(0, 0), QColor(quint8(h[0]), quint8(h[1]), quint8(h[2])));
    // The centre is inside the subject and keeps the ramp's colour.
    EXPECT_EQ(result->image.pixelColor(40, 32), ramp(80, 64).pixelColor(40, 32));
    // The 30 ms interval of the fixture's config, written in seconds.
    const QString waiting = "Operation in progress. Checking the result in 0.03 seconds...";
    EXPECT_EQ(log, QStringList({"Request sended. Please wait...", waiting, waiting, waiting,
                                "Operation ended successfully"}));
    const QJsonArray requests = service().requests();
    ASSERT_EQ(requests.size(), 4);
    // Every poll is a GET of the results path for the job id, with the same bearer header as the
    // POST.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(requests[i]["method"].toString(), "GET");
        EXPECT_EQ(requests[i]["path"].toString(), "/v2beta/results/" + result->jobId);
        EXPECT_EQ(requests[i]["headers"]["authorization"].toString(), "Bearer " + kLocalAiKey);
    }
}

TEST_F(AiClientTest, CancelledOrOrphanedJobsStopPolling) {
    // 1000 poll steps keep both jobs pending for the whole test.
    service().setMode({{"poll_steps", 1000}});
    AiClient client(kLocalAiKey, m_config);
    bool finished = false;
    auto* view = new QObject;
    QStringList log;
    // No context object, so only cancel() can stop this job.
    auto* cancelled =
        new AiJob(client, AiRequest::upscale(ramp(80, 64), AiRequest::Upscale::Creative, "x"), nullptr,
                  {[&](const QString& l) { log << l; }, [&](const AiResult&) { finished = true; }});
    // Bound to view, so deleting the view must end this job; its log callback is null.
    auto* orphaned = new AiJob(client, AiRequest::replaceBackgroundAndRelight(ramp(80, 64), "y"), view,
                               {nullptr, [&](const AiResult&) { finished = true; }});
    // The QPointers become null once the jobs are deleted, which is what the test waits for.
    QPointer<AiJob> a(cancelled), b(orphaned);
    cancelled->start();
    orphaned->start();
    // Both POSTs plus at least two polls have reached the service before the jobs are stopped.
    ASSERT_TRUE(waitUntil([&] { return service().requests().size() >= 4; }));
    cancelled->cancel();
    delete view;
    ASSERT_TRUE(waitUntil([&] { return !a && !b; }));
    const int seen = service().requests().size();
    // A predicate that is never true just runs the event loop for 300 ms, ten intervals of 30 ms,
    // during which no further poll may arrive.
    waitUntil([] { return false; }, 300); // ten poll intervals
    EXPECT_EQ(service().requests().size(), seen);
    // Neither way of stopping calls the result callback.
    EXPECT_FALSE(finished);
}

TEST_F(AiClientTest, LateResultForAClosedViewIsDropped) {
    // A single 300 ms stall keeps the answer in flight long enough to delete the view first.
    service().setMode({{"stall_ms", 300}, {"once", true}});
    AiClient client(kLocalAiKey, m_config);
    bool delivered = false;
    bool received = false;
    // answerReceived fires even for an answer that is then dropped, so it marks when the reply
    // arrived.
    QObject::connect(&client, &AiClient::answerReceived, [&] { received = true; });
    auto* view = new QObject;
    // send returns the request number that the log line below quotes as "#<id>".
    const quint64 id = client.send(AiRequest::removeBackground(ramp(80, 64)), view,
                                   [&](const AiResult&) { delivered = true; });
    // Deleting the view only after the service has the request makes the answer late rather than
    // never sent.
    ASSERT_TRUE(waitUntil([&] { return service().requests().size() == 1; }));
    delete view;
    ASSERT_TRUE(waitUntil([&] { return received; }));
    const QString line = QStringLiteral("#%1 result dropped: the view it was for is closed").arg(id);
    ASSERT_TRUE(waitUntil([&] { return fileText(aiLogFilePath()).contains(line); }));
    EXPECT_FALSE(delivered);
}

TEST_F(AiClientTest, KeyStaysOutOfTheSettingsFileAndTheLog) {
    // A key the local service does not accept, so the request below is refused with 401 while its
    // header shows what was sent.
    const QString key = QStringLiteral("sk-Zq81hJ4nWv0LpRt6Yc2Gm9sXe3");
    // The key goes to the secret store; loading settings reads it back into fAPIKey, and saving
    // them must not write it into the settings file checked below.
    ASSERT_TRUE(writeSecret(QStringLiteral("APIKey"), key));
    ToolState state;
    LoadSettingsFromRegistry(state);
    EXPECT_EQ(state.fAPIKey, key);
    SaveSettingsInRegistry(state);
    // A wrong key (the service knows another) and a blank one.
    auto client = AiClient::fromSecretStore(m_config);
    ASSERT_NE(client, nullptr);
    const AiResult r = sendAndWait(*client, AiRequest::erase(ramp(80, 64)));
    EXPECT_EQ(r.httpStatus, 401);
    EXPECT_EQ(service().requests().at(0)["headers"]["authorization"].toString(), "Bearer " + key);
    ASSERT_TRUE(writeSecret(QStringLiteral("APIKey"), QStringLiteral("   ")));
    // A key of spaces only counts as no key, so no client is built.
    EXPECT_EQ(AiClient::fromSecretStore(m_config), nullptr);

    const QString settings = fileText(settingsFilePath());
    const QString log = fileText(aiLogFilePath());
    EXPECT_FALSE(settings.isEmpty());
    EXPECT_FALSE(log.isEmpty());
    // Neither file may hold the key, its first eight characters, or the six characters just before
    // its last four; only the last four, as keyHint shows them, may appear.
    for (const QString& text : {settings, log}) {
        EXPECT_FALSE(text.contains(key));
        EXPECT_FALSE(text.contains(key.left(8)));
        EXPECT_FALSE(text.contains(key.chopped(4).right(6)));
    }
    // keyHint gives an ellipsis followed by the last four characters.
    EXPECT_EQ(keyHint(key), QStringLiteral("…sXe3"));
    EXPECT_TRUE(log.contains(QStringLiteral("with key …sXe3")));
    // For an eight-character key the hint is the ellipsis alone.
    EXPECT_EQ(keyHint(QStringLiteral("12345678")), QStringLiteral("…"));
}

} // namespace

namespace {

// recreateAiClient trims the key, refuses blank ones and installs each new client as the one
// aiClient() returns.
TEST(AiServiceClient, FollowsTheConfirmedKey) {
    EXPECT_EQ(recreateAiClient(QStringLiteral("   ")), nullptr);
    EXPECT_EQ(aiClient(), nullptr);
    // The surrounding spaces are trimmed, so the hint ends with the key's last four characters,
    // 0000.
    AiClient* first = recreateAiClient(QStringLiteral(" sk-first-key-0000 "));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->keyHint(), QStringLiteral("…0000"));
    // QPointer tracks whether the first client survives being replaced.
    QPointer<AiClient> old(first);
    AiClient* second = recreateAiClient(QStringLiteral("sk-second-key-1111"));
    EXPECT_EQ(aiClient(), second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(old); // still delivering what it has sent
    // An empty stored secret gives no client either.
    ASSERT_TRUE(writeSecret(QStringLiteral("APIKey"), QString()));
    EXPECT_EQ(createAiClientFromSecretStore(), nullptr);
    // After the shared client is released, the test deletes both clients itself.
    releaseAiClient();
    delete old.data();
    delete second;
}

} // namespace
