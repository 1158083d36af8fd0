/*
 * Decodes and encodes images through ImageMagick, with ImageMagick kept inside a private
 * per-process configuration folder. On first use, initialise makes a private temporary folder that
 * holds a policy file and points ImageMagick at it while it starts. It then sets resource limits
 * equal to the editor's bitmap limits. Decoding first pings the file for every frame's size and
 * refuses sizes that the editor, ImageMagick or the file's byte count cannot support. It then
 * reads the images and converts the chosen page, plus the layers for PSD, into Bitmaps with their
 * resolution and ICC profile. Encoding turns each bitmap into a Magick image, applies per-format
 * parameters, and writes one image, a page list or a PSD layer list. For PSD it then patches layer
 * opacity and visibility into the written bytes. g_folder is the state all these functions share.
 */
#include "engine/io/magick/magick_codec.h"

#include "engine/io/image_limits.h"

#include "engine/io/magick/psd_layer_records.h"
#include "engine/io/pixel_rows.h"
#include "engine/util/atomic_file.h"

#include <Magick++.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {
using R = IoResult<DecodedImage>;

// Written only in makeMagickFolder, which runs inside initialise's call_once, so it is fixed once
// the first initialise returns. Functions that skip initialise see it empty before then and do
// nothing.
QString g_folder; // ImageMagick's private folder; empty when it could not be made

// Folder names are this prefix, then the effective uid, '-', the pid, '-' and six mkdtemp
// characters. removeStaleMagickFolders parses exactly this shape, so any change here needs the
// same change there.
constexpr const char* kFolderPrefix = "kestrova-magick-";

// The folder path goes into an XML attribute. Escaping &, <, > and quotes keeps the policy
// well-formed for any path.
QString xmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// The policy that ImageMagick reads before the system's. A limit in the system's policy can only
// be lowered by a program, so without it the administrator's defaults (16K pixels a side, 256 MB
// of memory) would refuse pictures the editor holds; our own limits are set after start-up.
QByteArray privatePolicy(const QString& folder) {
    // %1 is the private folder. %2 puts Bitmap::kMaxSide into both the width and height ceilings,
    // and %3 puts Bitmap::kMaxPixels into the area ceiling, so the policy's ceilings equal the
    // editor's own bitmap limits. A disk value of 0 allows no disk pixel cache.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<policymap>\n"
                          "  <policy domain=\"resource\" name=\"temporary-path\" value=\"%1\"/>\n"
                          "  <policy domain=\"resource\" name=\"memory\" value=\"1125899906842624\"/>\n"
                          "  <policy domain=\"resource\" name=\"map\" value=\"1125899906842624\"/>\n"
                          "  <policy domain=\"resource\" name=\"width\" value=\"%2\"/>\n"
                          "  <policy domain=\"resource\" name=\"height\" value=\"%2\"/>\n"
                          "  <policy domain=\"resource\" name=\"area\" value=\"%3\"/>\n"
                          "  <policy domain=\"resource\" name=\"disk\" value=\"0\"/>\n"
                          "</policymap>\n")
        .arg(xmlEscaped(folder))
        .arg(Bitmap::kMaxSide)
        .arg(Bitmap::kMaxPixels)
        .toUtf8();
}

// Registered with atexit only after the folder exists, so it runs at normal process exit. It
// removes the policy and any temporary files along with the folder.
void removeMagickFolder() {
    if (!g_folder.isEmpty())
        QDir(g_folder).removeRecursively();
}

// Makes the private folder (0700) with its policy, or leaves g_folder empty.
void makeMagickFolder() {
    const QString temp = QDir::tempPath(); // empty when TMPDIR names no folder
    if (temp.isEmpty())
        return;
    // Clears folders left by this user's earlier runs that ended without the atexit hook before a
    // new one is made.
    removeStaleMagickFolders();
    // For example, a temporary path /tmp, uid 1000 and pid 4242 give
    // /tmp/kestrova-magick-1000-4242-XXXXXX. mkdtemp replaces the six X characters inside this
    // buffer.
    QByteArray pattern = QFile::encodeName(temp) + '/' + kFolderPrefix +
                         QByteArray::number(qulonglong(::geteuid())) + '-' + QByteArray::number(qlonglong(::getpid())) +
                         "-XXXXXX";
    // mkdtemp makes the folder with mode 0700 and rewrites pattern in place with the real name. On
    // failure g_folder stays empty and ImageMagick uses the system's policy.
    if (!::mkdtemp(pattern.data()))
        return;
    const QString folder = QFile::decodeName(pattern);
    // writeFileAtomically returns an error text that is empty on success. A folder without its
    // policy is of no use, so it is removed.
    if (!writeFileAtomically(folder + QStringLiteral("/policy.xml"), privatePolicy(folder), 0600).isEmpty()) {
        QDir(folder).removeRecursively();
        return;
    }
    // Set only after the policy is in place, so a non-empty g_folder means the folder and its
    // policy were both made.
    g_folder = folder;
    std::atexit(removeMagickFolder);
}

