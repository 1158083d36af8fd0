#include "engine/document/commands/layer_properties_command.h"
#include "engine/document/commands/layer_stack_command.h"
#include "engine/document/commands/pixel_transaction.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/document/shape_layer.h"

#include <gtest/gtest.h>

#include <random>

using namespace kestrova;

namespace {

Bitmap noise(int w, int h, unsigned seed) {
    Bitmap b(w, h, PixelFormat::Rgb24);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x)
            b.row(y)[x] = std::uint8_t(rng());
    b.ensureAlpha(255);
    return b;
}

// A round brush dab of radius r at (cx, cy): colour and alpha change inside the circle only.
void dab(Bitmap& b, int cx, int cy, int r, std::uint8_t value) {
    PlaneView a = b.alphaView();
    for (int y = std::max(0, cy - r); y <= std::min(b.height() - 1, cy + r); ++y)
        for (int x = std::max(0, cx - r); x <= std::min(b.width() - 1, cx + r); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                std::uint8_t* p = b.row(y) + 3 * x;
                p[0] = value;
                p[1] = std::uint8_t(255 - value);
                p[2] = std::uint8_t(value / 2);
                a.row(y)[x] = std::uint8_t(128 + value / 2);
            }
}

Bitmap& pixelsOf(Document& doc, int index) { return static_cast<RasterLayer&>(doc.layers().at(index)).bitmap(); }

} // namespace

// Undo, redo and jumps through the list give back exactly the pixels of each state.
TEST(UndoStore, UndoRedoAndJumpsRestoreIdenticalPixels) {
    auto doc = Document::fromBitmap(noise(300, 200, 1));
    const LayerId id = doc->layers().at(0).id();
    std::vector<Bitmap> states{pixelsOf(*doc, 0)};
    for (int i = 0; i < 5; ++i) {
        PixelTransaction t(*doc, id, QStringLiteral("Brush %1").arg(i));
        dab(t.bitmap(), 40 + i * 50, 60 + i * 20, 25, std::uint8_t(40 * i));
        ASSERT_TRUE(t.commit());
        states.push_back(pixelsOf(*doc, 0));
        states.back().view(); // keep a private copy of this state
    }
    UndoStore& store = doc->undoStore();
    ASSERT_EQ(store.undoCount(), 5);
    EXPECT_EQ(store.undoCaption(0), "Brush 4");
    EXPECT_EQ(store.undoCaption(4), "Brush 0");

    ASSERT_TRUE(store.undo());
    EXPECT_TRUE(pixelsOf(*doc, 0) == states[4]);
    ASSERT_TRUE(store.redo());
    EXPECT_TRUE(pixelsOf(*doc, 0) == states[5]);

    store.undoTo(2); // three steps back
    EXPECT_EQ(store.undoCount(), 2);
    EXPECT_EQ(store.redoCount(), 3);
    EXPECT_EQ(store.redoCaption(0), "Brush 2");
    EXPECT_TRUE(pixelsOf(*doc, 0) == states[2]);
    store.undoTo(store.undoCount() - 1); // to the start
    EXPECT_TRUE(pixelsOf(*doc, 0) == states[0]);
    store.redoTo(store.redoCount() - 1); // to the end
    EXPECT_TRUE(pixelsOf(*doc, 0) == states[5]);
    EXPECT_TRUE(doc->isModified());
}

TEST(UndoStore, NewStepClearsRedoAndLimitDropsOldest) {
    auto doc = Document::fromBitmap(noise(64, 64, 2));
    const LayerId id = doc->layers().at(0).id();
    UndoStore& store = doc->undoStore();
    for (int i = 0; i < 25; ++i) {
        PixelTransaction t(*doc, id, QStringLiteral("Step %1").arg(i));
        dab(t.bitmap(), i * 2, 30, 3, std::uint8_t(i * 9));
        t.commit();
    }
    EXPECT_EQ(store.undoCount(), UndoStore::kDefaultLimit);
    EXPECT_EQ(store.undoCaption(store.undoCount() - 1), "Step 5");

    store.undoTo(1);
    EXPECT_EQ(store.redoCount(), 2);
    PixelTransaction t(*doc, id, QStringLiteral("D"));
    dab(t.bitmap(), 10, 10, 4, 7);
    t.commit();
    EXPECT_EQ(store.redoCount(), 0);
    EXPECT_EQ(store.undoCaption(0), "D");
    EXPECT_EQ(store.undoCaption(1), "Step 22");

    store.clear();
    EXPECT_FALSE(store.canUndo());
    EXPECT_FALSE(store.undo());
}

