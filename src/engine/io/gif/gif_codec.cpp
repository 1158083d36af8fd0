#include "engine/io/gif/gif_codec.h"

#include "engine/io/magick/magick_codec.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kestrova {

namespace {
using R = IoResult<DecodedImage>;

struct Source {
    ByteSpan data;
    std::size_t pos = 0;
};

int readBytes(GifFileType* gif, GifByteType* out, int n) {
    auto* s = static_cast<Source*>(gif->UserData);
    const std::size_t k = std::min<std::size_t>(std::size_t(std::max(n, 0)), s->data.size() - s->pos);
    std::memcpy(out, s->data.data() + s->pos, k);
    s->pos += k;
    return int(k);
}

struct Closer {
    void operator()(GifFileType* g) const {
        int e = 0;
        if (g)
            DGifCloseFile(g, &e);
    }
};
using Gif = std::unique_ptr<GifFileType, Closer>;

Gif open(Source& s, QString& error) {
    int e = 0;
    GifFileType* g = DGifOpen(&s, readBytes, &e);
    if (!g)
        error = QStringLiteral("not a valid GIF file (%1)").arg(QString::fromLatin1(GifErrorString(e)));
    return Gif(g);
}

QString gifError(GifFileType* g) {
    const char* m = GifErrorString(g->Error);
    return QStringLiteral("not a valid GIF file (%1)").arg(QString::fromLatin1(m ? m : "damaged data"));
}

// Walks the records of the file. For each image calls frame(descriptor, pixels or null, control)
// where pixels are decoded only when wanted(index) is true. Returns the frame count or -1.
struct Control {
    int disposal = 0;
    int transparent = -1;
    int delay = 0;
};

template <typename Wanted, typename Frame>
int walk(GifFileType* g, Wanted wanted, Frame frame) {
    int count = 0;
    Control control;
    std::vector<GifByteType> pixels;
    GifRecordType type;
    do {
        if (DGifGetRecordType(g, &type) == GIF_ERROR)
            return count > 0 ? count : -1; // a truncated tail keeps the frames read so far
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(g) == GIF_ERROR)
                return count > 0 ? count : -1;
            const GifImageDesc& d = g->Image;
            if (d.Width <= 0 || d.Height <= 0 || std::int64_t(d.Width) * d.Height > Bitmap::kMaxPixels)
                return -1;
            if (wanted(count)) {
                pixels.assign(std::size_t(d.Width) * d.Height, GifByteType(0));
                bool ok = true;
                if (d.Interlace) {
                    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
                    for (int p = 0; p < 4 && ok; ++p)
                        for (int y = start[p]; y < d.Height && ok; y += step[p])
                            ok = DGifGetLine(g, pixels.data() + std::size_t(y) * d.Width, d.Width) != GIF_ERROR;
                } else {
                    for (int y = 0; y < d.Height && ok; ++y)
                        ok = DGifGetLine(g, pixels.data() + std::size_t(y) * d.Width, d.Width) != GIF_ERROR;
                }
                frame(count, d, ok ? pixels.data() : nullptr, control, g->Image.ColorMap ? g->Image.ColorMap : g->SColorMap);
                if (!ok)
                    return count + 1;
            } else {
                int codeSize = 0;
                GifByteType* block = nullptr;
                if (DGifGetCode(g, &codeSize, &block) == GIF_ERROR)
                    return count > 0 ? count : -1;
                while (block)
                    if (DGifGetCodeNext(g, &block) == GIF_ERROR)
                        return count + 1;
            }
            ++count;
            control = Control{};
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(g, &code, &ext) == GIF_ERROR)
                return count > 0 ? count : -1;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
                control.disposal = gcb.DisposalMode;
                control.transparent = gcb.TransparentColor;
                control.delay = gcb.DelayTime * 10;
            }
            while (ext)
                if (DGifGetExtensionNext(g, &ext) == GIF_ERROR)
                    return count > 0 ? count : -1;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    return count;
}
} // namespace

const CodecInfo& GifCodec::info() const {
    static const CodecInfo i{QStringLiteral("gif"), QStringLiteral("Compuserve GIF"), {QStringLiteral("gif")},
                             true, true, true, false, false, true};
    return i;
}

bool GifCodec::sniff(ByteSpan h) const {
    return h.size() >= 6 && std::memcmp(h.data(), "GIF8", 4) == 0 && (h[4] == '7' || h[4] == '9') && h[5] == 'a';
}

