/*
 * Helpers the filters share: channel counts of the kernel formats, blank outputs of the same
 * shape, resetting Rgb32 padding, and fitting one pass's progress into a slice of the whole.
 * runOnKernelFormat converts a source the kernels cannot read to Rgb24, runs the filter, and
 * converts the result back. It then copies the source's alpha plane onto the result, or drops the
 * result's alpha when the source has none.
 */
#include "engine/proc/filters/filter_support.h"

#include "engine/pixels/convert.h"

#include <cstring>

namespace kestrova::filters {

// Rgb48 falls into the default and counts 3 samples, the same as Rgb24; the default also covers
// every other format.
int channelsOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::Gray8:
        return 1;
    case PixelFormat::Rgb32:
        return 4;
    default:
        return 3;
    }
}

Bitmap sameShape(const Bitmap& source) {
    return Bitmap(source.width(), source.height(), source.format(), Bitmap::Uninitialized{});
}

void restoreRgb32Padding(Bitmap& bitmap) {
    if (bitmap.format() != PixelFormat::Rgb32)
        return;
    for (int y = 0; y < bitmap.height(); ++y) {
        std::uint8_t* p = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x)
            p[4 * x + 3] = 255;
    }
}

// Example: from 50 and to 100, with a pass reporting 40, gives 50 + 50·40/100 = 70, using integer
// division. The cancel check is copied unchanged, so every phase sees the same one.
OperationHooks phaseHooks(const OperationHooks& hooks, int from, int to) {
    OperationHooks h;
    h.cancelled = hooks.cancelled;
    if (hooks.progress)
        h.progress = [progress = hooks.progress, from, to](int p) { progress(from + (to - from) * p / 100); };
    return h;
}

namespace {

void copyAlpha(const Bitmap& from, Bitmap& to) {
    if (!from.hasAlpha()) {
        to.removeAlpha();
        return;
    }
    // The plane is left uninitialised because every row is overwritten below; this needs from and
    // to to have the same width and height.
    to.ensureAlpha(Bitmap::Uninitialized{});
    const ConstPlaneView s = from.alphaView();
    PlaneView d = to.alphaView();
    for (int y = 0; y < s.height; ++y)
        std::memcpy(d.row(y), s.row(y), std::size_t(s.width));
}

} // namespace

Bitmap runOnKernelFormat(const Bitmap& source, const std::function<Bitmap(const Bitmap&)>& fn) {
    if (source.isNull())
        return {};
    const bool direct = isKernelFormat(source.format());
    // Other formats are filtered as Rgb24. Their working copy has no alpha, so fn never sees it,
    // and copyAlpha puts the source's alpha back at the end.
    Bitmap work = direct ? source : convertPixelFormat(source, PixelFormat::Rgb24);
    if (!direct)
        work.removeAlpha();
    Bitmap out = fn(work);
    // A null result means fn was cancelled; it is passed on without converting back.
    if (out.isNull())
        return {};
    if (!direct)
        out = convertPixelFormat(out, source.format());
    copyAlpha(source, out);
    return out;
}

} // namespace kestrova::filters
