/*
 * Tests the document engine's layers and documents by drawing them and inspecting pixels or
 * geometry. The `coverage` helper paints a layer into a transparent image and turns it into an
 * 8-bit mask. The `overlap` helper scores two such masks as intersection over union, so shapes can
 * be compared against OpenCV's own drawing. Further tests cover the shape library lookup,
 * rasterizing each vector kind, the curve-to-card-value mapping, blank document creation, group
 * indices and selection tracking, duplication, merging, pixel-format correction and polyline
 * canvas points.
 */
#include "engine/document/document.h"
#include "engine/document/layer_pixel_format.h"
#include "engine/document/raster_layer.h"
#include "engine/document/line_layer.h"
#include "engine/document/polyline_layer.h"
#include "engine/document/shape_layer.h"
#include "engine/document/shape_library.h"
#include "engine/document/text_layer.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QPainter>

using namespace kestrova;

namespace {

// Coverage (alpha > 127) of a layer drawn at `scale`, as an 8-bit mask.
cv::Mat coverage(const Layer& layer, double scale) {
    // Both sides are rounded to whole pixels; a 120 × 80 layer at scale 3 gives a 360 × 240 image.
    const int w = int(std::lround(layer.properties().width * scale));
    const int h = int(std::lround(layer.properties().height * scale));
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so painting has ended before the pixels are read
        // below.
        QPainter painter(&image);
        layer.paint(painter, QRectF(0, 0, w, h));
    }
    // Antialiased edge pixels count only when more than half opaque, so the mask is strictly 0 or
    // 255.
    cv::Mat mask(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.at<std::uint8_t>(y, x) = qAlpha(image.pixel(x, y)) > 127 ? 255 : 0;
    return mask;
}

double overlap(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat both, either;
    cv::bitwise_and(a, b, both);
    cv::bitwise_or(a, b, either);
    // The max with 1 keeps two empty masks from dividing by zero; they score 0 instead.
    return double(cv::countNonZero(both)) / std::max(1, cv::countNonZero(either));
}

} // namespace

// A filled ellipse shape drawn at 1× and 3× covers the same area as OpenCV's ellipse.
TEST(Layers, ShapeMatchesReferenceEllipseAtAnyScale) {
    ShapeLayer shape;
    shape.properties().setRect(QRectF(0, 0, 120, 80));
    shape.style().shape = shapes::kEllipse;
    shape.style().fill.opacity = 1;
    shape.style().border.width = 0;
    for (double scale : {1.0, 3.0}) {
        SCOPED_TRACE(scale);
        const cv::Mat ours = coverage(shape, scale);
        cv::Mat expected = cv::Mat::zeros(ours.size(), CV_8UC1);
        // cv::ellipse takes half-axes, so at scale 1 the 120 × 80 mask gets centre (60, 40) and
        // axes (60, 40), filling the layer's box.
        cv::ellipse(expected, cv::Point2f(ours.cols / 2.0f, ours.rows / 2.0f),
                    cv::Size2f(ours.cols / 2.0f, ours.rows / 2.0f), 0, 0, 360, 255, cv::FILLED, cv::LINE_8);
        // Antialiased edges may differ by a pixel; the areas agree.
        EXPECT_GT(overlap(ours, expected), 0.97);
    }
}

TEST(Layers, ShapeLibraryNamesTheDesignShapes) {
    for (const char* name : {"Ellipse", "Half Ellipse", "Quarter Ellipse", "Ellipse Segment", "Rectangle",
                             "Round Rectangle", "Triangle", "Corner", "Heart"})
        EXPECT_GE(shapeIndexByName(QString::fromLatin1(name)), 0) << name;
    // The name lookup must return the same index as the library's named constant.
    EXPECT_EQ(shapeIndexByName("Rectangle"), shapes::kRectangle);
    // Every library entry must give a non-empty outline for a 10 × 10 box; the entry's name is
    // printed on failure.
    for (int i = 0; i < shapeCount(); ++i)
        EXPECT_FALSE(shapePath(i, QRectF(0, 0, 10, 10)).isEmpty()) << shapeLibrary()[size_t(i)].name;
}

// Rasterizing keeps identity and placement and draws the content into pixels with alpha.
TEST(Layers, RasterizeEveryVectorKind) {
    auto text = std::make_unique<TextLayer>();
    text->style().text = QStringLiteral("Hello");
    text->style().fontSize = 30;
    auto line = std::make_unique<LineLayer>();
    line->style().endShape = LineEndShape::Arrow;
    line->style().curve = 1.0;
    auto poly = std::make_unique<PolylineLayer>();
    // Points are given in the layer's unit box, from 0 to 1, with the second point marked as a
    // curve.
    poly->style().points = {{{0, 0}, false}, {{1, 0.2}, true}, {{0.5, 1}, false}};
    poly->style().closed = true;
    poly->style().fill.opacity = 1;
    auto shape = std::make_unique<ShapeLayer>();
    shape->style().shape = shapeIndexByName("Heart");
    shape->style().fill.opacity = 1;
    shape->style().fill.gradient = GradientDirection::Vertical;

    std::vector<std::unique_ptr<Layer>> layers;
    layers.push_back(std::move(text));
    layers.push_back(std::move(line));
    layers.push_back(std::move(poly));
    layers.push_back(std::move(shape));
    for (auto& layer : layers) {
        // The expected bitmap width of 151 for a 150.4-wide box shows the fractional width is
        // rounded up, not to nearest.
        layer->properties().setRect(QRectF(7, 9, 150.4, 60));
        layer->properties().rotation = 15;
        const auto image = RasterLayer::rasterize(*layer);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->id(), layer->id());
        EXPECT_EQ(image->properties(), layer->properties());
        EXPECT_EQ(image->bitmap().size(), QSize(151, 60));
        ASSERT_TRUE(image->bitmap().hasAlpha());
        // Over 100 pixels with nonzero alpha means content was drawn; the layer kind is printed on
        // failure.
        EXPECT_GT(cv::countNonZero(image->bitmap().alphaAsMat()), 100) << int(layer->kind());
    }
}

