#include "engine/io/gif/gif_codec.h"

#include "engine/io/image_limits.h"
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

// An LZW code of at most 12 bits stands for at most 4096 pixels, so a byte of image data gives
// at most about 2731 pixels; a frame declaring more than its remaining bytes can hold is refused
// before its pixels are allocated. The slack covers tiny frames.
constexpr double kMaxPixelsPerByte = 2731;
constexpr double kFrameSlack = 65536;
// The canvas need not be covered by frames, but a real file is not thousands of times smaller
// than its canvas; past this the canvas (4 bytes a pixel here) is refused too.
constexpr double kCanvasPixelsPerByte = 4096;
constexpr double kCanvasSlack = 4e6;

struct Control {
    int disposal = 0;
    int transparent = -1;
    int delay = 0;
};

// What walking the records found.
struct Walk {
    int count = 0;        // frames seen (a damaged frame counts)
    QString error;        // the file cannot be read at all
    qint64 damagedAt = -1; // the last frame seen is damaged from about this byte on
};

// Walks the records of the file. For each image calls frame(index, descriptor, pixels, rowRead,
// control, colours) where pixels (and rowRead, which rows of them were decoded) are given only
// when wanted(index) is true. A frame whose data is damaged is given with the rows read so far,
// and the walk stops there.
template <typename Wanted, typename Frame>
Walk walk(GifFileType* g, const Source& s, Wanted wanted, Frame frame) {
    Walk w;
    Control control;
    std::vector<GifByteType> pixels;
    std::vector<char> rowRead;
    GifRecordType type;
    auto broken = [&] {
        if (w.count == 0)
            w.error = gifError(g);
        return w; // a truncated tail keeps the frames read so far
    };
    do {
        if (DGifGetRecordType(g, &type) == GIF_ERROR)
            return broken();
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(g) == GIF_ERROR)
                return broken();
            const GifImageDesc& d = g->Image;
            if (d.Width <= 0 || d.Height <= 0) {
                w.error = QStringLiteral("not a valid GIF file (frame %1 has no area)").arg(w.count + 1);
                return w;
            }
            const double left = double(s.data.size() - s.pos);
            if (double(d.Width) * d.Height > left * kMaxPixelsPerByte + kFrameSlack) {
                w.error = QStringLiteral("the file is too small for the %1 x %2 pixels of frame %3")
                              .arg(d.Width)
                              .arg(d.Height)
                              .arg(w.count + 1);
                return w;
            }
            if (wanted(w.count)) {
                if (const QString tooLarge = checkImageSize(d.Width, d.Height); !tooLarge.isEmpty()) {
                    w.error = tooLarge;
                    return w;
                }
                pixels.assign(std::size_t(d.Width) * d.Height, GifByteType(0));
                rowRead.assign(std::size_t(d.Height), 0);
                bool ok = true;
                auto line = [&](int y) {
                    ok = DGifGetLine(g, pixels.data() + std::size_t(y) * d.Width, d.Width) != GIF_ERROR;
                    if (ok)
                        rowRead[std::size_t(y)] = 1;
                };
                if (d.Interlace) {
                    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
                    for (int p = 0; p < 4 && ok; ++p)
                        for (int y = start[p]; y < d.Height && ok; y += step[p])
                            line(y);
                } else {
                    for (int y = 0; y < d.Height && ok; ++y)
                        line(y);
                }
                frame(w.count, d, pixels.data(), rowRead.data(), control,
                      g->Image.ColorMap ? g->Image.ColorMap : g->SColorMap);
                if (!ok) {
                    w.damagedAt = qint64(s.pos);
                    ++w.count;
                    return w;
                }
            } else {
                int codeSize = 0;
                GifByteType* block = nullptr;
                if (DGifGetCode(g, &codeSize, &block) == GIF_ERROR)
                    return broken();
                while (block)
                    if (DGifGetCodeNext(g, &block) == GIF_ERROR) {
                        w.damagedAt = qint64(s.pos);
                        ++w.count;
                        return w;
                    }
            }
            ++w.count;
            control = Control{};
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(g, &code, &ext) == GIF_ERROR)
                return broken();
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
                control.disposal = gcb.DisposalMode;
                control.transparent = gcb.TransparentColor;
                control.delay = gcb.DelayTime * 10;
            }
            while (ext)
                if (DGifGetExtensionNext(g, &ext) == GIF_ERROR)
                    return broken();
        }
    } while (type != TERMINATE_RECORD_TYPE);
    return w;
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
    const Walk w = walk(g.get(), s, [](int) { return false; }, [](auto&&...) {});
    if (!w.error.isEmpty())
        return IoResult<ImageHeader>::failure(w.error);
    h.pageCount = std::max(1, w.count);
    return h;
}

R GifCodec::read(ByteSpan data, const LoadOptions& options) const {
    Source s{data};
    QString error;
    Gif g = open(s, error);
    if (!g)
        return R::failure(error);
    const int W = g->SWidth, H = g->SHeight;
    if (const QString tooLarge = checkImageSize(W, H); !tooLarge.isEmpty())
        return R::failure(tooLarge);
    if (double(W) * H > double(data.size()) * kCanvasPixelsPerByte + kCanvasSlack)
        return R::failure(QStringLiteral("the file is too small for the %1 x %2 pixels it declares").arg(W).arg(H));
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
    const Walk walked = walk(
        g.get(), s, [&](int i) { return i <= target; },
        [&](int index, const GifImageDesc& d, const GifByteType* px, const char* rowRead, const Control& c,
            const ColorMapObject* map) {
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
                    if (cy < 0 || cy >= H || !rowRead[y])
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
    if (!walked.error.isEmpty())
        return R::failure(walked.error);
    const int count = walked.count;
    img.pageCount = std::max(1, count);
    if (walked.damagedAt >= 0 && target >= count)
        return R::failure(QStringLiteral("damaged at byte %1, before page %2").arg(walked.damagedAt).arg(target + 1));
    if (target >= count || result.isNull())
        return R::failure(QStringLiteral("page %1 does not exist; the file has %2 page(s)").arg(target + 1).arg(img.pageCount));
    // A damaged frame was drawn with the rows read before the damage; the rest shows what was
    // beneath it.
    if (walked.damagedAt >= 0 && target == count - 1)
        img.damage = damageAt(walked.damagedAt);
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
