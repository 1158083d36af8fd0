// The variant view shows the document's pixels where the canvas lies, the outer background
// around it and a chessboard behind transparency; zooming, panning and edits show the earlier
// picture at once and the sharp one when the worker has rendered it.
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

using namespace kestrova;

namespace {
QColor at(const QImage& img, QPointF p) {
    return QColor::fromRgba(img.pixel(p.toPoint()));
}
} // namespace

TEST(VariantView, ShowsCanvasBackgroundAndChessboard) {
    auto doc = Document::createBlank(200, 100, PixelFormat::Rgb24, BlankBody::CustomColour, QColor(200, 30, 40));
    ASSERT_TRUE(doc);
    VariantView view(std::move(doc));
    view.resize(500, 400);
    view.show();
    QApplication::processEvents();
    view.fit();
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    const QImage shot = view.grabViewport();
    const QPointF centre = view.geometry().canvasToView(QPointF(100, 50));
    EXPECT_EQ(at(shot, centre), QColor(200, 30, 40));
    EXPECT_EQ(at(shot, QPointF(2, 2)), view.outerBackground());

    auto clear = Document::createBlank(64, 64, PixelFormat::Rgb24, BlankBody::Transparent);
    VariantView transparent(std::move(clear));
    transparent.resize(300, 300);
    transparent.show();
    QApplication::processEvents();
    const QImage t = transparent.grabViewport();
    const QPointF c0 = transparent.geometry().canvasToView(QPointF(2, 2));
    const QPointF c1 = transparent.geometry().canvasToView(QPointF(10, 2));
    // Two neighbouring chessboard squares differ; both are light greys.
    EXPECT_NE(at(t, c0), at(t, c1));
    EXPECT_GE(at(t, c0).lightness(), 190);
}

TEST(VariantView, WheelZoomsAroundTheMouseAndFitShowsEverything) {
    auto doc = Document::createBlank(4000, 3000, PixelFormat::Rgb24, BlankBody::White);
    VariantView view(std::move(doc));
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
    view.fit();
    EXPECT_LT(view.zoom(), 0.2);
    const QRectF all = view.geometry().visibleCanvasRect();
    EXPECT_EQ(all, QRectF(0, 0, 4000, 3000));

    // Zoomed in far enough that the canvas overflows the view, the point under the mouse stays.
    view.setZoom(0.5);
    const QPointF mouse(200, 150);
    const QPointF under = view.viewToCanvas(mouse);
    QWheelEvent wheel(mouse, view.viewport()->mapToGlobal(mouse.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    for (int i = 0; i < 6; ++i)
        QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_GT(view.zoom(), 1.5);
    const QPointF still = view.viewToCanvas(mouse);
    EXPECT_NEAR(still.x(), under.x(), 4);
    EXPECT_NEAR(still.y(), under.y(), 4);
}

TEST(VariantView, AFittedPictureStaysFittedThroughResizesUntilTheUserZooms) {
    VariantView view(Document::createBlank(4000, 3000, PixelFormat::Rgb24, BlankBody::White));
    view.resize(600, 500);
    view.show();
    QApplication::processEvents();
    view.fit();
    const double small = view.zoom();
    view.resize(1200, 900);
    QApplication::processEvents();
    EXPECT_GT(view.zoom(), small * 1.5);
    EXPECT_EQ(view.geometry().visibleCanvasRect(), QRectF(0, 0, 4000, 3000));

    view.setZoom(0.5);
    view.resize(700, 500);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view.zoom(), 0.5);
}

namespace {

// A photo-like picture (smooth gradients and a soft wave) and a half-transparent layer over it.
std::unique_ptr<Document> twoLayerPhoto(int w, int h, QColor body = QColor()) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x) {
            p[3 * x] = body.isValid() ? std::uint8_t(body.red()) : std::uint8_t(x * 255 / w);
            p[3 * x + 1] = body.isValid() ? std::uint8_t(body.green()) : std::uint8_t(y * 255 / h);
            p[3 * x + 2] = body.isValid() ? std::uint8_t(body.blue()) : std::uint8_t(128 + 90 * std::sin((x + y) / 50.0));
        }
    }
    auto doc = Document::fromBitmap(std::move(b));
    Bitmap top(w / 2, h / 2, PixelFormat::Rgb24);
    top.fill(QColor(250, 240, 20));
    top.ensureAlpha(128);
    doc->layers().append(std::make_unique<RasterLayer>(std::move(top), w / 4.0, h / 4.0));
    return doc;
}

