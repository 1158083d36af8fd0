// Strip thumbnails: the EXIF thumbnail is taken when it is intact (and its black bands cut off),
// the picture is decoded at reduced size when there is none or it is damaged, both turned by the
// orientation tag as ImageMagick turns them; the cache follows file changes and stays within its
// bounds; the strip orders work visible-first and closing the dialog cancels what is queued.
// Fixtures are made with ImageMagick and exiftool; exiftool also locates the thumbnail bytes.
#include "import/form_cull_and_open_dialog.h"
#include "import/thumbnail_cache.h"
#include "import/thumbnail_exif.h"
#include "import/thumbnail_maker.h"
#include "import/thumbnail_strip.h"
#include "support/dng_fixture.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cmath>

using namespace kestrova;

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("FAILED: %1 %2: %3")
            .arg(program, args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Four coloured quadrants, so that every turn and mirror shows.
struct Palette {
    const char* tl;
    const char* tr;
    const char* bl;
    const char* br;
};
const Palette kMain{"#d01010", "#10c020", "#1030d0", "#f0f0f0"};  // red, green, blue, white
const Palette kThumb{"#f0e020", "#20e0e0", "#e020e0", "#202020"}; // yellow, cyan, magenta, near black

QString quadrants(const QString& out, int w, int h, const Palette& p) {
    const QString draw = QStringLiteral("rectangle %1,%2 %3,%4");
    return run("convert", {"-size", QStringLiteral("%1x%2").arg(w).arg(h), QStringLiteral("xc:%1").arg(p.br),
                           "-fill", p.tl, "-draw", draw.arg(0).arg(0).arg(w / 2 - 1).arg(h / 2 - 1), "-fill",
                           p.tr, "-draw", draw.arg(w / 2).arg(0).arg(w - 1).arg(h / 2 - 1), "-fill", p.bl,
                           "-draw", draw.arg(0).arg(h / 2).arg(w / 2 - 1).arg(h - 1), "-quality", "92", out});
}

// The colours at the centres of the four quadrants.
std::array<QColor, 4> quadrantColours(const QImage& image) {
    const int w = image.width(), h = image.height();
    return {image.pixelColor(w / 4, h / 4), image.pixelColor(3 * w / 4, h / 4),
            image.pixelColor(w / 4, 3 * h / 4), image.pixelColor(3 * w / 4, 3 * h / 4)};
}

// Same quadrant colours within tol per channel, and the same shape within 3 %.
::testing::AssertionResult looksLike(const QImage& actual, const QImage& expected, int tol = 40) {
    if (actual.isNull() || expected.isNull())
        return ::testing::AssertionFailure() << "null image";
    const double ra = double(actual.width()) / actual.height(),
                 re = double(expected.width()) / expected.height();
    if (std::abs(ra / re - 1.0) > 0.03)
        return ::testing::AssertionFailure() << "shape " << actual.width() << "x" << actual.height()
                                             << ", expected " << expected.width() << "x" << expected.height();
    const auto a = quadrantColours(actual), e = quadrantColours(expected);
    for (int q = 0; q < 4; ++q) {
        const int d = std::max({std::abs(a[q].red() - e[q].red()), std::abs(a[q].green() - e[q].green()),
                                std::abs(a[q].blue() - e[q].blue())});
        if (d > tol)
            return ::testing::AssertionFailure() << "quadrant " << q << ": " << a[q].name().toStdString()
                                                 << ", expected " << e[q].name().toStdString();
    }
    return ::testing::AssertionSuccess();
}

// A second IFD after a RAW file's own: a w x h JPEG preview of the thumbnail palette, as DNG
// writers store their previews (a reduced image, JPEG-compressed, one strip).
bool appendJpegPreview(const QString& path, int w, int h) {
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "a");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(t, TIFFTAG_JPEGTABLESMODE, 0); // a complete JPEG stream in the strip
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    std::vector<uint8_t> row(std::size_t(w) * 3);
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
        for (int x = 0; x < w; ++x) {
            const char* name =
                y < h / 2 ? (x < w / 2 ? kThumb.tl : kThumb.tr) : (x < w / 2 ? kThumb.bl : kThumb.br);
            const QColor c(name);
            row[std::size_t(x) * 3] = uint8_t(c.red());
            row[std::size_t(x) * 3 + 1] = uint8_t(c.green());
            row[std::size_t(x) * 3 + 2] = uint8_t(c.blue());
        }
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // A 600 x 400 photo (main palette) carrying a 160 x 120 thumbnail (thumbnail palette) of
    // thumbW x thumbH padded with black bands to 160 x 120, as cameras write it; thumbW 0: none.
    QString photo(const QString& name, int orientation, int thumbW = 160, int thumbH = 107, int w = 600,
                  int h = 400) {
        const QString file = path(name);
        EXPECT_FALSE(quadrants(file, w, h, kMain).startsWith("FAILED"));
        QStringList args{"-q", "-overwrite_original", "-Make=Kestrova",
                         m_littleEndian ? "-ExifByteOrder=Little-endian" : "-ExifByteOrder=Big-endian",
                         QStringLiteral("-Orientation#=%1").arg(orientation)};
        if (thumbW > 0) {
            const QString content = path(name + ".content.png"), thumb = path(name + ".thumb.jpg");
            EXPECT_FALSE(quadrants(content, thumbW, thumbH, kThumb).startsWith("FAILED"));
            EXPECT_FALSE(run("convert", {content, "-background", "black", "-gravity", "center", "-extent",
                                         thumbW > thumbH ? "160x120" : "120x160", "-quality", "90", thumb})
                             .startsWith("FAILED"));
            args << "-ThumbnailImage<=" + thumb;
        }
        EXPECT_FALSE(run("exiftool", args << file).startsWith("FAILED"));
        return file;
    }
    // What ImageMagick shows for a file (or a picture) turned by orientation.
    QImage reference(const QString& source, int orientation) {
        static const char* names[] = {"",        "TopLeft",  "TopRight",    "BottomRight", "BottomLeft",
                                      "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
        const QString out = path(QStringLiteral("reference%1.png").arg(++m_references));
        EXPECT_FALSE(run("convert", {source, "-orient", names[orientation], "-auto-orient", out})
                         .startsWith("FAILED"));
        return QImage(out);
    }
    std::pair<qint64, qint64> thumbnailPlace(const QString& file) {
        const QStringList v =
            run("exiftool", {"-n", "-s3", "-ThumbnailOffset", "-ThumbnailLength", file}).split('\n');
        return {v.value(0).toLongLong(), v.value(1).toLongLong()};
    }

    QTemporaryDir dir;
    int m_references = 0;
    bool m_littleEndian = false;
};

TEST_F(Thumbnails, EmbeddedThumbnailOrReducedDecodeTurnedByOrientation) {
    struct Case {
        int orientation;
        bool thumbnail;
        bool littleEndian; // EXIF byte order: both kinds of camera
    };
    for (const Case c :
         {Case{1, true, true}, Case{6, true, false}, Case{8, true, true}, Case{5, true, false},
          Case{7, true, true}, Case{3, true, false}, Case{6, false, true}, Case{8, false, false}}) {
        SCOPED_TRACE(QStringLiteral("orientation %1, %2, %3")
                         .arg(c.orientation)
                         .arg(c.thumbnail ? "thumbnail" : "none")
                         .arg(c.littleEndian ? "II" : "MM")
                         .toStdString());
        m_littleEndian = c.littleEndian;
        const QString name = QStringLiteral("o%1%2.jpg").arg(c.orientation).arg(c.thumbnail);
        // Without a thumbnail the picture is large enough to be decoded at 1/4.
        const QString file =
            c.thumbnail ? photo(name, c.orientation) : photo(name, c.orientation, 0, 0, 2400, 1600);
        const StripThumbnail made = makeStripThumbnail(file, 256);
        ASSERT_FALSE(made.image.isNull());
        if (c.thumbnail) {
            EXPECT_EQ(made.source, ThumbnailSource::Embedded);
            // The thumbnail's picture without its bands, turned: the shape of the main picture.
            EXPECT_TRUE(looksLike(made.image, reference(path(name + ".content.png"), c.orientation)));
            EXPECT_EQ(std::max(made.image.width(), made.image.height()), 160);
        } else {
            EXPECT_EQ(made.source, ThumbnailSource::Decoded);
            EXPECT_TRUE(looksLike(made.image, reference(file, c.orientation)));
            EXPECT_EQ(std::max(made.image.width(), made.image.height()), 256);
        }
    }
}

TEST_F(Thumbnails, DamagedOrStaleThumbnailFallsBackToThePicture) {
    enum Damage { NoStartMarker, EndsHalfWay, TurnedOtherWay };
    for (const Damage damage : {NoStartMarker, EndsHalfWay, TurnedOtherWay}) {
        SCOPED_TRACE(int(damage));
        const QString name = QStringLiteral("damaged%1.jpg").arg(int(damage));
        // A thumbnail upright while the picture lies: left behind by a tool that turned the pixels.
        const QString file = damage == TurnedOtherWay ? photo(name, 1, 107, 160) : photo(name, 1);
        if (damage != TurnedOtherWay) {
            const auto [offset, length] = thumbnailPlace(file);
            ASSERT_GT(offset, 0);
            ASSERT_GT(length, 100);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            ASSERT_EQ(bytes.mid(offset, 2), QByteArray("\xFF\xD8"));
            if (damage == NoStartMarker) {
                bytes[offset] = 0;
                bytes[offset + 1] = 0;
            } else {
                // The entropy-coded data stops half-way at an end marker; the rest is zeros.
                const qint64 half = offset + length / 2;
                bytes[half] = char(0xFF);
                bytes[half + 1] = char(0xD9);
                for (qint64 i = half + 2; i < offset + length; ++i)
                    bytes[i] = 0;
            }
            ASSERT_TRUE(f.seek(0));
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        const StripThumbnail made = makeStripThumbnail(file, 256);
        EXPECT_EQ(made.source, ThumbnailSource::Decoded);
        EXPECT_TRUE(looksLike(made.image, reference(file, 1)));
    }
}

TEST_F(Thumbnails, RawFileGivesItsPreviewOrIsDevelopedAtHalfSize) {
    for (const int orientation : {1, 6}) {
        for (const bool preview : {true, false}) {
            SCOPED_TRACE(
                QStringLiteral("orientation %1, preview %2").arg(orientation).arg(preview).toStdString());
            const QString file = path(QStringLiteral("raw%1%2.dng").arg(orientation).arg(preview));
            ASSERT_TRUE(test::writeMosaicDng(file, 640, 480));
            if (preview)
                ASSERT_TRUE(appendJpegPreview(file, 320, 240));
            ASSERT_FALSE(run("exiftool", {"-q", "-overwrite_original",
                                          QStringLiteral("-Orientation#=%1").arg(orientation), file})
                             .startsWith("FAILED"));
            const StripThumbnail made = makeStripThumbnail(file, 100);
            ASSERT_FALSE(made.image.isNull());
            if (preview) {
                EXPECT_EQ(made.source, ThumbnailSource::Embedded);
                // LibRaw's own tool extracts the preview; ImageMagick turns it.
                ASSERT_FALSE(run("simple_dcraw", {"-e", file}).startsWith("FAILED"));
                EXPECT_TRUE(looksLike(made.image, reference(file + ".thumb.jpg", orientation)));
                EXPECT_EQ(std::max(made.image.width(), made.image.height()), 100);
            } else {
                EXPECT_EQ(made.source, ThumbnailSource::Decoded);
                EXPECT_EQ(made.image.width() > made.image.height(), orientation == 1);
            }
        }
    }
}

TEST_F(Thumbnails, HeadParserStaysInsideAnyPrefixOrDamage) {
    const QString file = photo("parse.jpg", 6);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.read(64 * 1024);
    auto span = [](const QByteArray& b) {
        return ByteSpan(reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size()));
    };
    const JpegHeadLayout layout = scanJpegHead(span(bytes));
    ASSERT_GT(layout.exifOffset, 0);
    EXPECT_EQ(layout.frameSize, QSize(600, 400));
    const QByteArray tiff = bytes.mid(layout.exifOffset, layout.exifLength);
    const ExifThumbnailFacts facts = parseExifThumbnail(span(tiff));
    EXPECT_EQ(facts.orientation, 6);
    EXPECT_EQ(layout.exifOffset + facts.thumbnailOffset, thumbnailPlace(file).first);
    // Every prefix of the block and every byte set to 0xFF in turn: nothing is read outside it and
    // a thumbnail, when still found, lies within it.
    for (qsizetype n = 0; n <= tiff.size(); n += 7) {
        const ExifThumbnailFacts cut = parseExifThumbnail(span(tiff.left(n)));
        if (cut.thumbnailOffset >= 0)
            EXPECT_LE(cut.thumbnailOffset + cut.thumbnailLength, n);
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(tiff.size(), 400); ++i) {
        QByteArray changed = tiff;
        changed[i] = char(0xFF);
        const ExifThumbnailFacts f2 = parseExifThumbnail(span(changed));
        if (f2.thumbnailOffset >= 0)
            EXPECT_LE(f2.thumbnailOffset + f2.thumbnailLength, changed.size());
        scanJpegHead(span(bytes.left(i)));
    }
}

TEST_F(Thumbnails, ChangedFileGetsNewThumbnailAndCacheStaysBounded) {
    ThumbnailCache cache(3, nullptr, 1);
    const QString file = photo("change.jpg", 1);
    EXPECT_TRUE(cache.thumbnail(file).isNull()); // queued
    cache.waitForIdle();
    const QImage before = cache.thumbnail(file);
    EXPECT_TRUE(looksLike(before, reference(path("change.jpg.content.png"), 1)));
    EXPECT_EQ(cache.madeCount(), 1);
    EXPECT_FALSE(cache.thumbnail(file).isNull()); // served from the cache
    EXPECT_EQ(cache.madeCount(), 1);

    // The same file rewritten without a thumbnail, then with the old time but a new size, then
    // with the old size but a new time: each is a new thumbnail, and the older one is dropped.
    const QString other = photo("other.jpg", 6, 0, 0);
    const QDateTime time = QFileInfo(file).lastModified();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::copy(other, file));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(cache.thumbnail(file).isNull());
    cache.waitForIdle();
    EXPECT_TRUE(looksLike(cache.thumbnail(file), reference(other, 6)));
    EXPECT_EQ(cache.cachedCount(), 1);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time.addSecs(10), QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(cache.thumbnail(file).isNull());
    cache.waitForIdle();
    EXPECT_FALSE(cache.thumbnail(file).isNull());
    EXPECT_EQ(cache.madeCount(), 3);
    EXPECT_EQ(cache.cachedCount(), 1);

    // Five more files through a cache of three: the least recently used go.
    QList<ThumbnailKey> keys;
    for (int i = 0; i < 5; ++i) {
        const QString copy = path(QStringLiteral("copy%1.jpg").arg(i));
        ASSERT_TRUE(QFile::copy(path("other.jpg"), copy));
        keys.append(ThumbnailKey::ofFile(copy));
    }
    cache.request(keys);
    cache.waitForIdle();
    EXPECT_EQ(cache.cachedCount(), 3);
    EXPECT_TRUE(cache.thumbnail(keys[0]).isNull()); // evicted, asked again
    cache.cancelPending();
    EXPECT_FALSE(cache.thumbnail(keys[4]).isNull());
    // A byte budget smaller than one thumbnail keeps just the newest.
    cache.setByteBudget(1);
    EXPECT_EQ(cache.cachedCount(), 1);
    EXPECT_LE(cache.cachedBytes(), 256 * 256 * 4 + 4096);
}

