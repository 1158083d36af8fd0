#include "engine/paint/retouch.h"

#include "engine/document/selection.h"

#include <gtest/gtest.h>

#include <opencv2/photo.hpp>

using namespace kestrova;

namespace {

// A coloured gradient (each channel along its own direction) with an opaque magenta blot.
Bitmap gradientWithDefect(PixelFormat format, const QRect& defect) {
    Bitmap b(160, 120, PixelFormat::Rgb48);
    for (int y = 0; y < 120; ++y) {
        auto* p = reinterpret_cast<std::uint16_t*>(b.row(y));
        for (int x = 0; x < 160; ++x, p += 3) {
            const bool blot = defect.contains(x, y);
            p[0] = blot ? 65535 : std::uint16_t(x * 380 + 311);
            p[1] = blot ? 0 : std::uint16_t(y * 450 + 1207);
            p[2] = blot ? 65535 : std::uint16_t(60000 - (x + y) * 190);
        }
    }
    if (format == PixelFormat::Rgb48)
        return b;
    Bitmap out(160, 120, format);
    for (int y = 0; y < 120; ++y) {
        const auto* s = reinterpret_cast<const std::uint16_t*>(b.constRow(y));
        std::uint8_t* o = out.row(y);
        for (int x = 0; x < 160; ++x, s += 3)
            if (format == PixelFormat::Gray8)
                o[x] = std::uint8_t(((s[0] >> 8) * 11 + (s[1] >> 8) * 16 + (s[2] >> 8) * 5 + 16) / 32);
            else
                for (int k = 0; k < 3; ++k)
                    o[x * 3 + k] = std::uint8_t(s[k] >> 8);
    }
    return out;
}

} // namespace

// One rectangular heal dab over a blot gives what cv::inpaint gives on the whole layer with the
// same mask, for both methods and in the layer's own format (16-bit channel by channel); nothing
// changes before the pointer is released, and nothing outside the dab ever.
TEST(Heal, MatchesOpenCvInpaintAndKeepsTheRest) {
    const struct {
        PixelFormat format;
        int method;
    } cases[] = {
        {PixelFormat::Rgb24, 0}, {PixelFormat::Rgb24, 1}, {PixelFormat::Gray8, 0}, {PixelFormat::Rgb48, 1}};
    const QRect blot(72, 53, 17, 12);
    const QRect dab(68, 50, 24, 18); // a 24 × 18 rectangle centred on (80, 59), whole pixels
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format) * 10 + c.method);
        const Bitmap original = gradientWithDefect(c.format, blot);
        Bitmap layer = original;
        RetouchParams p;
        p.mode = RetouchMode::Inpaint;
        p.shape = BrushShape::Rectangle;
        p.width = 24;
        p.height = 18;
        p.inpaintMethod = c.method;
        p.inpaintRange = 6;
        RetouchStroke s(layer, p);
        s.addPoint({QPointF(80, 59)});
        EXPECT_TRUE(layer.sharesWith(original));
        EXPECT_TRUE(s.takeDirtyRect().isEmpty());
        EXPECT_EQ(s.markedRect(), dab);
        s.finish();
        EXPECT_EQ(s.takeDirtyRect(), dab);
        EXPECT_EQ(s.changedRect(), dab);

        cv::Mat mask = cv::Mat::zeros(120, 160, CV_8UC1);
        mask(cv::Rect(dab.x(), dab.y(), dab.width(), dab.height())).setTo(255);
        const int flag = c.method == 1 ? cv::INPAINT_TELEA : cv::INPAINT_NS;
        cv::Mat expected;
        if (c.format == PixelFormat::Rgb48) {
            std::vector<cv::Mat> planes;
            cv::split(original.asMat(), planes);
            for (cv::Mat& plane : planes) {
                cv::Mat r;
                cv::inpaint(plane, mask, r, 6, flag);
                plane = r;
            }
            cv::merge(planes, expected);
        } else {
            cv::inpaint(original.asMat(), mask, expected, 6, flag);
        }
        const double tolerance = c.format == PixelFormat::Rgb48 ? 2 * 257 : 2;
        cv::Mat diff;
        cv::absdiff(layer.asMat(), expected, diff);
        EXPECT_LE(cv::norm(diff, cv::NORM_INF), tolerance);
        cv::Mat outside;
        cv::absdiff(layer.asMat(), original.asMat(), outside);
        outside.setTo(0, mask);
        EXPECT_EQ(cv::norm(outside, cv::NORM_INF), 0);
        // The blot is gone: its centre is close to the gradient around it.
        const Bitmap cleanLayer = gradientWithDefect(c.format, QRect());
        const cv::Mat clean = cleanLayer.asMat();
        cv::absdiff(layer.asMat()(cv::Rect(78, 57, 4, 4)), clean(cv::Rect(78, 57, 4, 4)), diff);
        EXPECT_LE(cv::norm(diff, cv::NORM_INF), c.format == PixelFormat::Rgb48 ? 40 * 257 : 40);
    }
}

// A dragged heal repairs the union of its dabs only where the selection allows, with one inpaint
// on release; adding points after release changes nothing.
TEST(Heal, DragMarksTheUnionAndRespectsTheSelection) {
    const Bitmap original = gradientWithDefect(PixelFormat::Rgb24, QRect(20, 30, 90, 6));
    Bitmap layer = original;
    Selection sel(QSize(160, 120));
    sel.selectEllipse(QRectF(10, 10, 80, 60));
    RetouchParams p;
    p.mode = RetouchMode::Inpaint;
    p.shape = BrushShape::Rectangle;
    p.width = p.height = 12;
    RetouchStroke s(layer, p, &sel);
    s.addPoint({QPointF(22, 33)});
    s.addPoint({QPointF(105, 33)});
    EXPECT_EQ(s.markedRect(), QRect(QPoint(16, 27), QPoint(108, 38))); // dabs at x = 22, 25, ... 103
    s.finish();
    const Bitmap healed = layer;
    s.addPoint({QPointF(40, 90)});
    s.finish();
    EXPECT_TRUE(layer.sharesWith(healed));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const bool differs = std::memcmp(layer.constRow(y) + x * 3, original.constRow(y) + x * 3, 3) != 0;
            if (sel.valueAt(x, y) == 0 || !s.markedRect().contains(x, y)) {
                ASSERT_FALSE(differs) << x << "," << y;
            }
        }
    // Inside the selection the blot is repaired; outside it stays.
    EXPECT_NEAR(layer.constRow(32)[50 * 3 + 1], original.constRow(25)[50 * 3 + 1], 30);
    EXPECT_EQ(layer.constRow(32)[100 * 3 + 1], 0);
}