// An edit that changes nothing records nothing; an uncommitted transaction rolls back.
TEST(UndoStore, NoOpAndRollback) {
    auto doc = Document::fromBitmap(noise(40, 40, 3));
    const LayerId id = doc->layers().at(0).id();
    const Bitmap before = pixelsOf(*doc, 0);
    {
        PixelTransaction t(*doc, id, QStringLiteral("Nothing"));
        t.bitmap().view();
        EXPECT_FALSE(t.commit());
    }
    {
        PixelTransaction t(*doc, id, QStringLiteral("Abandoned"));
        dab(t.bitmap(), 20, 20, 10, 0);
    }
    EXPECT_EQ(doc->undoStore().undoCount(), 0);
    EXPECT_TRUE(pixelsOf(*doc, 0) == before);
}

// A brush-sized change of a large layer keeps a few kilobytes, not the layer: the step neither
// copies the layer nor keeps the old Bitmap alive.
TEST(UndoStore, BrushSizedStepIsSmall) {
    auto doc = Document::fromBitmap(noise(4000, 3000, 4));
    const LayerId id = doc->layers().at(0).id();
    const std::size_t layerBytes = pixelsOf(*doc, 0).byteCount();
    for (int i = 0; i < 3; ++i) {
        PixelTransaction t(*doc, id, QStringLiteral("Brush"));
        dab(t.bitmap(), 500 + 300 * i, 700, 32, std::uint8_t(60 * i));
        t.commit(QRect(500 + 300 * i - 32, 700 - 32, 65, 65));
    }
    const std::size_t held = doc->undoStore().bytesHeld();
    EXPECT_LT(held, 3u * 65 * 65 * 4 + 4096) << "held " << held;
    EXPECT_LT(held * 200, layerBytes);
}

// Property steps keep the pixels that are current; pixel and property steps interleave.
TEST(UndoStore, PropertyStepsAndPixelStepsInterleave) {
    auto doc = Document::fromBitmap(noise(80, 60, 5));
    auto top = std::make_unique<RasterLayer>(noise(20, 20, 6), 10, 10);
    const LayerId topId = top->id();
    doc->layers().append(std::move(top));
    Layer& layer = *doc->layers().byId(topId);

    doc->undoStore().push(std::make_unique<LayerPropertiesCommand>(QStringLiteral("Opacity"), *doc,
                                                                   std::vector<LayerId>{topId}));
    layer.properties().opacity = 0.37;
    layer.properties().posX = 33;

    PixelTransaction t(*doc, topId, QStringLiteral("Brush"));
    dab(t.bitmap(), 10, 10, 5, 9);
    t.commit();
    const Bitmap painted = pixelsOf(*doc, 1);

    UndoStore& store = doc->undoStore();
    store.undo(); // the brush
    store.undo(); // the opacity
    const Layer& restored = *doc->layers().byId(topId);
    EXPECT_DOUBLE_EQ(restored.properties().opacity, 1.0);
    EXPECT_DOUBLE_EQ(restored.properties().posX, 10.0);
    EXPECT_FALSE(pixelsOf(*doc, 1).isNull());
    store.redo();
    store.redo();
    EXPECT_DOUBLE_EQ(doc->layers().byId(topId)->properties().opacity, 0.37);
    EXPECT_TRUE(pixelsOf(*doc, 1) == painted);
}

// Stack steps restore removed layers and the selection; unchanged pixels are shared, not held.
TEST(UndoStore, StackStepsRestoreLayersAndShareUnchangedPixels) {
    auto doc = Document::fromBitmap(noise(500, 400, 7));
    auto shape = std::make_unique<ShapeLayer>();
    shape->properties().setRect(QRectF(5, 5, 50, 40));
    const LayerId shapeId = shape->id();
    doc->layers().append(std::move(shape));
    doc->layers().setSelected(1, true);
    doc->layers().setCurrentIndex(1);

    doc->undoStore().push(std::make_unique<LayerStackCommand>(QStringLiteral("Remove Layer"), *doc));
    doc->layers().take(1);
    EXPECT_EQ(doc->layers().count(), 1);
    EXPECT_LT(doc->undoStore().bytesHeld(), 10000u); // the background is shared with the document

    doc->undoStore().undo();
    ASSERT_EQ(doc->layers().count(), 2);
    EXPECT_EQ(doc->layers().at(1).id(), shapeId);
    EXPECT_TRUE(doc->layers().isSelected(1));
    EXPECT_EQ(doc->layers().currentIndex(), 1);
    doc->undoStore().redo();
    EXPECT_EQ(doc->layers().count(), 1);
}

