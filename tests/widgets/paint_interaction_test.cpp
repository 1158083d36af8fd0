// The brush interaction repaints only around the tip: the outline where it was and where it is,
// and what each stroke event painted; the screen then shows what a whole repaint would show (no
// trail of old outlines, no stale paint), with the outline around the pointer. The window hears
// of a stroke once, when the release records it.
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "widgets/variant_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace kestrova;

namespace {

// Collects the regions the viewport paints.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

std::unique_ptr<Document> colourfulPhoto(int w, int h) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x) {
            p[3 * x] = std::uint8_t(40 + x * 180 / w);
            p[3 * x + 1] = std::uint8_t(200 - y * 150 / h);
            p[3 * x + 2] = std::uint8_t((x / 7 + y / 5) % 90 + 60);
        }
    }
    return Document::fromBitmap(std::move(b));
}

void mouse(VariantView& view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QWidget* vp = view.viewport();
    QMouseEvent e(type, at, vp->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

// Lets the view paint what it asked for, until it shows sharp, current pictures and the worker rests.
bool settle(VariantView& view) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (view.pictureIsSharp() && !view.renderer().isRendering())
            return true;
        QThread::msleep(2);
        view.viewport()->repaint();
    }
    return false;
}

// What the screen shows of the viewport (the window's backing store as last painted).
QImage onScreen(VariantView& view) {
    QWidget* vp = view.viewport();
    const QPoint at = vp->mapTo(vp->window(), QPoint(0, 0));
    return vp->screen()
        ->grabWindow(vp->window()->winId(), at.x(), at.y(), vp->width(), vp->height())
        .toImage();
}

QImage repaintedWhole(VariantView& view) {
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(PaintInteraction, HoverAndStrokeRepaintOnlyAroundTheTipAndLeaveNoTrail) {
    VariantView view(colourfulPhoto(900, 700));
    view.resize(640, 480);
    view.show();
    QApplication::processEvents();
    view.setZoom(1.0);
    view.scrollTo(QPointF(100, 80));
    view.setMouseInteractGeneral(MouseInteractItem::BrushTool);
    BrushParams& brush = view.paintTools().brush;
    brush.shape = BrushShape::Rectangle; // turned, so its outline's box is not the tip's box
    brush.width = 90;
    brush.height = 30;
    brush.angle = 30;
    brush.feather = 0;
    brush.opacity = 100;
    brush.colour = QColor(20, 60, 230);
    ASSERT_TRUE(settle(view));

    PaintRecorder recorder;
    view.viewport()->installEventFilter(&recorder);
    const QRect viewRect = view.viewport()->rect();
    // Hovering from A to B, then a stroke from B to C.
    const QPointF a(150, 120), b(260, 300), c(420, 260), d(250, 290);
    mouse(view, QEvent::MouseMove, a, Qt::NoButton);
    ASSERT_TRUE(settle(view));
    struct Step {
        const char* what;
        std::function<void()> act;
        QPointF to;
        bool paints;      // the release changes nothing on screen
        int imageChanges; // the window hears of the stroke once, when it is recorded
    } steps[] = {
        {"hover", [&] { mouse(view, QEvent::MouseMove, b, Qt::NoButton); }, b, true, 0},
        // The tip changes while the pointer is over the view (its old outline is larger).
        {"smaller tip",
         [&] {
             brush.width = 50;
             brush.height = 16;
             mouse(view, QEvent::MouseMove, d, Qt::NoButton);
         },
         d, true, 0},
        {"press", [&] { mouse(view, QEvent::MouseButtonPress, d, Qt::LeftButton); }, d, true, 0},
        {"drag", [&] { mouse(view, QEvent::MouseMove, c, Qt::LeftButton); }, c, true, 0},
        {"release", [&] { mouse(view, QEvent::MouseButtonRelease, c, Qt::NoButton); }, c, false, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        recorder.painted = QRegion();
        QSignalSpy imageChanged(&view, &VariantView::imageChanged);
        step.act();
        ASSERT_TRUE(settle(view));
        EXPECT_EQ(imageChanged.count(), step.imageChanges);
        // The turned tip reaches at most 48 px from the pointer (half the diagonal of 90 × 30),
        // plus the outline's pen: far from where it was and is, the view was left alone.
        const QRect bounds = recorder.painted.boundingRect();
        if (step.paints) {
            EXPECT_TRUE(recorder.painted.contains(step.to.toPoint()));
        }
        for (const QPoint far : {QPoint(5, 5), QPoint(630, 5), QPoint(5, 470), QPoint(630, 470)})
            EXPECT_FALSE(recorder.painted.contains(far)) << far.x() << "," << far.y();
        EXPECT_LT(double(bounds.width()) * bounds.height(), 0.5 * viewRect.width() * viewRect.height());
        // The screen as a whole repaint shows it: the old outline gone, the new one and the paint shown.
        const QImage screen = onScreen(view).convertToFormat(QImage::Format_RGB32);
        const QImage whole = repaintedWhole(view);
        ASSERT_EQ(screen.size(), whole.size());
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                differing += screen.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differing, 0);
        // The outline (white under black) crosses the ends of the tip's long axis, turned 30°
        // counter-clockwise around the pointer, and not the pointer itself.
        const auto near = [&](QPointF p, auto test) {
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (test(QColor(screen.pixel(p.toPoint() + QPoint(dx, dy)))))
                        return true;
            return false;
        };
        const auto dark = [](QColor c) { return c.red() < 70 && c.green() < 70 && c.blue() < 70; };
        const auto light = [](QColor c) { return c.red() > 180 && c.green() > 180 && c.blue() > 180; };
        const double r = brush.width / 2;
        const QPointF end(r * std::cos(M_PI / 6), -r * std::sin(M_PI / 6));
        for (const QPointF& p : {step.to + end, step.to - end}) {
            EXPECT_TRUE(near(p, dark)) << p.x() << "," << p.y();
            EXPECT_TRUE(near(p, light)) << p.x() << "," << p.y();
        }
        EXPECT_FALSE(near(step.to, dark));
    }
    // The stroke painted the layer under the pointer's path, in the brush's colour.
    const QPointF middle = view.viewToCanvas((d + c) / 2);
    const QRgb painted =
        static_cast<RasterLayer&>(view.document().layers().at(0)).bitmap().toQImage().pixel(middle.toPoint());
    EXPECT_EQ(painted, qRgb(20, 60, 230));
}
