#pragma once
// Little-endian field readers and writers for project records. The reader is bounded: it never
// reads past its end, and a caller checks every count and size against bytesLeft() before it
// allocates. Problems are thrown as KstvError carrying the byte offset; the public functions of
// this folder catch them and report "<file>: <reason> at byte <offset>".
#include <QColor>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <span>
#include <stdexcept>

namespace kestrova::kstv {

class BlockIndex;

struct KstvError {
    QString reason;
    qint64 offset = 0;
};

class Output {
public:
    explicit Output(QIODevice& device) : m_device(device) {}

    void bytes(const void* data, qint64 size);
    void u8(std::uint8_t v) { bytes(&v, 1); }
    void i32(std::int32_t v);
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void f64(double v);
    // Values brought into the range the reader accepts (non-finite ones become lo, or 0 when
    // 0 is in range), so every file written can be read back.
    void f64In(double v, double lo, double hi);
    void i32In(std::int64_t v, std::int32_t lo, std::int32_t hi);
    void colour(const QColor& c) { u32(c.rgba()); }
    void string(const QString& s); // u32 UTF-16 unit count, then UTF-16LE
    qint64 pos() const { return m_device.pos(); }
    // Writes v at an earlier position (a size known only after its data) and comes back.
    void patchU64(qint64 at, std::uint64_t v);
    QIODevice& device() { return m_device; }
    // Pixel blocks already written to this file, which later identical blocks refer to; null
    // when blocks are shared only inside one picture.
    BlockIndex* blockIndex() const { return m_blocks; }
    void setBlockIndex(BlockIndex* index) { m_blocks = index; }

private:
    QIODevice& m_device;
    BlockIndex* m_blocks = nullptr;
};

// Pixels a read may still allocate for layer bitmaps; shared by the nested inputs of one read.
struct PixelBudget {
    std::int64_t left = 0;
    std::int64_t limit = 0; // for the message
};

class Input {
public:
    // Reads device from its current position up to `end` (absolute position). Without a budget
    // the bitmaps read are held to the per-picture limit alone.
    Input(QIODevice& device, qint64 end, PixelBudget* budget = nullptr)
        : m_device(device), m_end(end), m_budget(budget) {}
    // A part of parent's data ending at `end`, drawing on the same budget.
    Input(Input& parent, qint64 end) : m_device(parent.m_device), m_end(end), m_budget(parent.m_budget) {}

    qint64 pos() const { return m_device.pos(); }
    qint64 bytesLeft() const { return m_end - m_device.pos(); }
    [[noreturn]] void fail(const QString& reason) const { throw KstvError{reason, pos()}; }
    [[noreturn]] void failAt(qint64 offset, const QString& reason) const { throw KstvError{reason, offset}; }

    void bytes(void* data, qint64 size);
    void skip(qint64 size);
    std::uint8_t u8();
    bool flag(); // 0 or 1, anything else fails
    std::int32_t i32();
    std::uint32_t u32();
    std::uint64_t u64();
    double f64();                       // finite values only
    double f64In(double lo, double hi); // finite and within [lo, hi]
    std::int32_t i32In(std::int32_t lo, std::int32_t hi);
    std::uint8_t enumValue(int count); // 0..count−1
    QColor colour() { return QColor::fromRgba(u32()); }
    QString string();
    QIODevice& device() { return m_device; }
    // Reads `size` bytes at an earlier absolute position of the device and comes back; fails at
    // `at` when they are not within [0, limit).
    void bytesAt(qint64 offset, void* data, qint64 size, qint64 limit, qint64 at);
    // Takes pixels from the budget before a bitmap of that many is allocated; fails at `at`
    // when the project would hold more than its limit.
    void chargePixels(std::int64_t pixels, qint64 at);

private:
    QIODevice& m_device;
    qint64 m_end;
    PixelBudget* m_budget = nullptr;
};

} // namespace kestrova::kstv