TEST(Layers, LineCurveCardValues) {
    const struct {
        int card;
        double curve;
    } table[] = {{0, 0.0}, {100, 1.0}, {-100, -1.0}, {1000, 0.1}, {50, 2.0}};
    for (const auto& row : table) {
        EXPECT_DOUBLE_EQ(lineCurveFromCardValue(row.card), row.curve);
        EXPECT_EQ(lineCurveToCardValue(row.curve), row.card);
    }
    // Values that do not divide evenly are truncated or rounded to an integer: 100 / 0.3 = 333.3
    // gives 333.
    EXPECT_EQ(lineCurveToCardValue(0.3), 333);
    EXPECT_EQ(lineCurveToCardValue(0.8), 125);
    EXPECT_EQ(lineCurveToCardValue(-0.16), -625);
}

TEST(Document, BlankBodies) {
    // Even an Rgb24 document gets an alpha plane when the body is transparent, with every alpha at
    // zero; the last argument sets the DPI.
    auto transparent = Document::createBlank(20, 10, PixelFormat::Rgb24, BlankBody::Transparent, Qt::red, 300);
    ASSERT_TRUE(transparent);
    const Bitmap& t = transparent->background()->bitmap();
    ASSERT_TRUE(t.hasAlpha());
    EXPECT_EQ(cv::countNonZero(t.alphaAsMat()), 0);
    EXPECT_EQ(transparent->settings().dpiX, 300);
    EXPECT_EQ(transparent->canvasSize(), QSize(20, 10));

    auto custom = Document::createBlank(4, 4, PixelFormat::Rgb24, BlankBody::CustomColour, QColor(10, 20, 30));
    // In Rgb24 each pixel takes three bytes, so bytes 9 to 11 of row 3 are pixel 3, in R, G, B
    // order.
    const std::uint8_t* p = custom->background()->bitmap().constRow(3);
    EXPECT_EQ(p[9], 10);
    EXPECT_EQ(p[10], 20);
    EXPECT_EQ(p[11], 30);
    EXPECT_FALSE(custom->background()->bitmap().hasAlpha());
    // A zero width yields no document.
    EXPECT_FALSE(Document::createBlank(0, 5, PixelFormat::Rgb24, BlankBody::White));
}

TEST(Document, GroupsSelectionAndDuplicate) {
    auto doc = Document::createBlank(50, 50, PixelFormat::Rgb24, BlankBody::White);
    LayerStack& layers = doc->layers();
    // Group indices start at 1000 and advance only once a layer holds the current value.
    EXPECT_EQ(layers.nextGroupIndex(), 1000);
    layers.append(std::make_unique<ShapeLayer>()).properties().groupIndex = layers.nextGroupIndex();
    EXPECT_EQ(layers.nextGroupIndex(), 1001);

    // Index 0 is the background, so index 1 is the shape just appended.
    const LayerId top = layers.at(1).id();
    layers.setSelected(1, true);
    layers.setCurrentIndex(1);
    layers.move(1, 0); // the selection and current layer follow the layer
    EXPECT_EQ(layers.selectedIndexes(), std::vector<int>{0});
    EXPECT_EQ(layers.currentIndex(), 0);
    EXPECT_EQ(layers.at(0).id(), top);

    doc->settings().versionName = QStringLiteral("Warm");
    auto copy = doc->duplicate();
    ASSERT_EQ(copy->layers().count(), 2);
    // A duplicate gets fresh layer ids but equal content, shares raster pixels, copies settings
    // and starts with empty undo history.
    EXPECT_NE(copy->layers().at(0).id(), top);
    EXPECT_TRUE(copy->layers().at(0).sameContent(layers.at(0)));
    EXPECT_TRUE(static_cast<const RasterLayer&>(copy->layers().at(1))
                    .bitmap()
                    .sharesWith(static_cast<const RasterLayer&>(layers.at(1)).bitmap()));
    EXPECT_EQ(copy->settings().versionName, "Warm");
    EXPECT_EQ(copy->undoStore().undoCount(), 0);
}

