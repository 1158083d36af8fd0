#pragma once
// Result of an input/output call: a value or the reason it failed. The reason is a sentence for
// the user ("not a PNG file", "image of 70000 x 10 pixels is larger than allowed"); the registry
// prefixes it with the file's path.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace kestrova {

using ByteSpan = std::span<const std::uint8_t>;

template <typename T> class IoResult {
public:
    IoResult(T value) : m_value(std::move(value)) {}
    static IoResult failure(QString reason) {
        IoResult r;
        r.m_error = std::move(reason);
        return r;
    }
    template <typename U> static IoResult failure(const IoResult<U>& other) { return failure(other.error()); }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const QString& error() const { return m_error; }
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    T& operator*() { return *m_value; }

    // Things the user should know about a call that still succeeded (metadata that could not be
    // written, ...), one sentence each.
    const QStringList& warnings() const { return m_warnings; }
    void addWarning(const QString& warning) { m_warnings << warning; }
    void addWarnings(const QStringList& warnings) { m_warnings << warnings; }

private:
    IoResult() = default;
    std::optional<T> m_value;
    QString m_error;
    QStringList m_warnings;
};

// For calls that return nothing but may fail.
struct IoDone {};
using IoStatus = IoResult<IoDone>;
inline IoStatus ioOk() { return IoDone{}; }

} // namespace kestrova