TEST_F(Thumbnails, StripMakesVisibleFirstAndClosingCancelsTheRest) {
    // 400 names for two photos without thumbnails (each decoded, so the queue is seen working).
    for (int i = 0; i < 2; ++i)
        photo(QStringLiteral("src%1.jpg").arg(i), 1, 0, 0, 1600, 1200);
    QTemporaryDir folder;
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(QFile::link(path(QStringLiteral("src%1.jpg").arg(i % 2)),
                                folder.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar('0')))));
    TFormCullAndOpenDialog form;
    form.setStartFolder(folder.path());
    form.show();
    QApplication::processEvents();
    ThumbnailStrip* strip = form.strip();
    ASSERT_EQ(strip->count(), 400);
    ThumbnailCache& cache = strip->cache();

    // Jump to the middle: what shows there comes next (after at most one per worker in flight).
    // Thumbnails made before the jump may still be announced after it; they are left out.
    QStringList order;
    QSet<QString> madeBefore;
    QObject::connect(&cache, &ThumbnailCache::thumbnailReady, &form, [&](const QString& p) {
        if (!madeBefore.contains(p))
            order.append(p);
    });
    strip->setSelectedIndex(250);
    for (const CullItem& item : strip->items())
        if (!cache.cached({item.path, item.size, item.modified.toMSecsSinceEpoch()}).isNull())
            madeBefore.insert(item.path);
    QApplication::processEvents();
    const auto [first, last] = strip->visibleRange();
    ASSERT_LE(first, 250);
    ASSERT_GE(last, 250);
    ASSERT_GE(last - first, 3);
    while (order.size() < (last - first + 1) + 2 && cache.pendingCount() > 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Each worker may finish the item it holds and may already have taken its next one when the
    // jump comes. Workers finish in any order, so the view's neighbours, made right after it, may
    // be announced among its own thumbnails; nothing far from the view may.
    const int inFlight = QThread::idealThreadCount();
    const int span = last - first + 1;
    for (int i = 2 * inFlight; i < std::min<int>(order.size(), span); ++i) {
        const int row = int(std::find_if(strip->items().begin(), strip->items().end(),
                                         [&](const CullItem& it) { return it.path == order[i]; }) -
                            strip->items().begin());
        EXPECT_GE(row, first - span) << i;
        EXPECT_LE(row, last + span) << i;
    }

    // Closing stops the queue; at most the thumbnails being made are finished.
    form.reject();
    EXPECT_EQ(cache.pendingCount(), 0);
    const int madeAtClose = cache.madeCount();
    cache.waitForIdle();
    EXPECT_LE(cache.madeCount(), madeAtClose + inFlight);
    EXPECT_LT(cache.madeCount(), 400);
    // Shown again, the folder is read anew and the work goes on.
    form.show();
    QApplication::processEvents();
    EXPECT_GT(cache.pendingCount(), 0);
    form.reject();
}

} // namespace