// The document hands its layers to the compositor: a half-transparent red square over white.
TEST(Document, MergeAllCompositesLayers) {
    auto doc = Document::createBlank(40, 30, PixelFormat::Rgb24, BlankBody::White);
    auto shape = std::make_unique<ShapeLayer>();
    shape->properties().setRect(QRectF(10, 10, 20, 10));
    shape->properties().opacity = 0.5;
    shape->style().fill = {QColor(255, 0, 0), QColor(255, 0, 0), GradientDirection::None, 1.0};
    shape->style().border.width = 0;
    doc->layers().append(std::move(shape));
    auto path = std::make_unique<PolylineLayer>();
    path->properties().setRect(QRectF(0, 0, 40, 30));
    path->style().points = {{{0, 0.5}, false}, {{1, 0.5}, false}};
    path->style().border = {QColor(0, 0, 255), 4, LinePenStyle::Solid};
    path->style().isPath = true; // paths are construction lines, never merged
    doc->layers().append(std::move(path));

    // The isPath polyline above is left out of the merge.
    const Bitmap merged = doc->mergeAll(false);
    ASSERT_EQ(merged.size(), QSize(40, 30));
    const Bitmap rgb = merged.format() == PixelFormat::Rgb24 ? merged : Bitmap();
    ASSERT_FALSE(rgb.isNull());
    // Pixel (20, 15) lies inside the 20 × 10 square at (10, 10). Red at opacity 0.5 over white
    // gives (255, 127.5, 127.5), hence about 128.
    const std::uint8_t* inside = rgb.constRow(15) + 3 * 20;
    EXPECT_NEAR(inside[0], 255, 2);
    EXPECT_NEAR(inside[1], 128, 3);
    EXPECT_NEAR(inside[2], 128, 3);
    // Pixel (2, 15) is outside the square but on the path's line at y = 0.5 × 30. A merged blue
    // path would drop the red byte below 255.
    const std::uint8_t* outside = rgb.constRow(15) + 3 * 2;
    EXPECT_EQ(outside[2], 255); // white, no blue path
    EXPECT_EQ(outside[0], 255);
}

TEST(Document, LayersFollowTheBackgroundPixelFormat) {
    auto doc = Document::createBlank(10, 10, PixelFormat::Gray8, BlankBody::White);
    Bitmap colour(4, 4, PixelFormat::Rgb24);
    colour.fill(QColor(255, 0, 0, 255));
    colour.ensureAlpha(77);
    doc->layers().append(std::make_unique<RasterLayer>(colour));
    doc->layers().append(std::make_unique<ShapeLayer>());
    // The working format follows the background's Gray8, not the Rgb24 layer.
    EXPECT_EQ(workingPixelFormat(*doc), PixelFormat::Gray8);
    EXPECT_TRUE(correctPixelFormatOfLayer(*doc, 1));
    const Bitmap& gray = static_cast<const RasterLayer&>(doc->layers().at(1)).bitmap();
    EXPECT_EQ(gray.format(), PixelFormat::Gray8);
    // Pure red converts to 0.299 × 255 = 76.2, so 76, and the layer's alpha of 77 is carried over.
    EXPECT_EQ(gray.constRow(0)[0], 76); // luma of pure red
    EXPECT_EQ(gray.alphaView().row(0)[0], 77);
    // A second correction finds nothing to change and returns false; the shape at 2 and the
    // background at 0 are also refused.
    EXPECT_FALSE(correctPixelFormatOfLayer(*doc, 1));
    EXPECT_FALSE(correctPixelFormatOfLayer(*doc, 2)); // not an image layer
    EXPECT_FALSE(correctPixelFormatOfLayer(*doc, 0));
}

// Points drawn on the canvas come back where they were, and follow the layer's flip and turn.
TEST(Layers, PolylineCanvasPoints) {
    PolylineLayer poly;
    poly.setCanvasPoints({{10, 20}, {50, 20}, {50, 40}}, {false, true, false});
    // The layer box becomes the points' bounds: x 10 to 50 and y 20 to 40.
    EXPECT_EQ(poly.properties().rect(), QRectF(10, 20, 40, 20));
    EXPECT_TRUE(poly.style().points[1].curve);
    const QVector<QPointF> back = poly.canvasPoints();
    ASSERT_EQ(back.size(), 3);
    EXPECT_NEAR(back[1].x(), 50, 1e-9);
    EXPECT_NEAR(back[1].y(), 20, 1e-9);

    poly.properties().flip = FlipDir::Horizontal; // mirrored inside its box
    // A horizontal flip mirrors x inside the box, so x 10 maps to 10 + 50 − 10 = 50.
    EXPECT_NEAR(poly.canvasPoints()[0].x(), 50, 1e-9);
    poly.properties().flip = FlipDir::None;
    poly.properties().rotation = 90; // a quarter turn counter-clockwise around (30, 30)
    const QPointF p = poly.canvasPoints()[1]; // (50, 20) is right of and above the centre
    // Relative to the centre (30, 30), the offset (20, −10) turns into (−10, −20), giving (20,
    // 10).
    EXPECT_NEAR(p.x(), 20, 1e-9);
    EXPECT_NEAR(p.y(), 10, 1e-9);
}
