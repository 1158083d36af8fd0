/*
 * Connects libtiff to memory through client callbacks. The open functions pass a Stream as the
 * handle, and the read, write, seek and size procedures work on its input view, or on its growing
 * output array when output is set, at pos. libtiff errors are formatted into a per-thread buffer
 * that lastError returns, and warnings are dropped. Each open clears that buffer first.
 */
#include "engine/io/tiff/tiff_memory.h"

#include <QString>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kestrova::tiffmem {

namespace {
// One buffer per thread, so decodes on different threads keep their own message. vsnprintf cuts
// longer messages to 511 characters.
thread_local char t_message[512];

void onError(const char* module, const char* fmt, va_list ap) { std::vsnprintf(t_message, sizeof t_message, fmt, ap); }
void onWarning(const char*, const char*, va_list) {}

struct Install {
    Install() {
        TIFFSetErrorHandler(onError);
        TIFFSetWarningHandler(onWarning);
    }
};

tsize_t readProc(thandle_t h, tdata_t buf, tsize_t size) {
    auto* s = static_cast<Stream*>(h);
    // In write mode reads come from the output array and never set readPastEnd.
    if (s->output) {
        const std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(size, s->output->size() - s->pos));
        std::memcpy(buf, s->output->constData() + s->pos, size_t(n));
        s->pos += n;
        return tsize_t(n);
    }
    const std::int64_t avail = std::int64_t(s->input.size()) - s->pos;
    const std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(size, avail));
    // A short read still copies what exists and marks the file as truncated. For example, with 10
    // bytes left and 16 asked, it returns 10 and sets the flag.
    if (n < size)
        s->readPastEnd = true;
    std::memcpy(buf, s->input.data() + s->pos, size_t(n));
    s->pos += n;
    return tsize_t(n);
}

tsize_t writeProc(thandle_t h, tdata_t buf, tsize_t size) {
    auto* s = static_cast<Stream*>(h);
    if (!s->output)
        return 0;
    // A write at or past the end grows the array to the write's end. For example, pos 100 and size
    // 8 on a 50-byte array resize it to 108.
    const std::int64_t end = s->pos + size;
    if (end > s->output->size())
        s->output->resize(qsizetype(end));
    std::memcpy(s->output->data() + s->pos, buf, size_t(size));
    s->pos = end;
    return size;
}

toff_t seekProc(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<Stream*>(h);
    const std::int64_t size = s->output ? s->output->size() : std::int64_t(s->input.size());
    // Any whence other than SEEK_SET or SEEK_CUR counts as SEEK_END. Positions past the end are
    // accepted, and only negative ones fail with -1.
    std::int64_t p = whence == SEEK_SET ? std::int64_t(off) : whence == SEEK_CUR ? s->pos + std::int64_t(off) : size + std::int64_t(off);
    if (p < 0)
        return toff_t(-1);
    s->pos = p;
    return toff_t(p);
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) {
    auto* s = static_cast<Stream*>(h);
    return toff_t(s->output ? s->output->size() : std::int64_t(s->input.size()));
}
int mapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmapProc(thandle_t, tdata_t, toff_t) {}
} // namespace

Handle openForReading(Stream& stream) {
    // A function-local static, so the handlers are installed once, on the first open from any
    // thread.
    static Install install;
    t_message[0] = 0;
    return Handle(TIFFClientOpen("memory", "rm", &stream, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc));
}

Handle openForWriting(Stream& stream) {
    static Install install;
    t_message[0] = 0;
    return Handle(TIFFClientOpen("memory", "w", &stream, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc));
}

QString lastError() { return QString::fromLatin1(t_message); }
void clearError() { t_message[0] = 0; }

} // namespace kestrova::tiffmem
