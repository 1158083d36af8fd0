#include "engine/io/decode_target.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kestrova {

namespace {
// Asks for transparent huge pages over the whole 2 MB pages inside [p, p + size). Must run
// before the memory is first touched; harmless where the kernel ignores the advice.
void adviseLargePages(void* p, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = 2u << 20;
    if (size < 4 * kHuge)
        return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)size;
#endif
}
} // namespace

Bitmap decodeTarget(int width, int height, PixelFormat format) {
    Bitmap bmp(width, height, format, Bitmap::Uninitialized{});
    if (!bmp.isNull()) {
        ImageView v = bmp.view();
        adviseLargePages(v.row(0), std::size_t(v.stride) * std::size_t(height));
    }
    return bmp;
}

void addDecodeAlpha(Bitmap& bitmap) {
    if (bitmap.isNull() || bitmap.hasAlpha())
        return;
    bitmap.ensureAlpha(Bitmap::Uninitialized{});
    PlaneView a = bitmap.alphaView();
    adviseLargePages(a.row(0), std::size_t(a.stride) * std::size_t(bitmap.height()));
}

} // namespace kestrova
