/*
 * Implements the little-endian field writer and the bounded field reader used by project records.
 * Output sends every value through bytes(), which throws KstvError at the device position on a
 * short write; the wider writers convert to little-endian first. Input sends every read through
 * bytes(), which checks the request against bytesLeft() before touching the device, so a count or
 * size taken from the file cannot reach past the input's end. The checked readers note the
 * position before reading, so a failure names the offset where the bad value starts. Nested inputs
 * share one PixelBudget, which chargePixels draws down.
 */
#include "engine/io/kstv/kstv_stream.h"

#include "engine/io/image_limits.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kestrova::kstv {

void Output::bytes(const void* data, qint64 size) {
    // A zero or negative size writes nothing, so empty strings and blocks need no special case.
    if (size <= 0)
        return;
    // QIODevice::write returns the count written or -1, and anything short of the full size counts
    // as a failure.
    if (m_device.write(static_cast<const char*>(data), size) != size)
        throw KstvError{QStringLiteral("cannot write (%1)").arg(m_device.errorString()), m_device.pos()};
}

void Output::i32(std::int32_t v) {
    // qToLittleEndian does nothing on little-endian hosts and swaps bytes on big-endian ones, so
    // the file layout is the same on every host.
    const std::int32_t le = qToLittleEndian(v);
    bytes(&le, 4);
}

void Output::u32(std::uint32_t v) {
    const std::uint32_t le = qToLittleEndian(v);
    bytes(&le, 4);
}

void Output::u64(std::uint64_t v) {
    const std::uint64_t le = qToLittleEndian(v);
    bytes(&le, 8);
}

void Output::f64(double v) {
    std::uint64_t bits;
    // memcpy copies the IEEE 754 bit pattern without breaking aliasing rules, and Input::f64
    // reverses it the same way.
    std::memcpy(&bits, &v, 8);
    u64(bits);
}

void Output::f64In(double v, double lo, double hi) {
    // For example, NaN with the range [-10, 10] becomes 0 and NaN with [1, 100] becomes 1.
    // Infinities are replaced here as well, so +inf becomes lo or 0, not hi.
    if (!std::isfinite(v))
        v = (lo <= 0 && 0 <= hi) ? 0 : lo;
    f64(std::clamp(v, lo, hi));
}

void Output::i32In(std::int64_t v, std::int32_t lo, std::int32_t hi) {
    // The clamp is done in 64 bits before narrowing, so 3000000000 with hi INT32_MAX gives
    // INT32_MAX instead of wrapping to a negative value.
    i32(std::int32_t(std::clamp<std::int64_t>(v, lo, hi)));
}

void Output::string(const QString& s) {
    // The count is in UTF-16 code units, so a surrogate pair counts 2, and Input::string reads the
    // same count back.
    u32(std::uint32_t(s.size()));
    std::vector<char16_t> units(size_t(s.size()));
    for (qsizetype i = 0; i < s.size(); ++i)
        units[size_t(i)] = qToLittleEndian(char16_t(s[i].unicode()));
    bytes(units.data(), qint64(units.size()) * 2);
}

void Output::patchU64(qint64 at, std::uint64_t v) {
    // The position is saved so writing continues after the patch, because u64 moves the device 8
    // bytes past `at`.
    const qint64 here = m_device.pos();
    if (!m_device.seek(at))
        throw KstvError{QStringLiteral("cannot seek (%1)").arg(m_device.errorString()), at};
    u64(v);
    if (!m_device.seek(here))
        throw KstvError{QStringLiteral("cannot seek (%1)").arg(m_device.errorString()), here};
}

void Input::bytes(void* data, qint64 size) {
    // A length field read from the file that points past this input's end fails here, before any
    // device read.
    if (size < 0 || size > bytesLeft())
        fail(QStringLiteral("unexpected end of data"));
    if (size == 0)
        return;
    // The start is kept because a short read still moves pos(), and the error should name where
    // the read began.
    const qint64 at = pos();
    if (m_device.read(static_cast<char*>(data), size) != size)
        failAt(at, QStringLiteral("unexpected end of data"));
}

