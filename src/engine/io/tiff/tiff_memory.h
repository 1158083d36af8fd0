#pragma once
// libtiff handles over memory: a read-only view of a file, or a growing byte array to write into.
#include "engine/io/io_result.h"

#include <QByteArray>

#include <memory>

#include <tiffio.h>

namespace kestrova::tiffmem {

struct Stream {
    ByteSpan input;      // reading
    QByteArray* output = nullptr; // writing
    std::int64_t pos = 0;
    bool readPastEnd = false; // a read asked for bytes past the end of input (the file ends early)
};

struct Closer {
    void operator()(TIFF* t) const { if (t) TIFFClose(t); }
};
using Handle = std::unique_ptr<TIFF, Closer>;

// stream must outlive the handle.
Handle openForReading(Stream& stream);
Handle openForWriting(Stream& stream);
// The last message libtiff reported on this thread (empty after clearError).
QString lastError();
void clearError();

} // namespace kestrova::tiffmem
