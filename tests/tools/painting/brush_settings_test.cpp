// The brush card's settings → the brush tool.
#include "tools/painting/brush_pictures.h"
#include "tools/painting/brush_settings.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Builds a solid-brush ToolState in which every brush field has its own value, so that each one
// can be traced into BrushParams; "Circle" is a built-in shape and "Canvas" names the texture that
// the first test writes into its temporary folder.
ToolState brushState() {
    ToolState s;
    s.fCurrentBrushType = BrushTypeSolid;
    s.fCurrentBrushColor = QColor(10, 20, 30);
    s.fCurrentBrushGradient_Color1 = QColor(255, 0, 0);
    s.fCurrentBrushGradient_Color2 = QColor(0, 0, 255);
    s.fCurrentBrushShape_Name = "Circle";
    s.fCurrentBrushTexture_Name = "Canvas";
    s.fCurrentBrushWidth = 100;
    s.fCurrentBrushHeight = 60;
    s.fCurrentBrushFeather = 4;
    s.fCurrentBrushAngle = 30;
    s.fCurrentBrushOpacity = 50;
    s.fCurrentBrushOperation = 11; // Screen
    return s;
}

} // namespace

// Gives one state to brushFromToolState, then changes the type and shape name case by case,
// checking which pictures get loaded and when no brush comes back at all.
TEST(BrushSettings, ToolStateBecomesTheBrushOrLeavesItWhenAPictureIsMissing) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("shapes");
    QDir(dir.path()).mkpath("textures");
    QImage tex(8, 8, QImage::Format_RGB32);
    tex.fill(QColor(90, 60, 30));
    ASSERT_TRUE(tex.save(dir.filePath("textures/Canvas.jpg")));
    QImage star(8, 8, QImage::Format_RGB32);
    star.fill(Qt::white);
    ASSERT_TRUE(star.save(dir.filePath("shapes/Star.JPG")));
    // The loader reads each file straight through QImage; Star.JPG has an upper-case extension and
    // is still found as the "Star" picture, so name lookup ignores the extension's letter case.
    BrushPictures pictures{dir.filePath("shapes"), dir.filePath("textures"),
                           [](const QString& path) { return QImage(path); }};

    // previous has width 7, while the result has width 100, so every field set in the state
    // overrides the previous brush.
    BrushParams previous;
    previous.width = 7;
    ToolState s = brushState();
    std::optional<BrushParams> b = brushFromToolState(s, pictures, previous);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->shape, BrushShape::Circle);
    EXPECT_EQ(b->fill, BrushFill::Solid);
    EXPECT_EQ(b->width, 100);
    EXPECT_EQ(b->height, 60);
    EXPECT_EQ(b->feather, 4);
    EXPECT_EQ(b->angle, 30);
    // Opacity 50 % of 255 is 127.5, which opacityByte rounds to 128.
    EXPECT_EQ(opacityByte(b->opacity), 128);
    EXPECT_EQ(b->operation, BlendOp::Screen);
    EXPECT_EQ(b->colour, QColor(10, 20, 30));

    struct Case {
        int type;
        const char* shape;
        BrushShape expectShape;
        BrushFill expectFill;
    };
    // Built-in names map to their own shapes, and any other name becomes BrushShape::Picture
    // loaded from the shapes folder; spray always gets a Circle tip, even when the shape name is
    // Star.
    const Case cases[] = {
        {BrushTypeGradient, "Round Rect", BrushShape::RoundRectangle, BrushFill::Gradient},
        {BrushTypeGradient, "Star", BrushShape::Picture, BrushFill::Gradient},
        {BrushTypeSpray, "Star", BrushShape::Circle, BrushFill::Spray},
        {BrushTypeTextured, "Rectangle", BrushShape::Rectangle, BrushFill::Textured},
        {BrushTypeTextured, "Star", BrushShape::Picture, BrushFill::Textured},
    };
    for (const Case& c : cases) {
        s.fCurrentBrushType = c.type;
        s.fCurrentBrushShape_Name = c.shape;
        b = brushFromToolState(s, pictures, previous);
        ASSERT_TRUE(b) << c.type << c.shape;
        EXPECT_EQ(b->shape, c.expectShape) << c.type << c.shape;
        EXPECT_EQ(b->fill, c.expectFill) << c.type << c.shape;
        // A shape picture is loaded only for the Picture shape, and a texture only for the
        // Textured fill; in every other case each stays a null QImage.
        EXPECT_EQ(b->picture.isNull(), c.expectShape != BrushShape::Picture) << c.type << c.shape;
        EXPECT_EQ(b->texture.isNull(), c.expectFill != BrushFill::Textured) << c.type << c.shape;
    }
    s.fCurrentBrushType = BrushTypeGradient;
    s.fCurrentBrushShape_Name = "Circle";
    b = brushFromToolState(s, pictures, previous);
    EXPECT_EQ(b->colour, QColor(255, 0, 0));
    EXPECT_EQ(b->colour2, QColor(0, 0, 255));
    // For a gradient, Color1 goes into colour and Color2 into colour2.
    EXPECT_EQ(b->gradient, GradientDirection::Vertical); // the unsaved default, index 1

    // A missing shape or texture picture: no brush (the tool keeps what it had), whatever the type.
    for (int type : {BrushTypeSolid, BrushTypeSpray}) {
        // Solid uses no texture and Spray uses no shape picture, yet each name is still looked up,
        // and either one failing to load returns nullopt.
        s.fCurrentBrushType = type;
        s.fCurrentBrushShape_Name = "Star";
        s.fCurrentBrushTexture_Name = "Deleted";
        EXPECT_FALSE(brushFromToolState(s, pictures, previous)) << type;
        s.fCurrentBrushShape_Name = "Deleted";
        s.fCurrentBrushTexture_Name = "Canvas";
        EXPECT_FALSE(brushFromToolState(s, pictures, previous)) << type;
    }
    // A damaged picture counts as missing.
    QFile broken(dir.filePath("shapes/Broken.jpg"));
    // The file has a .jpg name but holds no JPEG data, so the loader returns a null image for it.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a jpeg");
    broken.close();
    s.fCurrentBrushShape_Name = "Broken";
    EXPECT_FALSE(brushFromToolState(s, pictures, previous));

    // The pencil: always the square, opaque, normal brush in the brush colour.
    s.fCurrentPencilSize = 3;
    // The pencil takes its size from fCurrentPencilSize and its colour from the full brush passed
    // in; it overrides the shape, opacity, feather, operation and fill.
    const BrushParams pencil = pencilBrush(s, *brushFromToolState(brushState(), pictures, previous));
    EXPECT_EQ(pencil.shape, BrushShape::Rectangle);
    EXPECT_EQ(pencil.width, 3);
    EXPECT_EQ(pencil.opacity, 100);
    EXPECT_EQ(pencil.feather, 0);
    EXPECT_EQ(pencil.operation, BlendOp::Normal);
    EXPECT_EQ(pencil.fill, BrushFill::Solid);
}

