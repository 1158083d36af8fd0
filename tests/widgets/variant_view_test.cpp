// The variant view shows the document's pixels where the canvas lies, the outer background
// around it and a chessboard behind transparency.
#include "engine/document/document.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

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
