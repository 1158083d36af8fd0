/*
 * Builds small image files byte by byte for tests of damaged and oversized input, and measures
 * peak memory. Each GIF, PNG and TIFF builder appends fields with the little- or big-endian
 * helpers, and zlib supplies the PNG checksums and compressed data. withJpegSize patches an
 * existing JPEG in place. peakExtraMegabytes runs a callback in a forked child, reads the child's
 * memory counters from /proc, and sends the result back to the parent through a pipe.
 */
#include "crafted_files.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::test {

namespace {
// Only the low 16 bits are written, low byte first, so GIF sizes above 65535 wrap.
void le16(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void le32(QByteArray& b, std::uint32_t v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
void be32(QByteArray& b, std::uint32_t v) {
    char c[4];
    qToBigEndian(v, c);
    b.append(c, 4);
}
// The length covers the data only, while the CRC covers the four type bytes and the data, as PNG
// requires.
void pngChunk(QByteArray& out, const char* type, const QByteArray& data) {
    be32(out, std::uint32_t(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    out.append(typed);
    be32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}
} // namespace

QByteArray craftedGif(int canvasW, int canvasH, int frameW, int frameH) {
    QByteArray b("GIF89a");
    le16(b, canvasW);
    le16(b, canvasH);
    b.append(char(0x80)).append(char(0)).append(char(0)); // two-colour global table
    b.append(QByteArray("\x00\x00\x00\xFF\x40\x20", 6));
    b.append(char(0x2C));
    // The frame is placed at 0,0 with the given size, and is followed by a packed byte of zero.
    le16(b, 0), le16(b, 0), le16(b, frameW), le16(b, frameH);
    b.append(char(0));
    // Minimum code size 2; codes clear, 1, end (3 bits each) in one sub-block.
    b.append(QByteArray("\x02\x02\x4C\x01\x00", 5));
    b.append(char(0x3B));
    return b;
}

QByteArray craftedPng(std::uint32_t width, std::uint32_t height) {
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr.append(QByteArray("\x08\x02\x00\x00\x00", 5));
    pngChunk(out, "IHDR", ihdr);
    // Only one row is stored, and it is capped at 4096 pixels so that a huge declared width does
    // not build a huge buffer: a width of 100000 gives 1 + 3 * 4096 = 12289 bytes.
    const QByteArray row(1 + 3 * int(std::min<std::uint32_t>(width, 4096)), char(0x30));
    uLongf size = compressBound(uLong(row.size()));
    QByteArray z(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(row.constData()),
              uLong(row.size()), 9);
    // compress2 updates size to the real compressed length, so the buffer is shrunk from the
    // compressBound estimate.
    z.resize(qsizetype(size));
    pngChunk(out, "IDAT", z);
    pngChunk(out, "IEND", {});
    return out;
}

QByteArray craftedTiff(std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                       std::uint32_t rowsPerStrip, const std::vector<QByteArray>& strips,
                       std::uint16_t bitsPerSample, std::uint16_t samplesPerPixel) {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const std::uint32_t n = 10;
    // With 10 entries the directory takes 2 + 10 * 12 + 4 = 126 bytes at offset 8. For three
    // strips the offset array then starts at 134, the byte counts at 146 and the strip data at
    // 158.
    const std::uint32_t ifdSize = 2 + n * 12 + 4;
    const std::uint32_t offsetsAt = 8 + ifdSize, countsAt = offsetsAt + 4 * std::uint32_t(strips.size());
    std::uint32_t dataAt = countsAt + 4 * std::uint32_t(strips.size());
    std::vector<std::uint32_t> offsets;
    for (const QByteArray& s : strips) {
        offsets.push_back(dataAt);
        dataAt += std::uint32_t(s.size());
    }
    const bool one = strips.size() == 1;
    // The entries are in ascending tag order, as TIFF requires. With a single strip, the offset
    // and byte count are stored in the entry itself instead of pointing at the arrays.
    const Entry entries[n] = {
        {256, 4, 1, width},
        {257, 4, 1, height},
        {258, 3, 1, bitsPerSample},
        {259, 3, 1, compression},
        {262, 3, 1, std::uint32_t(samplesPerPixel >= 3 ? 2 : 1)},
        {273, 4, std::uint32_t(strips.size()), one ? offsets[0] : offsetsAt},
        {277, 3, 1, samplesPerPixel},
        {278, 4, 1, rowsPerStrip},
        {279, 4, std::uint32_t(strips.size()), one ? std::uint32_t(strips[0].size()) : countsAt},
        {284, 3, 1, 1},
    };
    QByteArray b("II*\0", 4);
    le32(b, 8);
    le16(b, int(n));
    for (const Entry& e : entries) {
        le16(b, e.tag);
        le16(b, e.type);
        le32(b, e.count);
        // Type 3 values take two bytes plus two bytes of padding, filling the four-byte value
        // field; other types take the full four bytes.
        if (e.type == 3) {
            le16(b, int(e.value));
            le16(b, 0);
        } else {
            le32(b, e.value);
        }
    }
    // A next-directory offset of 0 ends the chain after this one directory.
    le32(b, 0);
    for (std::uint32_t o : offsets)
        le32(b, o);
    for (const QByteArray& s : strips)
        le32(b, std::uint32_t(s.size()));
    for (const QByteArray& s : strips)
        b.append(s);
    return b;
}

std::vector<QByteArray> rgbStrips(int width, int height, int rowsPerStrip) {
    std::vector<QByteArray> strips;
    // The last strip holds whatever rows are left: a height of 10 with 4 rows a strip gives strips
    // of 4, 4 and 2 rows.
    for (int y0 = 0; y0 < height; y0 += rowsPerStrip) {
        QByteArray s;
        for (int y = y0; y < std::min(height, y0 + rowsPerStrip); ++y)
            for (int x = 0; x < width; ++x)
                s.append(char(x * 4)).append(char(y * 4)).append(char(200));
        strips.push_back(s);
    }
    return strips;
}

QByteArray withJpegSize(QByteArray file, int width, int height) {
    // The scan starts after the two-byte start marker and stops at the first SOF0 or SOF2 marker.
    // Height sits 5 bytes after the marker and width 7 bytes after it; the bound on i keeps both
    // within the file. A file with no such marker comes back unchanged.
    for (qsizetype i = 2; i + 9 < file.size(); ++i)
        if (quint8(file[i]) == 0xFF && (quint8(file[i + 1]) == 0xC0 || quint8(file[i + 1]) == 0xC2)) {
            qToBigEndian(quint16(height), file.data() + i + 5);
            qToBigEndian(quint16(width), file.data() + i + 7);
            break;
        }
    return file;
}

namespace {
// A field of /proc/self/status in KB ("VmRSS", "VmHWM"); -1 when absent.
long statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').first().toLong();
    return -1;
}
} // namespace

double peakExtraMegabytes(const std::function<void()>& fn) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The peak is reset to what the child holds now, so it shows only what fn adds.
        long extra = -1;
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        // If /proc/self/clear_refs cannot be written, extra stays -1 and fn is not run at all.
        if (clear.open(QIODevice::WriteOnly) && clear.write("5") == 1) {
            clear.close();
            const long before = statusKb("VmRSS");
            fn();
            const long peak = statusKb("VmHWM");
            if (before >= 0 && peak >= 0)
                extra = peak - before;
        }
        (void)!write(fds[1], &extra, sizeof extra);
        // _exit leaves the child without running the exit handlers and destructors it inherited
        // from the parent.
        _exit(0);
    }
    // The parent closes its write end, so if the child dies before writing, the read sees end of
    // file and the result is -1.
    close(fds[1]);
    long extra = -1;
    if (read(fds[0], &extra, sizeof extra) != sizeof extra)
        extra = -1;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The value arrives in KB and is converted to MB: 51200 KB gives 50.0.
    return extra < 0 ? -1 : double(extra) / 1024;
}

} // namespace kestrova::test