void Input::skip(qint64 size) {
    if (size < 0 || size > bytesLeft())
        fail(QStringLiteral("unexpected end of data"));
    if (!m_device.seek(pos() + size))
        fail(QStringLiteral("cannot seek"));
}

std::uint8_t Input::u8() {
    std::uint8_t v;
    bytes(&v, 1);
    return v;
}

bool Input::flag() {
    // The position is taken before u8 advances it, so an invalid flag is reported at its own byte.
    const qint64 at = pos();
    const std::uint8_t v = u8();
    if (v > 1)
        failAt(at, QStringLiteral("invalid flag %1").arg(v));
    return v == 1;
}

std::int32_t Input::i32() {
    std::int32_t v;
    bytes(&v, 4);
    return qFromLittleEndian(v);
}

std::uint32_t Input::u32() {
    std::uint32_t v;
    bytes(&v, 4);
    return qFromLittleEndian(v);
}

std::uint64_t Input::u64() {
    std::uint64_t v;
    bytes(&v, 8);
    return qFromLittleEndian(v);
}

double Input::f64() {
    const qint64 at = pos();
    const std::uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, 8);
    // NaN is rejected here because f64In's range test could not catch it: NaN fails both v < lo
    // and v > hi.
    if (!std::isfinite(v))
        failAt(at, QStringLiteral("invalid number"));
    return v;
}

double Input::f64In(double lo, double hi) {
    const qint64 at = pos();
    const double v = f64();
    if (v < lo || v > hi)
        failAt(at, QStringLiteral("value %1 out of range").arg(v));
    return v;
}

std::int32_t Input::i32In(std::int32_t lo, std::int32_t hi) {
    const qint64 at = pos();
    const std::int32_t v = i32();
    if (v < lo || v > hi)
        failAt(at, QStringLiteral("value %1 out of range").arg(v));
    return v;
}

std::uint8_t Input::enumValue(int count) {
    const qint64 at = pos();
    const std::uint8_t v = u8();
    // count is the number of valid values, so enumValue(3) accepts 0, 1 and 2 and rejects 3.
    if (v >= count)
        failAt(at, QStringLiteral("invalid value %1").arg(v));
    return v;
}

void Input::bytesAt(qint64 offset, void* data, qint64 size, qint64 limit, qint64 at) {
    // offset > limit - size is offset + size > limit rearranged so it cannot overflow. For
    // example, limit 1000 and size 200 accept offsets 0 to 800.
    if (offset < 0 || size < 0 || offset > limit - size || limit > m_device.size())
        failAt(at, QStringLiteral("reference to missing pixel data at byte %1").arg(offset));
    // The current position is saved so sequential reading resumes after the jump back.
    const qint64 here = pos();
    if (!m_device.seek(offset) || m_device.read(static_cast<char*>(data), size) != size)
        failAt(at, QStringLiteral("reference to missing pixel data at byte %1").arg(offset));
    if (!m_device.seek(here))
        failAt(here, QStringLiteral("cannot seek"));
}

void Input::chargePixels(std::int64_t pixels, qint64 at) {
    if (!m_budget)
        return;
    // The check comes before the subtraction, so left never goes negative. Because nested inputs
    // share one PixelBudget, the bound covers every bitmap of the read together.
    if (pixels > m_budget->left)
        failAt(at, QStringLiteral("the project's layers hold more than the limit of %1 together")
                       .arg(pixelCountText(m_budget->limit)));
    m_budget->left -= pixels;
}

QString Input::string() {
    const qint64 at = pos();
    const std::uint32_t n = u32();
    // The doubling is done in 64 bits, so n = 4294967295 cannot overflow. The check runs before
    // the vector is allocated, so an oversized count fails without reserving memory.
    if (qint64(n) * 2 > bytesLeft())
        failAt(at, QStringLiteral("text length %1 past the end of data").arg(n));
    std::vector<char16_t> units(n);
    bytes(units.data(), qint64(n) * 2);
    QString s(qsizetype(n), Qt::Uninitialized);
    // Units are stored one by one as read, so unpaired surrogates come back unchanged.
    for (std::uint32_t i = 0; i < n; ++i)
        s[qsizetype(i)] = QChar(qFromLittleEndian(units[i]));
    return s;
}

} // namespace kestrova::kstv