// Called first by every function here that uses ImageMagick. call_once makes the first caller do
// the whole setup, and concurrent callers wait until it is finished.
void initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        makeMagickFolder();
        // ImageMagick reads its configuration folders while it starts; ours goes first and only
        // for that moment, so programs we start see the user's own setting.
        const QByteArray previous = qgetenv("MAGICK_CONFIGURE_PATH");
        // qgetenv gives an empty value both for an unset variable and for one set to empty, so
        // whether the variable was set is kept apart to restore the exact state.
        const bool hadPrevious = qEnvironmentVariableIsSet("MAGICK_CONFIGURE_PATH");
        // Our folder is put first, with any previous value after a colon. For example, a previous
        // "/opt/im" becomes "<folder>:/opt/im".
        if (!g_folder.isEmpty())
            qputenv("MAGICK_CONFIGURE_PATH",
                    QFile::encodeName(g_folder) + (previous.isEmpty() ? QByteArray() : ':' + previous));
        // The configuration path is read during this call, which is why the variable is changed
        // just before it and restored just after.
        Magick::InitializeMagick(nullptr);
        if (!g_folder.isEmpty()) {
            // Restores the variable as the process found it, including leaving it unset, so child
            // processes do not inherit our folder.
            if (hadPrevious)
                qputenv("MAGICK_CONFIGURE_PATH", previous);
            else
                qunsetenv("MAGICK_CONFIGURE_PATH");
            // Registers the private folder under ImageMagick's "temporary-path" key, so its
            // temporary files still go there after the environment variable is restored.
            MagickCore::ExceptionInfo* ex = MagickCore::AcquireExceptionInfo();
            MagickCore::SetImageRegistry(MagickCore::StringRegistryType, "temporary-path",
                                         QFile::encodeName(g_folder).constData(), ex);
            MagickCore::DestroyExceptionInfo(ex);
        }
        // Limits in ImageMagick itself too, so no coder allocates past them.
        Magick::ResourceLimits::width(Bitmap::kMaxSide);
        Magick::ResourceLimits::height(Bitmap::kMaxSide);
        Magick::ResourceLimits::area(Bitmap::kMaxPixels);
        Magick::ResourceLimits::disk(0); // never spill untrusted input to temporary files
    });
}

// A picture of w x h pixels that ImageMagick would refuse (the system's policy applies when the
// private folder could not be made): the reason, checked before ImageMagick is asked.
QString magickRefuses(std::int64_t w, std::int64_t h) {
    // The smaller of the width and height limits is the side limit. The unsigned MagickSizeType is
    // clamped to INT64_MAX before narrowing so a huge limit cannot turn negative.
    const auto side = std::int64_t(std::min<MagickCore::MagickSizeType>(
        std::min(Magick::ResourceLimits::width(), Magick::ResourceLimits::height()), MagickCore::MagickSizeType(INT64_MAX)));
    const auto area = std::int64_t(std::min<MagickCore::MagickSizeType>(Magick::ResourceLimits::area(), MagickCore::MagickSizeType(INT64_MAX)));
    // For example, with a side limit of 16384, a 20000 x 10 picture is refused even though its
    // area is tiny. The megapixel figure in the message is truncated, so 268435456 shows as 268.
    if (w > side || h > side || w * h > area)
        return QStringLiteral("image of %1 x %2 pixels is larger than ImageMagick allows here (%3 pixels a side, %4 "
                              "megapixels)")
            .arg(w)
            .arg(h)
            .arg(side)
            .arg(area / 1000000);
    return {};
}

