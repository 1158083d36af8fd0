// Codec timings on one file: bench_codecs OPERATION FILE [RUNS]; prints the median in ms (decodes
// after one untimed run).
// Operations: jpeg-decode, jpeg-first-screen (1/8 size), jpeg-encode (q90), png-decode,
// png-encode (level 6), webp-encode (q90). Encodings also print "size <bytes>" on stderr, so the
// output can be compared with the peer's.
// Peer operations, on the same file and in the same way: tj-decode and tj-encode (q90, 4:2:0)
// run libjpeg-turbo through its TurboJPEG interface with its default (accurate) settings, one
// thread, as tjbench does.
//
// Like for like: every run of either side makes its output anew (ours a new picture or byte
// array; the peer a freshly allocated pixel buffer or a JPEG buffer the library allocates), and
// frees it inside the timing. tjbench itself decodes into one warm buffer for all its runs, which
// an editor opening a file never has, so the scripts time it here instead.
#include "engine/io/codec_registry.h"

#include <turbojpeg.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    tjhandle tj = nullptr;
    if (op == u"tj-decode") {
        tj = tjInitDecompress();
        work = [&] {
            int w = 0, h = 0, sub = 0, space = 0;
            auto* jpeg = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData()));
            if (tjDecompressHeader3(tj, jpeg, static_cast<unsigned long>(bytes.size()), &w, &h, &sub,
                                    &space) != 0)
                return false;
            auto* out = static_cast<unsigned char*>(std::malloc(std::size_t(w) * h * 3));
            const bool ok = out && tjDecompress2(tj, jpeg, static_cast<unsigned long>(bytes.size()), out, w,
                                                 0, h, TJPF_RGB, 0) == 0;
            std::free(out);
            return ok;
        };
    } else if (op == u"tj-encode") {
        tj = tjInitCompress();
        const Bitmap& b = source.value().bitmap;
        if (b.format() != PixelFormat::Rgb24)
            return 1;
        work = [&] {
            unsigned char* out = nullptr; // the library allocates the output each run
            unsigned long size = 0;
            const bool ok = tjCompress2(tj, b.constRow(0), b.width(), int(b.view().stride), b.height(),
                                        TJPF_RGB, &out, &size, TJSAMP_420, 90, 0) == 0;
            if (ok)
                encodedSize = qsizetype(size);
            tjFree(out);
            return ok;
        };
    } else if (op == u"jpeg-decode" || op == u"png-decode") {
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
    if (tj)
        tjDestroy(tj);
    std::sort(times.begin(), times.end());
    std::printf("%.1f\n", times[times.size() / 2]);
    if (encodedSize >= 0)
        std::fprintf(stderr, "size %lld\n", static_cast<long long>(encodedSize));
    return 0;
}