// Repaints until the view shows only sharp, current pictures.
bool waitUntilSharp(VariantView& view) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        view.viewport()->repaint();
        if (view.pictureIsSharp())
            return true;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return false;
}

// Mean absolute channel difference.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c)
            sum += std::abs(qRed(p[c]) - qRed(q[c])) + std::abs(qGreen(p[c]) - qGreen(q[c])) +
                   std::abs(qBlue(p[c]) - qBlue(q[c]));
    }
    return sum / (3.0 * x.width() * x.height());
}

// Share of pixels whose colour differs by more than `tolerance` in some channel: a picture part
// drawn a pixel off shows as a seam of such pixels along the edit's edges.
double shareDiffering(const QImage& a, const QImage& b, int tolerance = 40) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 1;
    int differing = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c)
            differing += std::abs(qRed(p[c]) - qRed(q[c])) > tolerance ||
                         std::abs(qGreen(p[c]) - qGreen(q[c])) > tolerance ||
                         std::abs(qBlue(p[c]) - qBlue(q[c])) > tolerance;
    }
    return double(differing) / (double(x.width()) * x.height());
}

QImage shown(VariantView& view) {
    return view.viewport()->grab().toImage();
}

} // namespace

TEST(VariantView, ZoomShowsTheEarlierPictureAtOnceThenTheSharpOne) {
    VariantView view(twoLayerPhoto(3000, 2000));
    view.resize(660, 500);
    view.show();
    QApplication::processEvents();
    view.fit();
    ASSERT_TRUE(waitUntilSharp(view));
    EXPECT_LT(meanDifference(shown(view), view.grabViewport()), 1.5);

    // A new zoom: the first paint already shows the picture (the earlier one scaled), not the
    // bare chessboard, and the sharp one follows.
    view.setZoom(0.5);
    view.viewport()->repaint();
    EXPECT_FALSE(view.pictureIsSharp());
    const QImage first = shown(view);
    ASSERT_TRUE(waitUntilSharp(view));
    const QImage sharp = view.grabViewport();
    EXPECT_LT(meanDifference(first, sharp), 12);
    EXPECT_LT(meanDifference(shown(view), sharp), 1.5);

    // Requests overtaken by newer ones are dropped: after quick steps the last zoom is shown.
    view.setZoom(0.8);
    view.viewport()->repaint();
    view.zoomAround(1.3, QPointF(100, 80));
    view.viewport()->repaint();
    view.setZoom(2.2);
    ASSERT_TRUE(waitUntilSharp(view));
    EXPECT_LT(meanDifference(shown(view), view.grabViewport()), 1.5);

    // Panning shows the new place sharp once it is rendered.
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + 300);
    ASSERT_TRUE(waitUntilSharp(view));
    EXPECT_LT(meanDifference(shown(view), view.grabViewport()), 1.5);
}

TEST(VariantView, ThinStripsAndTinyCanvasesSettle) {
    // A canvas that renders to no pixels at the smallest zoom, and slivers uncovered by
    // fractional scrolls: the view still reaches a settled picture instead of asking forever.
    auto doc = Document::createBlank(30, 20, PixelFormat::Rgb24, BlankBody::White);
    VariantView tiny(std::move(doc));
    tiny.resize(200, 200);
    tiny.show();
    QApplication::processEvents();
    tiny.setZoom(ViewGeometry::kMinZoom);
    EXPECT_TRUE(waitUntilSharp(tiny));

    VariantView view(twoLayerPhoto(2000, 1500));
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    view.setZoom(0.37);
    ASSERT_TRUE(waitUntilSharp(view));
    for (int step : {1, 2, 1, 3}) {
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + step);
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + step);
        ASSERT_TRUE(waitUntilSharp(view));
    }
    EXPECT_LT(meanDifference(shown(view), view.grabViewport()), 1.5);

    // Once the view and the margin around it are rendered, the worker rests, even while the
    // view keeps repainting.
    QElapsedTimer t;
    t.start();
    while (view.renderer().isRendering() && t.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        view.viewport()->repaint();
        EXPECT_FALSE(view.renderer().isRendering()) << i;
    }

    // Hidden (another variant or page shown) and shown again: the picture is there at once.
    view.hide();
    view.show();
    QApplication::processEvents();
    view.viewport()->repaint();
    EXPECT_TRUE(view.pictureIsSharp());
}