QString what(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

// Converts one decoded image to Gray8, to Rgb24, or to an alpha bitmap through bitmapFromRgba, all
// at 8 bits a sample. It returns a null Bitmap when the size is not allowed or memory runs out,
// and callers test for that with isNull. The image is changed in place when its colour space is
// converted.
Bitmap toBitmap(Magick::Image& image) {
    // Log (Cineon), linear RGB (DPX) and other encodings are brought to sRGB values.
    const auto space = image.colorSpace();
    if (space != Magick::sRGBColorspace && space != Magick::GRAYColorspace && space != Magick::UndefinedColorspace &&
        space != Magick::TransparentColorspace)
        image.colorSpace(Magick::sRGBColorspace);
    // The int casts follow the ping step, which clamped sizes and checked them against Bitmap
    // limits before any pixels were read.
    const int w = int(image.columns()), h = int(image.rows());
    if (!Bitmap::sizeIsAllowed(w, h))
        return {};
    const bool alpha = image.matte();
    // A grey picture with transparency is not treated as grey: it takes the RGBA path so its alpha
    // survives.
    const bool gray = !alpha && (image.type() == Magick::GrayscaleType || image.type() == Magick::BilevelType);
    Bitmap bmp(w, h, gray ? PixelFormat::Gray8 : PixelFormat::Rgb24);
    if (bmp.isNull())
        return bmp;
    if (gray) {
        // One intensity byte per pixel. Rows are copied one at a time because the bitmap is only
        // reached through row().
        std::vector<std::uint8_t> buf(std::size_t(w) * h);
        image.write(0, 0, size_t(w), size_t(h), "I", Magick::CharPixel, buf.data());
        for (int y = 0; y < h; ++y)
            std::memcpy(bmp.row(y), buf.data() + std::size_t(y) * w, std::size_t(w));
        return bmp;
    }
    // RGBA is exported even for opaque pictures. The loop below keeps 3 of each 4 bytes; for
    // example, pixel x = 2 copies s[8..10] into d[6..8].
    std::vector<std::uint8_t> buf(std::size_t(w) * h * 4);
    image.write(0, 0, size_t(w), size_t(h), "RGBA", Magick::CharPixel, buf.data());
    if (!alpha) {
        for (int y = 0; y < h; ++y) {
            std::uint8_t* d = bmp.row(y);
            const std::uint8_t* s = buf.data() + std::size_t(y) * w * 4;
            for (int x = 0; x < w; ++x)
                d[3 * x] = s[4 * x], d[3 * x + 1] = s[4 * x + 1], d[3 * x + 2] = s[4 * x + 2];
        }
        return bmp;
    }
    return bitmapFromRgba(buf.data(), w, h, std::ptrdiff_t(w) * 4, true);
}

// Sizes of every image of a file, read without decoding pixels.
struct Pinged {
    std::vector<QSize> sizes;
    int depth = 8;
    bool alpha = false;
};

// Names the coder in both magick and a "FORMAT:" filename and sets affirm, so ImageMagick decodes
// with this coder instead of guessing the format from the bytes.
void forceFormat(MagickCore::ImageInfo* info, const QString& format) {
    const QByteArray f = format.toLatin1();
    MagickCore::CopyMagickString(info->magick, f.constData(), MaxTextExtent);
    MagickCore::CopyMagickString(info->filename, (f + ":").constData(), MaxTextExtent);
    info->affirm = MagickCore::MagickTrue;
}

// Reads only headers through PingBlob and collects every frame's size. It returns an error text
// that is empty on success; name is used only in that text. Sizes are clamped to 1 << 30 so the
// int conversion cannot overflow, and clamped values still fail the limit checks that follow.
QString ping(const QString& format, const QString& name, ByteSpan data, Pinged& out) {
    initialise();
    MagickCore::ImageInfo* info = MagickCore::AcquireImageInfo();
    forceFormat(info, format);
    MagickCore::ExceptionInfo* ex = MagickCore::AcquireExceptionInfo();
    MagickCore::Image* list = MagickCore::PingBlob(info, data.data(), data.size(), ex);
    QString error;
    if (!list)
        error = QStringLiteral("not a valid %1 file (%2)")
                    .arg(name, QString::fromLocal8Bit(ex->reason ? ex->reason : "unreadable"));
    for (MagickCore::Image* p = list; p; p = p->next)
        out.sizes.push_back(QSize(int(std::min<size_t>(p->columns, 1u << 30)), int(std::min<size_t>(p->rows, 1u << 30))));
    if (list) {
        out.depth = int(list->depth);
        out.alpha = list->matte != MagickCore::MagickFalse;
        MagickCore::DestroyImageList(list);
    }
    MagickCore::DestroyExceptionInfo(ex);
    MagickCore::DestroyImageInfo(info);
    if (error.isEmpty() && out.sizes.empty())
        error = QStringLiteral("not a valid %1 file").arg(name);
    return error;
}

// Reads the images of a file in format, with ImageMagick's warnings ignored.
QString readImages(const QString& format, ByteSpan data, std::list<Magick::Image>& out) {
    initialise();
    try {
        Magick::Blob blob(data.data(), data.size());
        Magick::ReadOptions options;
        options.quiet(true);
        forceFormat(options.imageInfo(), format);
        Magick::readImages(&out, blob, options);
    } catch (const Magick::Warning&) {
    } catch (const std::exception& e) {
        return QStringLiteral("not a valid %1 file (%2)").arg(format, what(e));
    }
    if (out.empty())
        return QStringLiteral("not a valid %1 file").arg(format);
    return {};
}
} // namespace