IoResult<ImageHeader> GifCodec::readHeader(ByteSpan data) const {
    Source s{data};
    QString error;
    Gif g = open(s, error);
    if (!g)
        return IoResult<ImageHeader>::failure(error);
    ImageHeader h;
    h.size = QSize(g->SWidth, g->SHeight);
    h.samplesPerPixel = 1;
    h.bitsPerSample = g->SColorMap ? g->SColorMap->BitsPerPixel : 8;
    const int n = walk(g.get(), [](int) { return false; }, [](auto&&...) {});
    if (n < 0)
        return IoResult<ImageHeader>::failure(gifError(g.get()));
    h.pageCount = std::max(1, n);
    return h;
}

R GifCodec::read(ByteSpan data, const LoadOptions& options) const {
    Source s{data};
    QString error;
    Gif g = open(s, error);
    if (!g)
        return R::failure(error);
    const int W = g->SWidth, H = g->SHeight;
    if (!Bitmap::sizeIsAllowed(W, H))
        return R::failure(QStringLiteral("image of %1 x %2 pixels is larger than allowed").arg(W).arg(H));
    DecodedImage img;
    img.originalSize = QSize(W, H);
    img.samplesPerPixel = 1;
    img.bitsPerSample = g->SColorMap ? g->SColorMap->BitsPerPixel : 8;
    // The canvas: colour plus alpha, built up frame by frame with each frame's disposal.
    Bitmap canvas(W, H, PixelFormat::Rgb24);
    if (canvas.isNull())
        return R::failure(QStringLiteral("not enough memory for the image"));
    canvas.ensureAlpha(0);
    Bitmap result;
    const int target = options.page;
    Control previous;
    GifImageDesc previousDesc{};
    Bitmap saved; // canvas before a frame with "restore previous" disposal
    const int count = walk(
        g.get(), [&](int i) { return i <= target; },
        [&](int index, const GifImageDesc& d, const GifByteType* px, const Control& c, const ColorMapObject* map) {
            // Dispose of the previous frame first.
            if (index > 0) {
                if (previous.disposal == DISPOSE_BACKGROUND) {
                    ImageView v = canvas.view();
                    PlaneView a = canvas.alphaView();
                    for (int y = std::max(0, previousDesc.Top); y < std::min(H, previousDesc.Top + previousDesc.Height); ++y)
                        for (int x = std::max(0, previousDesc.Left); x < std::min(W, previousDesc.Left + previousDesc.Width); ++x) {
                            a.row(y)[x] = 0;
                            std::memset(v.row(y) + 3 * x, 0, 3);
                        }
                } else if (previous.disposal == DISPOSE_PREVIOUS && !saved.isNull()) {
                    canvas = saved;
                }
            }
            if (c.disposal == DISPOSE_PREVIOUS) {
                saved = canvas;
                saved.view(); // make it a real copy
            }
            if (px && map) {
                ImageView v = canvas.view();
                PlaneView a = canvas.alphaView();
                for (int y = 0; y < d.Height; ++y) {
                    const int cy = d.Top + y;
                    if (cy < 0 || cy >= H)
                        continue;
                    for (int x = 0; x < d.Width; ++x) {
                        const int cx = d.Left + x;
                        const int i = px[std::size_t(y) * d.Width + x];
                        if (cx < 0 || cx >= W || i == c.transparent || i >= map->ColorCount)
                            continue;
                        std::uint8_t* p = v.row(cy) + 3 * cx;
                        p[0] = map->Colors[i].Red, p[1] = map->Colors[i].Green, p[2] = map->Colors[i].Blue;
                        a.row(cy)[cx] = 255;
                    }
                }
            }
            if (index == target) {
                result = canvas;
                img.frameDelayMs = c.delay;
            }
            previous = c;
            previousDesc = d;
        });
    if (count < 0)
        return R::failure(gifError(g.get()));
    img.pageCount = std::max(1, count);
    if (target >= count || result.isNull())
        return R::failure(QStringLiteral("page %1 does not exist; the file has %2 page(s)").arg(target + 1).arg(img.pageCount));
    // Drop the alpha plane when every pixel is opaque.
    bool opaque = true;
    const ConstPlaneView a = std::as_const(result).alphaView();
    for (int y = 0; y < H && opaque; ++y)
        for (int x = 0; x < W; ++x)
            if (a.row(y)[x] != 255) {
                opaque = false;
                break;
            }
    if (opaque)
        result.removeAlpha();
    img.bitmap = result;
    img.pageIndex = target;
    return img;
}

IoResult<QByteArray> GifCodec::write(const DecodedImage& image, const FormatParams& params) const {
    return magickEncode(QStringLiteral("GIF"), image, params);
}

} // namespace kestrova