// A run of edits with one merge key is one step whose undo returns to before the run; an undo
// in between starts a new run.
TEST(UndoStore, MergedRunsFormOneStep) {
    auto doc = Document::fromBitmap(noise(10, 10, 8));
    auto shape = std::make_unique<ShapeLayer>();
    const LayerId id = shape->id();
    doc->layers().append(std::move(shape));
    UndoStore& store = doc->undoStore();
    const QString key = QStringLiteral("Edit Layer Properties");
    for (double width : {6.0, 7.0, 8.0}) {
        store.pushMerged(std::make_unique<LayerPropertiesCommand>(key, *doc, std::vector<LayerId>{id}), key);
        static_cast<ShapeLayer&>(*doc->layers().byId(id)).style().border.width = width;
    }
    EXPECT_EQ(store.undoCount(), 1);
    store.undo();
    EXPECT_DOUBLE_EQ(static_cast<ShapeLayer&>(*doc->layers().byId(id)).style().border.width, 5.0);
    store.redo();
    EXPECT_DOUBLE_EQ(static_cast<ShapeLayer&>(*doc->layers().byId(id)).style().border.width, 8.0);
    EXPECT_TRUE(store.pushMerged(std::make_unique<LayerPropertiesCommand>(key, *doc, std::vector<LayerId>{id}), key));
    EXPECT_EQ(store.undoCount(), 2);
}

// A live preview (effects, patterns) kept on OK: one step back to the state when it opened.
TEST(UndoStore, StepFromEarlierSnapshot) {
    auto doc = Document::fromBitmap(noise(16, 16, 9));
    doc->layers().append(std::make_unique<ShapeLayer>());
    LayerStack opened = doc->layers().clone();
    doc->layers().at(1).properties().effects.softShadow.enabled = true;
    doc->layers().at(1).properties().effects.featherAmount = 40;
    doc->undoStore().push(std::make_unique<LayerStackCommand>(QStringLiteral("Edit Layer Effects"), std::move(opened)));
    doc->undoStore().undo();
    EXPECT_FALSE(doc->layers().at(1).properties().effects.softShadow.enabled);
    EXPECT_EQ(doc->layers().at(1).properties().effects.featherAmount, 0);
    doc->undoStore().redo();
    EXPECT_EQ(doc->layers().at(1).properties().effects.featherAmount, 40);
}

// Past the memory budget old steps move to a temporary file and still undo exactly.
TEST(UndoStore, StepsPastTheBudgetSpillAndStillUndo) {
    auto doc = Document::fromBitmap(noise(200, 150, 10));
    const LayerId id = doc->layers().at(0).id();
    const Bitmap start = pixelsOf(*doc, 0);
    UndoStore& store = doc->undoStore();
    store.setMemoryBudget(1);
    for (int i = 0; i < 6; ++i) {
        PixelTransaction t(*doc, id, QStringLiteral("Brush"));
        dab(t.bitmap(), 20 + 30 * i, 70, 18, std::uint8_t(30 * i));
        t.commit();
    }
    const std::size_t oneStep = 37u * 37u * 4u; // only the newest step stays in memory
    EXPECT_LT(store.bytesHeld(), oneStep + 6 * 1024);
    store.undoTo(store.undoCount() - 1);
    EXPECT_TRUE(pixelsOf(*doc, 0) == start);
}

// A step that changes the layer's size or format keeps the old bitmap compressed (palette
// included) and undoes and redoes it exactly.
TEST(UndoStore, SizeAndFormatChangesKeepTheOldBitmapCompressed) {
    Bitmap smooth(600, 400, PixelFormat::Rgb24);
    for (int y = 0; y < smooth.height(); ++y)
        for (int x = 0; x < 3 * smooth.width(); ++x)
            smooth.row(y)[x] = std::uint8_t((x / 3 + y) / 4);
    Bitmap palette(64, 32, PixelFormat::Palette8);
    palette.setPalette(QVector<QRgb>(256, qRgb(10, 200, 30)));
    palette.row(3)[5] = 7;
    for (const Bitmap& start : {smooth, palette}) {
        auto doc = Document::fromBitmap(start);
        const LayerId id = doc->layers().at(0).id();
        {
            PixelTransaction t(*doc, id, QStringLiteral("Resize"));
            t.bitmap() = noise(start.width() / 2, start.height() / 2, 3);
            ASSERT_TRUE(t.commit());
        }
        const Bitmap after = pixelsOf(*doc, 0);
        if (start.format() == PixelFormat::Rgb24)
            EXPECT_LT(doc->undoStore().bytesHeld(), start.byteCount() / 10);
        ASSERT_TRUE(doc->undoStore().undo());
        EXPECT_TRUE(pixelsOf(*doc, 0) == start);
        ASSERT_TRUE(doc->undoStore().redo());
        EXPECT_TRUE(pixelsOf(*doc, 0) == after);
        ASSERT_TRUE(doc->undoStore().undo());
        EXPECT_TRUE(pixelsOf(*doc, 0) == start);
    }
}
