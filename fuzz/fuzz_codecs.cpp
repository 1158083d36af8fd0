// Every codec entry point of the registry on arbitrary bytes: detection, header reading and
// decoding must fail cleanly, never crash or allocate without bound.
#include "engine/io/codec_registry.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrova;
    const ByteSpan bytes(data, size);
    for (const auto& codec : CodecRegistry::instance().codecs()) {
        const QString id = codec->info().id;
        // The HD Photo codec runs external tools (too slow to fuzz here).
        if (!codec->info().canRead || id == u"hdp")
            continue;
        codec->sniff(bytes.first(std::min<std::size_t>(size, 4096)));
        (void)codec->readHeader(bytes);
        LoadOptions options;
        (void)codec->read(bytes, options);
        options.page = 1;
        options.scaleDenominator = 4;
        (void)codec->read(bytes, options);
    }
    (void)loadImageFromData(bytes, QStringLiteral("input"));
    return 0;
}
