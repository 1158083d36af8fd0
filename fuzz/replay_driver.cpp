// Replay driver for fuzz targets when libFuzzer is not available: feeds every file of the seed
// folder given on the command line to the target, then a bounded number of deterministic
// mutations of each seed (bit flips, truncations, byte stores), so the parser meets broken input
// on every test run. The run ends by itself; a crash or sanitizer report fails the test.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SEED_DIR [MUTATIONS_PER_SEED]\n", argv[0]);
        return 2;
    }
    const int mutations = argc > 2 ? std::atoi(argv[2]) : 300;
    QDir dir(QString::fromLocal8Bit(argv[1]));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    std::mt19937 rng(12345);
    int runs = 0;
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray seed = f.readAll();
        std::vector<uint8_t> bytes(seed.begin(), seed.end());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++runs;
        for (int i = 0; i < mutations && !bytes.empty(); ++i) {
            std::vector<uint8_t> m = bytes;
            switch (rng() % 4) {
            case 0: // flip a few bits
                for (int k = 0; k < 1 + int(rng() % 8); ++k)
                    m[rng() % m.size()] ^= uint8_t(1u << (rng() % 8));
                break;
            case 1: // truncate
                m.resize(rng() % m.size());
                break;
            case 2: // store an extreme byte run (big counts, sizes, offsets)
            {
                const size_t at = rng() % m.size();
                const uint8_t v = (rng() % 2) ? 0xFF : 0x7F;
                for (size_t k = at; k < std::min(m.size(), at + 4); ++k)
                    m[k] = v;
                break;
            }
            default: // duplicate a slice
            {
                const size_t at = rng() % m.size();
                const size_t len = std::min<size_t>(m.size() - at, 1 + rng() % 64);
                m.insert(m.begin() + at, m.begin() + at, m.begin() + at + len);
                break;
            }
            }
            LLVMFuzzerTestOneInput(m.data(), m.size());
            ++runs;
        }
    }
    std::printf("%d inputs replayed from %lld seeds\n", runs, static_cast<long long>(files.size()));
    return files.isEmpty() ? 1 : 0;
}
