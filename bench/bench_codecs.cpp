// Codec timings on one file: bench_codecs OPERATION FILE [RUNS]; prints the median in ms (decodes
// after one untimed run).
// Operations: jpeg-decode, jpeg-first-screen (1/8 size), jpeg-encode (q90), png-decode,
// png-encode (level 6), webp-encode (q90). Encodings also print "size <bytes>" on stderr, so the
// output can be compared with the peer's.
#include "engine/io/codec_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kestrova;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OPERATION FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const QString op = QString::fromLatin1(argv[1]);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    QFile f(QString::fromLocal8Bit(argv[2]));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = f.readAll();
    const ByteSpan data(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    LoadOptions plain;
    plain.readMetadata = false;
    auto source = loadImageFromData(data, QString::fromLocal8Bit(argv[2]), plain);
    if (!source) {
        std::fprintf(stderr, "%s\n", qPrintable(source.error()));
        return 1;
    }
    std::function<bool()> work;
    FormatParams params;
    qsizetype encodedSize = -1;
    auto encode = [&](const QString& id) {
        auto bytes = encodeImage(id, source.value(), params);
        if (bytes)
            encodedSize = bytes->size();
        return bytes.ok();
    };
    if (op == u"jpeg-decode" || op == u"png-decode") {
        work = [&] { return loadImageFromData(data, QString::fromLocal8Bit(argv[2]), plain).ok(); };
    } else if (op == u"jpeg-first-screen") {
        LoadOptions small = plain;
        small.scaleDenominator = 8;
        work = [&, small] { return loadImageFromData(data, QString::fromLocal8Bit(argv[2]), small).ok(); };
    } else if (op == u"jpeg-encode") {
        params.set(QStringLiteral("jpeg.quality"), 90);
        work = [&] { return encode(QStringLiteral("jpeg")); };
    } else if (op == u"png-encode") {
        params.set(QStringLiteral("png.compression"), 6);
        work = [&] { return encode(QStringLiteral("png")); };
    } else if (op == u"webp-encode") {
        params.set(QStringLiteral("webp.quality"), 90);
        work = [&] { return encode(QStringLiteral("webp")); };
    } else {
        std::fprintf(stderr, "unknown operation %s\n", argv[1]);
        return 2;
    }
    // Decodes get one untimed run first, as the peers' warm-up; encodes are long enough without.
    if (op.endsWith(u"decode") || op == u"jpeg-first-screen")
        if (!work())
            return 1;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!work())
            return 1;
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f\n", times[times.size() / 2]);
    if (encodedSize >= 0)
        std::fprintf(stderr, "size %lld\n", static_cast<long long>(encodedSize));
    return 0;
}