// Writes real JPEGs and checks loading, thumbnails, truncated files and folder listing.
TEST(BrushSettings, PicturesAreReadThroughTheCodecsAndDamagedOnesRefused) {
    QTemporaryDir dir;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 220));
    const QString good = dir.filePath("Good.jpg");
    // Quality 95 keeps the lossy colour within the tolerance of 4 that is checked on the blue
    // channel below.
    ASSERT_TRUE(picture.save(good, "JPG", 95));
    const QImage read = loadBrushPicture(good);
    ASSERT_EQ(read.size(), QSize(64, 48));
    EXPECT_NEAR(qBlue(read.pixel(10, 10)), 220, 4);
    // A 64×48 picture still gives a 24×24 thumbnail, so the thumbnail is square whatever the
    // source's aspect ratio.
    EXPECT_EQ(brushPictureThumbnail(good, 24).size(), QSize(24, 24));

    // The same file cut in half: the codec reads what it can and says it is damaged.
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QFile cut(dir.filePath("Cut.jpg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    // The first half of a valid JPEG is refused outright, and a missing file also gives a null
    // image.
    EXPECT_TRUE(loadBrushPicture(cut.fileName()).isNull());
    EXPECT_TRUE(loadBrushPicture(dir.filePath("Missing.jpg")).isNull());

    // Names: only .jpg files directly in the folder, any letter case, sorted; no folders.
    QDir(dir.path()).mkpath("Sub.jpg");
    // A folder named Sub.jpg and a .txt file are both left out of the listing below.
    QFile(dir.filePath("notes.txt")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(dir.filePath("alpha.JPG"), "JPG"));
    // The names come back without the extension and sorted regardless of letter case: a plain byte
    // order would put "alpha" after "Good".
    EXPECT_EQ(brushPictureNames(dir.path()), QStringList({"alpha", "Cut", "Good"}));
    // A name that climbs out of the folder gives an empty path, although Good.jpg exists one level
    // below.
    EXPECT_EQ(brushPicturePath(dir.path(), "../Good"), QString());
}
