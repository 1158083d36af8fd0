// The AI client on a 24-megapixel layer (6000 × 4000, a smooth gradient under fine grain, as a
// photo compresses) against the local stand-in service:
//   send_to_wire  from send() to the request being handed to the network stack (PNG encode and
//                 multipart body on the pool), against our PNG encode of the same layer; goal ≤ 1.1
//   ui_stall      the longest gap of a 1 ms UI-thread timer during a whole request (send, upload,
//                 answer, delivery), against a 60 Hz frame
//   result_land   from the whole answer being received to the callback holding the picture (JSON,
//                 Base64, PNG decode, delivery) with a 24-megapixel result, against our PNG decode
//                 of the same picture; goal ≤ 1.2
// The layer's PNG is over the service's 10 MiB limit, so the upload is answered 413 after being
// read whole; the result comes from the service's canned answer.
//
// Usage: bench_ai --service <path of ai_service.py> [--runs N]
// Lines: bench <name>: ours <ms> ms, <peer> <ms> ms, ratio <r>
#include "ai/ai_client.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrova;

namespace {

const QString kKey = QStringLiteral("sk-bench-0123456789abcdefghijkl");

QImage layer24mp() {
    QImage image(6000, 4000, QImage::Format_ARGB32);
    QRandomGenerator rng(24);
    for (int y = 0; y < image.height(); ++y) {
        auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(rng.bounded(7)) - 3;
            p[x] =
                qRgba(std::clamp(x * 255 / 6000 + grain, 0, 255), std::clamp(y * 255 / 4000 + grain, 0, 255),
                      std::clamp((x + y) / 40 % 256 + grain, 0, 255), 255);
        }
    }
    return image;
}

QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

QImage decodePng(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void print(const char* name, double ours, const char* peer, double theirs) {
    std::printf("bench %s: ours %.1f ms, %s %.1f ms, ratio %.2f\n", name, ours, peer, theirs, ours / theirs);
    std::fflush(stdout);
}

void control(const QUrl& base, const char* path, const QByteArray& body) {
    QNetworkAccessManager net;
    QNetworkRequest req(QUrl(base.toString() + QLatin1String(path)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = net.post(req, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString script;
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--service"))
            script = QString::fromLocal8Bit(argv[++i]);
        else if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--runs"))
            runs = std::max(1, std::atoi(argv[++i]));
    }
    if (script.isEmpty()) {
        std::fprintf(stderr, "usage: bench_ai --service <ai_service.py> [--runs N]\n");
        return 2;
    }
    QProcess service;
    service.start(QStringLiteral("python3"),
                  {script, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--key"), kKey,
                   QStringLiteral("--burst"), QStringLiteral("100000")});
    int port = 0;
    while (port == 0 && service.waitForReadyRead(10000)) {
        const QByteArray line = service.readLine().trimmed();
        if (line.startsWith("listening on "))
            port = line.mid(13).toInt();
    }
    if (port == 0) {
        std::fprintf(stderr, "bench_ai: the local service did not start\n");
        return 1;
    }
    AiClientConfig config;
    config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    AiClient client(kKey, config);

    const QImage layer = layer24mp();
    QByteArray layerPng;

    // send_to_wire, with the UI-thread stall of the whole request.
    std::vector<double> encodes, wires, stalls;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        layerPng = encodePng(layer);
        encodes.push_back(t.nsecsElapsed() / 1e6);

        QElapsedTimer ticks;
        double worstGap = 0;
        qint64 last = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = ticks.nsecsElapsed();
            worstGap = std::max(worstGap, (now - last) / 1e6);
            last = now;
        });
        bool done = false;
        double wire = 0;
        auto onWire =
            QObject::connect(&client, &AiClient::requestOnWire, [&] { wire = t.nsecsElapsed() / 1e6; });
        ticks.start();
        ticker.start(1);
        t.restart();
        client.send(AiRequest::erase(layer), nullptr, [&](const AiResult&) { done = true; });
        while (!done)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        ticker.stop();
        QObject::disconnect(onWire);
        wires.push_back(wire);
        stalls.push_back(worstGap);
    }
    print("ai_send_to_wire", median(wires), "png_encode", median(encodes));
    print("ai_ui_stall", *std::max_element(stalls.begin(), stalls.end()), "frame", 1000.0 / 60);
    {
        // What the machine alone costs the timer: the same encode on the pool, no request.
        QElapsedTimer ticks;
        double worstGap = 0;
        qint64 last = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = ticks.nsecsElapsed();
            worstGap = std::max(worstGap, (now - last) / 1e6);
            last = now;
        });
        std::atomic<bool> done = false;
        ticks.start();
        ticker.start(1);
        QThreadPool::globalInstance()->start([&] {
            encodePng(layer);
            done = true;
        });
        while (!done)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        ticker.stop();
        std::printf("# ai_ui_stall baseline: worst gap %.1f ms with only the encode running on the pool\n",
                    worstGap);
    }

    // result_land: the service answers the next request with a 24-megapixel picture.
    const QByteArray canned = QJsonDocument(QJsonObject{{"image", QString::fromLatin1(layerPng.toBase64())},
                                                        {"finish_reason", "SUCCESS"},
                                                        {"seed", 1}})
                                  .toJson(QJsonDocument::Compact);
    const QByteArray mode =
        QJsonDocument(QJsonObject{{"once", true}, {"canned", QString::fromLatin1(canned)}})
            .toJson(QJsonDocument::Compact);
    QImage small(64, 64, QImage::Format_ARGB32);
    small.fill(Qt::darkCyan);
    std::vector<double> lands, decodes;
    for (int r = 0; r < runs; ++r) {
        control(config.baseUrl, "/_test/mode", mode);
        QElapsedTimer t;
        bool done = false;
        double land = 0;
        QSize size;
        auto onAnswer = QObject::connect(&client, &AiClient::answerReceived, [&] { t.start(); });
        client.send(AiRequest::erase(small), nullptr, [&](const AiResult& result) {
            land = t.nsecsElapsed() / 1e6;
            size = result.image.size();
            done = true;
        });
        while (!done)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(onAnswer);
        if (size != layer.size()) {
            std::fprintf(stderr, "bench_ai: the result did not land (%dx%d)\n", size.width(), size.height());
            return 1;
        }
        lands.push_back(land);
        t.start();
        const QImage decoded = decodePng(layerPng);
        decodes.push_back(t.nsecsElapsed() / 1e6);
    }
    print("ai_result_land", median(lands), "png_decode", median(decodes));
    service.kill();
    service.waitForFinished();
    return 0;
}