TEST(VariantView, EditedDocumentStaysVisibleUntilTheFreshPictureArrives) {
    VariantView view(twoLayerPhoto(2000, 1500));
    view.resize(500, 400);
    view.show();
    QApplication::processEvents();
    view.fit();
    ASSERT_TRUE(waitUntilSharp(view));
    const QImage before = shown(view);

    // Repaint the background in one colour: the old picture stands in, then the new one shows.
    auto* background = view.document().background();
    ASSERT_TRUE(background);
    background->bitmap().fill(QColor(20, 160, 60));
    view.documentChanged();
    view.viewport()->repaint();
    EXPECT_FALSE(view.pictureIsSharp());
    EXPECT_LT(meanDifference(shown(view), before), 1.0);
    ASSERT_TRUE(waitUntilSharp(view));
    const QImage after = shown(view);
    EXPECT_LT(meanDifference(after, view.grabViewport()), 1.5);
    const QPointF corner = view.geometry().canvasToView(QPointF(100, 100));
    EXPECT_EQ(at(after, corner), QColor(20, 160, 60));

    // A removed layer disappears the same way.
    view.document().layers().take(1);
    view.documentChanged();
    ASSERT_TRUE(waitUntilSharp(view));
    EXPECT_EQ(at(shown(view), view.geometry().canvasToView(QPointF(1000, 750))), QColor(20, 160, 60));
}

TEST(VariantView, AReportedRectangleIsRepaintedAtOnceAsAWholeRenderWouldShowIt) {
    VariantView view(twoLayerPhoto(2000, 1500));
    view.resize(500, 400);
    view.show();
    QApplication::processEvents();
    int round = 0;
    // At fit (drawn from pyramid levels) and at 100 %; with the view at rest, and while the
    // worker is still rendering from the document as it was before the edit.
    for (const double zoom : {0.0, 1.0}) {
        for (const bool busy : {false, true}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << (busy ? ", worker busy" : ""));
            if (zoom > 0) {
                view.setZoom(zoom);
                view.scrollTo(QPointF(300, 200));
            } else {
                view.fit();
            }
            ASSERT_TRUE(waitUntilSharp(view));
            if (busy) {
                view.renderer().dropPictures();
                view.documentChanged();
                view.viewport()->repaint();
                ASSERT_TRUE(view.renderer().isRendering());
            }
            // Edit the red channel of a small rectangle of the background in place, as a brush does.
            auto* background = view.document().background();
            const QRect edit(zoom > 0 ? 411 : 901, zoom > 0 ? 305 : 655, 57, 43);
            ++round;
            for (int y = edit.top(); y <= edit.bottom(); ++y)
                for (int x = edit.left(); x <= edit.right(); ++x)
                    background->bitmap().row(y)[3 * x] = std::uint8_t(250 - round);
            view.documentChanged(edit);
            view.viewport()->repaint();
            if (busy)
                ASSERT_TRUE(waitUntilSharp(view));
            else
                EXPECT_TRUE(view.pictureIsSharp()); // nothing waits for the worker
            const QImage now = shown(view);
            const QImage whole = view.grabViewport();
            // Where the edit shows, and a little around it, as a whole render shows it.
            const QRect area = QRectF(view.geometry().canvasToView(QPointF(edit.topLeft())),
                                      view.geometry().canvasToView(QPointF(edit.bottomRight() + QPoint(1, 1))))
                                   .toAlignedRect()
                                   .adjusted(-4, -4, 4, 4);
            EXPECT_LT(meanDifference(now.copy(area), whole.copy(area)), 1.5);
            EXPECT_EQ(shareDiffering(now.copy(area), whole.copy(area)), 0.0);
            EXPECT_LT(meanDifference(now, whole), 1.0);
            const QPointF centre = view.geometry().canvasToView(QRectF(edit).center());
            EXPECT_GE(at(now, centre).red(), 200);
        }
    }
}
