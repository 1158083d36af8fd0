// The overlay pictures of the effect catalogue drawn at build time: "n.dt" in the program's
// "data" folder for effect n + 30. Each must open through our codecs as a landscape picture and
// suit the way its effect uses it: opaque for merging, its own alpha for the alpha textures, a
// transparent centre and a covering border for frames, a keyed-out background for decorations.
#include "engine/io/codec_registry.h"
#include "platform/known_folders.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace kestrova;

namespace {

QString pictureFile(int effect) {
    return QDir(programFolder()).filePath(QStringLiteral("data/%1.dt").arg(effect - 30));
}

// The picture as ARGB32 through engine/io, or a null image after a test failure.
QImage load(int effect) {
    const auto decoded = loadImage(pictureFile(effect));
    EXPECT_TRUE(decoded.ok()) << decoded.error().toStdString();
    if (!decoded.ok())
        return {};
    EXPECT_TRUE(decoded->damage.isEmpty()) << decoded->damage.toStdString();
    return decoded->bitmap.toQImage().convertToFormat(QImage::Format_ARGB32);
}

const std::set<int> kMerge = {31, 32, 36, 37, 38, 39, 40, 42, 43, 47, 48, 49, 54, 67, 68, 69, 70, 71, 73};
const std::set<int> kAlphaTextures = {34, 35, 41, 44, 45, 46, 50, 51, 52, 53, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66};
// Frames whose red channel becomes the alpha; of those, the ones inverted first.
const std::set<int> kRedAlphaFrames = {74, 75, 76, 77, 78, 79, 80, 81, 104, 105, 106, 107};
const std::set<int> kInvertedFrames = {74, 79, 80, 81, 105};

struct KeyRange {
    int lo[3];
    int hi[3];
    bool contains(QRgb c) const {
        return qRed(c) >= lo[0] && qRed(c) <= hi[0] && qGreen(c) >= lo[1] && qGreen(c) <= hi[1] && qBlue(c) >= lo[2] &&
               qBlue(c) <= hi[2];
    }
};

// The colour range each transparent-overlay effect makes transparent.
KeyRange keyRange(int effect) {
    switch (effect) {
    case 109: return {{0, 0, 0}, {163, 189, 187}};
    case 72: case 114: case 126: return {{238, 238, 238}, {255, 255, 255}};
    case 123: case 129: return {{204, 204, 204}, {255, 255, 255}};
    case 116: case 117: case 118: case 119: case 120: case 121: case 125: case 127: case 128:
        return {{0, 0, 0}, {34, 34, 34}};
    case 122: return {{0, 0, 0}, {17, 17, 17}};
    case 124: return {{186, 186, 186}, {196, 196, 196}};
    default: return {{192, 192, 192}, {255, 255, 255}};
    }
}

// Opacity the frame effect gives a pixel of the stored picture.
int frameAlpha(int effect, QRgb c) {
    if (kRedAlphaFrames.count(effect))
        return kInvertedFrames.count(effect) ? 255 - qRed(c) : qRed(c);
    return qAlpha(c);
}

} // namespace

TEST(OverlayPictures, EveryPictureOpensAsALandscapePictureOfItsKind) {
    for (int effect = 31; effect <= 129; ++effect) {
        SCOPED_TRACE(effect);
        ASSERT_TRUE(QFile::exists(pictureFile(effect)));
        const QImage image = load(effect);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(1200, 800));
        int minAlpha = 255, maxAlpha = 0;
        for (int y = 0; y < image.height(); y += 3) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); x += 3) {
                minAlpha = std::min(minAlpha, qAlpha(row[x]));
                maxAlpha = std::max(maxAlpha, qAlpha(row[x]));
            }
        }
        if (kAlphaTextures.count(effect) || (effect >= 82 && effect <= 103)) {
            EXPECT_LT(minAlpha, 250) << "its own alpha shows some of the photo";
            EXPECT_GT(maxAlpha, 60) << "and covers some of it";
        } else {
            EXPECT_EQ(minAlpha, 255) << "opaque: merged, keyed by colour or by its red channel";
        }
    }
}