// Runs the setup first. An empty result means ImageMagick has no private folder and uses the
// system's temporary path.
QString magickTemporaryFolder() {
    initialise();
    return g_folder;
}

// Empties the private folder but keeps policy.xml. A directory entry that is a symlink is removed
// as a link, so nothing outside the folder is followed. The function does not call initialise, so
// before setup it does nothing.
void removeMagickTemporaryFiles() {
    if (g_folder.isEmpty())
        return;
    QDir folder(g_folder);
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == u"policy.xml")
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            folder.remove(entry.fileName());
    }
}

// Removes only directories that are owned by this effective uid, have the name shape made by
// makeMagickFolder, and whose process no longer exists. It returns how many were removed.
int removeStaleMagickFolders() {
    if (QDir::tempPath().isEmpty())
        return 0;
    const QDir temp(QDir::tempPath());
    const QString prefix = QString::fromLatin1(kFolderPrefix) + QString::number(qulonglong(::geteuid())) + u'-';
    int removed = 0;
    // Symlinks are left out of the listing, and lstat below checks the entry again before anything
    // is removed.
    for (const QString& name : temp.entryList({prefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
        const QStringList parts = name.mid(prefix.size()).split(u'-');
        bool ok = false;
        const long pid = parts.value(0).toLong(&ok);
        // For example, "4242-a1B2c3" splits into pid 4242 and a six-character suffix. Any other
        // shape, or a pid that is not positive, is skipped.
        if (parts.size() != 2 || parts[1].size() != 6 || !ok || pid <= 0)
            continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(temp.filePath(name)).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // kill with signal 0 only probes the process: success or EPERM means it is alive. This
        // covers the current process's own folder, and also a pid that another live process now
        // uses.
        if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
            continue; // that run is still going
        if (QDir(temp.filePath(name)).removeRecursively())
            ++removed;
    }
    return removed;
}

// Takes the size of the first frame. For formats that keep layers the extra images are layers, so
// pageCount is 1. samplesPerPixel is 4 with alpha and 3 otherwise.
IoResult<ImageHeader> MagickCodec::readHeader(ByteSpan data) const {
    Pinged p;
    if (QString e = ping(QString::fromLatin1(m_format.magick), m_format.info.name, data, p); !e.isEmpty())
        return IoResult<ImageHeader>::failure(e);
    ImageHeader h;
    h.size = p.sizes.front();
    h.pageCount = m_format.info.keepsLayers ? 1 : int(p.sizes.size());
    h.bitsPerSample = p.depth;
    h.samplesPerPixel = p.alpha ? 4 : 3;
    return h;
}

R MagickCodec::read(ByteSpan data, const LoadOptions& options) const {
    return magickDecode(QString::fromLatin1(m_format.magick), data, options);
}

// Formats ImageMagick cannot write here fall back to the base Codec::write.
IoResult<QByteArray> MagickCodec::write(const DecodedImage& image, const FormatParams& params) const {
    if (!m_format.info.canWrite)
        return Codec::write(image, params);
    return magickEncode(QString::fromLatin1(m_format.magick), image, params);
}

// A BMP whose info header holds 0 pixels per metre states no resolution; ImageMagick reports its
// default of 72 per centimetre for it, which must not become the picture's resolution.
static bool bmpStatesNoResolution(ByteSpan data) {
    // The 14-byte file header is followed by the info header, whose size is at offset 14. The
    // horizontal and vertical pixels per metre are at offsets 38 and 42. Headers smaller than 40
    // bytes have no such fields, and 46 bytes are needed to read offset 42.
    if (data.size() < 46)
        return false;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
               std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24;
    };
    const std::uint32_t headerSize = u32(14);
    return headerSize >= 40 && (u32(38) == 0 || u32(42) == 0);
}

R magickDecode(const QString& format, ByteSpan data, const LoadOptions& options) {
    // Ping first: the size of every frame is known before any pixel memory is taken.
    Pinged pinged;
    if (QString e = ping(format, format, data, pinged); !e.isEmpty())
        return R::failure(e);
    // The formats read here store at most a run of a few hundred pixels per byte (PackBits, RLE,
    // 1-bit rows); JNG is JPEG inside, which can pack a plain area far tighter. A file that
    // declares more pixels than its bytes can hold is refused before ImageMagick allocates them.
    const double pixelsPerByte = format == u"JNG" ? 8192.0 : 1024.0;
    double declared = 0;
    for (const QSize& s : pinged.sizes) {
        // Three checks are made per frame, in order: the editor's image limits, the Bitmap limits,
        // and then ImageMagick's. The first refusal's text is returned.
        if (QString refused = checkImageSize(s.width(), s.height()); !refused.isEmpty())
            return R::failure(refused);
        if (!Bitmap::sizeIsAllowed(s.width(), s.height()))
            return R::failure(QStringLiteral("image of %1 x %2 pixels is larger than allowed").arg(s.width()).arg(s.height()));
        if (QString refused = magickRefuses(s.width(), s.height()); !refused.isEmpty())
            return R::failure(refused);
        // Summed over all frames in double, so many large frames cannot overflow the total.
        declared += double(s.width()) * s.height();
    }
    constexpr double kSlack = 1 << 20; // headers of small files
    if (declared > double(data.size()) * pixelsPerByte + kSlack)
        return R::failure(QStringLiteral("the file declares %1 but holds only %2 bytes; it is damaged or crafted")
                              .arg(pixelCountText(std::int64_t(declared)))
                              .arg(data.size()));
    const bool layered = format == u"PSD";
    // ImageMagick multiplies a layer's opacity into its pixels and ignores its visibility: read
    // both from the records and hand it a copy with every layer opaque and shown.
    std::vector<PsdLayerRecord> records;
    QByteArray plain;
    const ByteSpan original = data;
    // Patches a copy and keeps original untouched, because original is needed for the fallback
    // read and the BMP resolution check. records keep the true opacity and visibility.
    if (layered && options.loadLayers) {
        records = psdLayerRecords(data);
        if (!records.empty()) {
            plain = QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
            for (const PsdLayerRecord& r : records) {
                // At opacityOffset is the layer's opacity byte, and two bytes later its flags
                // byte, where only the hidden bit is cleared.
                plain[qsizetype(r.opacityOffset)] = char(255);
                plain[qsizetype(r.opacityOffset + 2)] = char(std::uint8_t(plain[qsizetype(r.opacityOffset + 2)]) & ~kPsdLayerHidden);
            }
            // data now points into plain, which lives until the function returns, beyond both
            // reads.
            data = ByteSpan(reinterpret_cast<const std::uint8_t*>(plain.constData()), data.size());
        }
    }
    std::list<Magick::Image> images;
    if (QString e = readImages(format, data, images); !e.isEmpty())
        return R::failure(e);
    // Matching assumes one composite followed by exactly one image per record.
    if (!records.empty() && records.size() + 1 != images.size()) {
        // ImageMagick left some layers out (empty ones, group markers): the records cannot be
        // matched to its images, so let it fold the opacities into the pixels as it does.
        records.clear();
        // After the clear, the layers keep ImageLayer's default opacity and visibility.
        images.clear();
        if (QString e = readImages(format, original, images); !e.isEmpty())
            return R::failure(e);
    }
    DecodedImage img;
    // A PSD counts as one page because its extra images are layers.
    img.pageCount = layered ? 1 : int(images.size());
    // page is zero-based, and the message counts from 1. For example, page 2 of a two-page file
    // gives "page 3 does not exist; the file has 2 page(s)".
    if (options.page >= img.pageCount)
        return R::failure(QStringLiteral("page %1 does not exist; the file has %2 page(s)").arg(options.page + 1).arg(img.pageCount));
    auto it = images.begin();
    std::advance(it, options.page);
    try {
        Magick::Image& page = *it;
        img.bitmap = toBitmap(page);
        if (img.bitmap.isNull())
            return R::failure(QStringLiteral("not enough memory for the image"));
        img.pageIndex = options.page;
        img.originalSize = img.bitmap.size();
        img.bitsPerSample = int(page.depth());
        // 4 with alpha, 1 for a grey bitmap, 3 otherwise.
        img.samplesPerPixel = page.matte() ? 4 : (img.bitmap.format() == PixelFormat::Gray8 ? 1 : 3);
        const Magick::Blob icc = page.iccColorProfile();
        if (icc.length() > 0)
            img.metadata.icc = QByteArray(static_cast<const char*>(icc.data()), qsizetype(icc.length()));
        const Magick::Geometry density = page.density();
        // Resolution is taken only when both densities are positive and the unit is known; a BMP
        // that states none keeps the image's defaults.
        if (density.width() > 0 && density.height() > 0 &&
            page.resolutionUnits() != Magick::UndefinedResolution &&
            !(format == u"BMP" && bmpStatesNoResolution(original))) {
            const bool perCm = page.resolutionUnits() == Magick::PixelsPerCentimeterResolution;
            // Per-centimetre values are turned into per-inch values, while the unit is remembered.
            // For example, 28 per cm gives 71.12 dpi.
            const double k = perCm ? 2.54 : 1.0;
            img.dpiX = density.width() * k;
            img.dpiY = density.height() * k;
            img.resolutionUnit = perCm ? ResolutionUnit::Centimetre : ResolutionUnit::Inch;
        }
        // Layered Photoshop files: the first image is the composite, the others are the layers.
        if (layered && options.loadLayers && images.size() > 1) {
            const bool matched = records.size() + 1 == images.size();
            for (auto l = std::next(images.begin()); l != images.end(); ++l) {
                ImageLayer layer;
                if (matched) {
                    // The index is one less than the image's position, because image 0 is the
                    // composite.
                    const PsdLayerRecord& r = records[std::size_t(std::distance(images.begin(), l) - 1)];
                    layer.opacity = r.opacity;
                    layer.visible = r.visible;
                }
                layer.bitmap = toBitmap(*l);
                // A layer that cannot be converted is skipped, so img.layers can hold fewer layers
                // than the file. The record index still follows each image's position, so later
                // layers stay matched.
                if (layer.bitmap.isNull())
                    continue;
                layer.position = QPoint(int(l->page().xOff()), int(l->page().yOff()));
                layer.name = QString::fromStdString(l->label());
                // Falls back to the "label" attribute when the image has no label of its own.
                if (layer.name.isEmpty())
                    layer.name = QString::fromStdString(l->attribute("label"));
                img.layers.push_back(std::move(layer));
            }
        }
    } catch (const std::exception& e) {
        return R::failure(QStringLiteral("cannot decode the image (%1)").arg(what(e)));
    }
    return img;
}

namespace {
// Through MagickCore: Magick++'s constructor aborts the process when ImageMagick refuses the size.
Magick::Image fromBitmap(const Bitmap& bmp) {
    const int w = bmp.width(), h = bmp.height();
    std::vector<std::uint8_t> buf(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        rowToRgba(bmp, y, buf.data() + std::size_t(y) * w * 4);
    MagickCore::ExceptionInfo* ex = MagickCore::AcquireExceptionInfo();
    MagickCore::Image* made = MagickCore::ConstituteImage(size_t(w), size_t(h), "RGBA", MagickCore::CharPixel, buf.data(), ex);
    const std::string reason = ex->reason ? ex->reason : "cannot hold the picture";
    MagickCore::DestroyExceptionInfo(ex);
    if (!made)
        throw std::runtime_error(reason);
    Magick::Image image(made);
    image.matte(bmp.hasAlpha());
    return image;
}

// Applied to every image that is written, including each PSD layer and each page. Density is
// rounded to whole numbers in the chosen unit and raised to at least 1.
void applyParams(Magick::Image& image, const QString& format, const DecodedImage& src, const FormatParams& params) {
    image.magick(format.toStdString());
    image.depth(8);
    if (src.dpiX > 0 && src.dpiY > 0) {
        const ResolutionUnit unit = src.resolutionUnit;
        image.resolutionUnits(unit == ResolutionUnit::Centimetre ? Magick::PixelsPerCentimeterResolution
                                                                 : Magick::PixelsPerInchResolution);
        image.density(Magick::Geometry(size_t(std::max(1L, std::lround(resolutionInUnit(src.dpiX, unit)))),
                                       size_t(std::max(1L, std::lround(resolutionInUnit(src.dpiY, unit))))));
    }
    if (!src.metadata.icc.isEmpty()) // written by the formats that hold a profile (PSD, BMP, ...)
        image.iccColorProfile(Magick::Blob(src.metadata.icc.constData(), std::size_t(src.metadata.icc.size())));
    const bool alpha = src.bitmap.hasAlpha();
    if (format == u"BMP") {
        // 1 bit gives bilevel, up to 8 bits gives a palette of 16 colours for 4 bits and 256
        // otherwise, and higher values give true colour. A choice that is not a number gives 0,
        // which takes the 256-colour palette path.
        const int bits = params.choiceValue(QStringLiteral("bmp.bitsPerPixel")).toInt();
        if (bits == 1)
            image.type(Magick::BilevelType);
        else if (bits <= 8) {
            image.quantizeColors(bits == 4 ? 16 : 256);
            image.quantize();
            image.type(Magick::PaletteType);
        } else
            image.type(bits == 32 || alpha ? Magick::TrueColorMatteType : Magick::TrueColorType);
        if (params.boolValue(QStringLiteral("bmp.compression")) && bits <= 8)
            image.compressType(Magick::RLECompression);
        else
            image.compressType(Magick::NoCompression);
        // bmp4 set afterwards replaces bmp3. For example, 24 bits with an alpha bitmap ends as
        // bmp4 with TrueColorMatteType.
        if (bits > 8)
            image.defineValue("bmp", "format", "bmp3");
        if (bits == 32 || alpha)
            image.defineValue("bmp", "format", "bmp4");
    } else if (format == u"TGA") {
        image.compressType(params.boolValue(QStringLiteral("tga.rle")) ? Magick::RLECompression : Magick::NoCompression);
    } else if (format == u"GIF") {
        // Quantizing reduces the picture to the chosen colour count, with dithering on or off as
        // the parameter says.
        image.quantizeColors(size_t(params.intValue(QStringLiteral("gif.colors"))));
        image.quantizeDither(params.boolValue(QStringLiteral("gif.dither")));
        image.quantize();
        if (params.boolValue(QStringLiteral("gif.interlaced")))
            image.interlaceType(Magick::LineInterlace);
    } else if (format == u"PCX" || format == u"DCX") {
        if (params.choiceValue(QStringLiteral("pcx.bitsPerPixel")) == u"8") {
            image.quantizeColors(256);
            image.quantize();
            image.type(Magick::PaletteType);
        }
    } else if (format == u"JP2" || format == u"J2K") {
        // A rate below 1 is passed on as its reciprocal; for example, 0.25 becomes "4". Otherwise
        // quality is set to 100.
        const double rate = params.realValue(QStringLiteral("jpeg2000.rate"));
        if (rate < 1.0)
            image.defineValue("jp2", "rate", QString::number(1.0 / rate).toStdString());
        else
            image.quality(100);
    } else if (format == u"DPX") {
        // DPX stores linear RGB: convert explicitly, at 10 bits so the dark tones keep their steps.
        image.colorSpace(Magick::RGBColorspace);
        image.depth(10);
    } else if (format == u"PBM") {
        image.type(Magick::BilevelType);
    } else if (format == u"PGM") {
        image.type(Magick::GrayscaleType);
    } else if (format == u"ICO") {
        // resize keeps the aspect within the box, so 512 x 256 becomes 256 x 128.
        if (src.bitmap.width() > 256 || src.bitmap.height() > 256) {
            // Icons hold at most 256 x 256 pixels: scale into that box, keeping the aspect.
            image.filterType(Magick::LanczosFilter);
            image.resize(Magick::Geometry(256, 256));
        }
    } else if (format == u"JNG") {
        image.quality(size_t(params.intValue(QStringLiteral("jpeg.quality"))));
    }
}
} // namespace

// Checks every non-null bitmap against ImageMagick's limits before any conversion, so a refused
// size gives a message instead of an error from ImageMagick. It then writes either PSD with
// layers, a page list, or a single image.
IoResult<QByteArray> magickEncode(const QString& format, const DecodedImage& src, const FormatParams& params) {
    initialise();
    std::vector<const Bitmap*> pictures{&src.bitmap};
    for (const ImageLayer& l : src.layers)
        pictures.push_back(&l.bitmap);
    for (const ImagePage& p : src.morePages)
        pictures.push_back(&p.bitmap);
    for (const Bitmap* b : pictures)
        if (!b->isNull())
            if (QString refused = magickRefuses(b->width(), b->height()); !refused.isEmpty())
                return IoResult<QByteArray>::failure(refused);
    try {
        Magick::Blob blob;
        if (format == u"PSD" && !src.layers.empty()) {
            // Photoshop keeps the layers: the composite first, then one image per layer.
            std::list<Magick::Image> list;
            // The composite falls back to the first layer when the document has no flattened
            // bitmap.
            Magick::Image composite = fromBitmap(src.bitmap.isNull() ? src.layers.front().bitmap : src.bitmap);
            applyParams(composite, format, src, params);
            list.push_back(composite);
            for (const ImageLayer& l : src.layers) {
                Magick::Image layer = fromBitmap(l.bitmap);
                // Layers always carry alpha, whatever fromBitmap set.
                layer.matte(true);
                applyParams(layer, format, src, params);
                layer.page(Magick::Geometry(l.bitmap.width(), l.bitmap.height(), l.position.x(), l.position.y()));
                layer.label(l.name.toStdString());
                list.push_back(layer);
            }
            // The final true writes all images into one file rather than one file per image.
            Magick::writeImages(list.begin(), list.end(), &blob, true);
            QByteArray bytes(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
            // Opacity and visibility go into the layer records, apart from the pixels' own alpha.
            const auto records = psdLayerRecords(ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
            // Patching needs one record per source layer. Any other count is refused, because
            // offsets could land on the wrong layer.
            if (records.size() != src.layers.size())
                return IoResult<QByteArray>::failure(QStringLiteral("the PSD encoder wrote %1 layers of %2").arg(records.size()).arg(src.layers.size()));
            for (std::size_t i = 0; i < records.size(); ++i) {
                const ImageLayer& l = src.layers[i];
                const qsizetype at = qsizetype(records[i].opacityOffset);
                // Opacity is clamped to 0..255. The flags byte has the hidden bit and the 0x04 bit
                // cleared, and the hidden bit is set again only for invisible layers.
                bytes[at] = char(std::clamp(l.opacity, 0, 255));
                std::uint8_t flags = std::uint8_t(bytes[at + 2]) & std::uint8_t(~(kPsdLayerHidden | 0x04));
                bytes[at + 2] = char(l.visible ? flags : flags | kPsdLayerHidden);
            }
            return bytes;
        } else if (!src.morePages.empty()) {
            // Pages or frames in order, each with its own colour reduction where the format needs one.
            std::list<Magick::Image> list;
            auto add = [&](const Bitmap& bmp, int delayMs) {
                Magick::Image page = fromBitmap(bmp);
                applyParams(page, format, src, params);
                if (format == u"GIF") {
                    // Milliseconds are rounded to hundredths, so 105 ms gives 11. Negative delays
                    // end at 0; for example, -20 gives (-15) / 10 = -1, which is raised to 0.
                    page.animationDelay(size_t(std::max(0, (delayMs + 5) / 10))); // hundredths of a second
                    // Each frame is a whole picture: a transparent one must not show the last through.
                    page.gifDisposeMethod(size_t(bmp.hasAlpha() ? MagickCore::BackgroundDispose : MagickCore::NoneDispose));
                }
                list.push_back(page);
            };
            add(src.bitmap, src.frameDelayMs);
            for (const ImagePage& p : src.morePages)
                add(p.bitmap, p.delayMs);
            Magick::writeImages(list.begin(), list.end(), &blob, true);
        } else {
            Magick::Image image = fromBitmap(src.bitmap);
            applyParams(image, format, src, params);
            image.write(&blob);
        }
        // An encoder that throws nothing but writes no bytes is still treated as a failure.
        if (blob.length() == 0)
            return IoResult<QByteArray>::failure(QStringLiteral("the %1 encoder produced no data").arg(format));
        return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    } catch (const std::exception& e) {
        return IoResult<QByteArray>::failure(QStringLiteral("%1 encoder failed (%2)").arg(format, what(e)));
    }
}

} // namespace kestrova