TEST(OverlayPictures, FramesAreClearInTheMiddleAndCoverTheBorder) {
    for (int effect = 74; effect <= 107; ++effect) {
        SCOPED_TRACE(effect);
        const QImage image = load(effect);
        ASSERT_FALSE(image.isNull());
        int centreMax = 0;
        for (int y = 280; y < 520; ++y)
            for (int x = 420; x < 780; ++x)
                centreMax = std::max(centreMax, frameAlpha(effect, image.pixel(x, y)));
        EXPECT_LE(centreMax, 8);
        // The outer 40 pixels all round.
        int covered = 0, band = 0, bandMax = 0;
        for (int y = 0; y < 800; y += 2)
            for (int x = 0; x < 1200; x += 2) {
                if (std::min({x, 1199 - x, y, 799 - y}) >= 40)
                    continue;
                const int a = frameAlpha(effect, image.pixel(x, y));
                ++band;
                covered += a >= 128;
                bandMax = std::max(bandMax, a);
            }
        EXPECT_GE(bandMax, 250);
        EXPECT_GT(double(covered) / band, 0.25);
    }
}

TEST(OverlayPictures, FilmStripIsOpaqueAfterInversionAndItsHolesAreClear) {
    const QImage film = load(80);
    ASSERT_FALSE(film.isNull());
    EXPECT_GE(frameAlpha(80, film.pixel(600, 100)), 250);  // the strip between holes and picture
    EXPECT_GE(frameAlpha(80, film.pixel(600, 5)), 250);    // the strip's outer edge
    EXPECT_LE(frameAlpha(80, film.pixel(29, 54)), 8);      // the first sprocket hole
    EXPECT_LE(frameAlpha(80, film.pixel(29, 745)), 8);
}

TEST(OverlayPictures, DecorationsSitOnTheirKeyedBackgroundWhereTheEffectPlacesThem) {
    const std::set<int> bottom = {121, 122, 125, 126};         // aligned to the bottom on portrait photos
    const std::set<int> top = {119, 129};                      // aligned to the top on portrait photos
    const std::set<int> topLeft = {110, 112, 118, 124, 127};   // scaled to the height on landscape photos
    std::vector<int> effects = {33, 72};
    for (int e = 108; e <= 129; ++e)
        effects.push_back(e);
    for (int effect : effects) {
        SCOPED_TRACE(effect);
        const QImage image = load(effect);
        ASSERT_FALSE(image.isNull());
        const KeyRange key = keyRange(effect);
        double inside = 0, motif = 0, motifLow = 0, motifHigh = 0, motifFarRight = 0;
        for (int y = 0; y < 800; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < 1200; ++x) {
                if (key.contains(row[x])) {
                    ++inside;
                    continue;
                }
                ++motif;
                motifLow += y >= 400;
                motifHigh += y < 400;
                motifFarRight += x >= 1050; // cut off when a 4:3 photo takes a 3:2 picture by its height
            }
        }
        const double n = 1200.0 * 800;
        EXPECT_GT(inside / n, 0.4) << "the background is keyed out";
        EXPECT_GT(motif / n, 0.01) << "something is left to draw";
        if (bottom.count(effect))
            EXPECT_GT(motifLow / motif, 0.8);
        if (top.count(effect))
            EXPECT_GT(motifHigh / motif, 0.8);
        if (topLeft.count(effect))
            EXPECT_LT(motifFarRight / motif, 0.03);
    }
}

TEST(OverlayPictures, DrawingAgainGivesTheSameFiles) {
    // A mix of kinds, drawn alone in a fresh run: every byte must match the build's files.
    const QString tool = QStringLiteral(KESTROVA_BINARY_DIR "/tools/kestrova-make-overlays");
    ASSERT_TRUE(QFile::exists(tool));
    QTemporaryDir out;
    const QStringList pictures = {"1", "5", "31", "50", "55", "82", "96"};
    QProcess run;
    run.start(tool, QStringList{out.path()} + pictures);
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    for (const QString& n : pictures) {
        SCOPED_TRACE(n.toStdString());
        QFile again(QDir(out.path()).filePath(n + ".dt")), built(pictureFile(n.toInt() + 30));
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        ASSERT_TRUE(built.open(QIODevice::ReadOnly));
        EXPECT_TRUE(again.readAll() == built.readAll());
    }
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), pictures.size()); // only what was asked
}
