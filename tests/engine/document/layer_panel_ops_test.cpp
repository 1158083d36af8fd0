/*
 * Exercises the layer-panel operations (add, remove, duplicate, group, lock, opacity, blend,
 * background conversion, equal gaps, align and arrow moves) against a four-layer document built by
 * makeDocument. Each test sets the selection and current layer through select, runs one operation
 * and checks the stack, the selection and the undo store. StackState snapshots the whole stack
 * before and after an operation, so undo and redo can be compared layer by layer, including ids.
 * The box geometry set up here is what every expected position and dirty rectangle below is
 * derived from.
 */
#include "engine/document/ops/layer_panel_ops.h"

#include "engine/document/document.h"
#include "engine/document/raster_layer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kestrova;

namespace {

// A 300 × 200 canvas (greyish-blue background) with three coloured boxes above it.
std::unique_ptr<Document> makeDocument(PixelFormat format = PixelFormat::Rgb24) {
    // The format argument only reaches the background; the boxes below are always Rgb24, which
    // NewLayerTakesTheBackgroundFormat relies on.
    auto doc = Document::createBlank(300, 200, format, BlankBody::CustomColour, QColor(40, 90, 160));
    const QColor colours[] = {QColor(200, 30, 60), QColor(20, 180, 70), QColor(240, 200, 10)};
    for (int k = 0; k < 3; ++k) {
        // Box k is (7 + k) × (5 + 2k): 7 × 5, 8 × 7 and 9 × 9.
        Bitmap b(7 + k, 5 + 2 * k, PixelFormat::Rgb24);
        b.fill(colours[k]);
        b.ensureAlpha(64);
        // Positions are (11 + 40k, 7 + 30k): box 1 at (11, 7), box 2 at (51, 37), box 3 at (91,
        // 67). The tests' expected coordinates are traced from these.
        auto layer = std::make_unique<RasterLayer>(std::move(b), 11 + 40 * k, 7 + 30 * k);
        layer->properties().name = QString("box %1").arg(k + 1);
        doc->layers().append(std::move(layer));
    }
    return doc;
}

// Clears first, so the listed indexes are the only selected ones; an empty list leaves nothing
// selected while the current index is still set.
void select(Document& doc, std::initializer_list<int> indexes, int current) {
    doc.layers().deselectAll();
    for (int i : indexes)
        doc.layers().setSelected(i, true);
    doc.layers().setCurrentIndex(current);
}

// Everything undo must put back: identities, content, properties, selection and current layer.
struct StackState {
    // Holds clones, so later edits to the document leave the snapshot intact; expectEqual relies
    // on each clone keeping its source's id.
    std::vector<std::unique_ptr<Layer>> layers;
    std::vector<int> selected;
    int current = -1;

    explicit StackState(const Document& doc)
        : selected(doc.layers().selectedIndexes()), current(doc.layers().currentIndex()) {
        for (int i = 0; i < doc.layers().count(); ++i)
            layers.push_back(doc.layers().at(i).clone());
    }
    void expectEqual(const Document& doc) const {
        // Asserted first so that the index loop below stays inside both stacks.
        ASSERT_EQ(doc.layers().count(), int(layers.size()));
        for (int i = 0; i < doc.layers().count(); ++i) {
            EXPECT_EQ(doc.layers().at(i).id(), layers[size_t(i)]->id()) << "layer " << i;
            EXPECT_TRUE(doc.layers().at(i).sameContent(*layers[size_t(i)])) << "layer " << i;
        }
        EXPECT_EQ(doc.layers().selectedIndexes(), selected);
        EXPECT_EQ(doc.layers().currentIndex(), current);
    }
};

// Starts at 1 because the background is left out of the comparison.
std::vector<double> tops(const Document& doc) {
    std::vector<double> out;
    for (int i = 1; i < doc.layers().count(); ++i)
        out.push_back(doc.layers().at(i).properties().posY);
    return out;
}

} // namespace

// Add, remove and duplicate each record exactly one step under their caption; undo puts the
// stack back as it was and redo gives the result again.
TEST(LayerPanelOps, StackOperationsAreOneUndoStepEach) {
    // run returns the operation's success flag; check receives the snapshot taken before run, so
    // it can compare ids with the old layers.
    struct Case {
        const char* caption;
        std::function<bool(Document&)> run;
        std::function<void(const Document&, const StackState& before)> check;
    };
    const Case cases[] = {
        {"Add Layer", [](Document& d) { return addLayer(d, false) == 4; },
         [](const Document& d, const StackState&) {
             ASSERT_EQ(d.layers().count(), 5);
             // The new layer goes on top at index 4, is canvas-sized and fully transparent, which
             // is checked at its first and last pixel, (0, 0) and (299, 199).
             const auto& top = static_cast<const RasterLayer&>(d.layers().at(4));
             EXPECT_EQ(top.bitmap().size(), QSize(300, 200));
             EXPECT_EQ(top.properties().rect(), QRectF(0, 0, 300, 200));
             ASSERT_TRUE(top.bitmap().hasAlpha());
             const ConstPlaneView alpha = top.bitmap().alphaView();
             EXPECT_EQ(alpha.data[0], 0);
             EXPECT_EQ(alpha.data[199 * alpha.stride + 299], 0);
             EXPECT_FALSE(top.properties().locked);
             EXPECT_FALSE(top.properties().visibleBox);
             EXPECT_FALSE(top.properties().effects.softShadow.enabled);
             EXPECT_EQ(top.properties().effects.softShadow.intensity, 90);
             EXPECT_EQ(d.layers().selectedIndexes(), std::vector<int>{4});
             EXPECT_EQ(d.layers().currentIndex(), 4);
         }},
        {"Remove Layer", [](Document& d) { return removeSelectedLayers(d); },
         [](const Document& d, const StackState& before) {
             ASSERT_EQ(d.layers().count(), 2); // layers 2 and 3 went, the background stays
             EXPECT_EQ(d.layers().at(0).id(), before.layers[0]->id());
             EXPECT_EQ(d.layers().at(1).id(), before.layers[1]->id());
             // Only box 1 is left above the background, so it becomes both current and the sole
             // selection.
             EXPECT_EQ(d.layers().currentIndex(), 1);
             EXPECT_EQ(d.layers().selectedIndexes(), std::vector<int>{1});
         }},
        {"Duplicate Layer", [](Document& d) { return duplicateSelectedLayers(d); },
         [](const Document& d, const StackState& before) {
             // Each copy lands directly above its original: 0 background, 1 box 1, 2 box 2, 3 its
             // copy, 4 box 3, 5 its copy. The copies become the selection and the topmost copy is
             // current.
             ASSERT_EQ(d.layers().count(), 6); // the background is not copied
             EXPECT_EQ(d.layers().at(2).id(), before.layers[2]->id());
             EXPECT_NE(d.layers().at(3).id(), before.layers[2]->id());
             EXPECT_TRUE(d.layers().at(3).sameContent(*before.layers[2]));
             EXPECT_TRUE(d.layers().at(5).sameContent(*before.layers[3]));
             EXPECT_EQ(d.layers().selectedIndexes(), (std::vector<int>{3, 5}));
             EXPECT_EQ(d.layers().currentIndex(), 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        auto doc = makeDocument();
        // The background is selected on purpose: remove and duplicate must skip it while still
        // acting on layers 2 and 3.
        select(*doc, {0, 2, 3}, 2);
        const StackState before(*doc);
        ASSERT_TRUE(c.run(*doc));
        c.check(*doc, before);
        // Taken after the check, so redo must bring back the same ids as the first run, not just
        // equal content.
        const StackState after(*doc);
        EXPECT_TRUE(doc->isModified());
        // One operation must add exactly one step, whatever the number of layers it touched.
        EXPECT_EQ(doc->undoStore().undoCount(), 1);
        EXPECT_EQ(doc->undoStore().undoCaption(0), c.caption);
        ASSERT_TRUE(doc->undoStore().undo());
        before.expectEqual(*doc);
        ASSERT_TRUE(doc->undoStore().redo());
        after.expectEqual(*doc);
    }
}

TEST(LayerPanelOps, NothingToRemoveOrDuplicateRecordsNoStep) {
    auto doc = makeDocument();
    // A selection holding only the background counts as nothing to act on, and neither call
    // records a step.
    select(*doc, {0}, 0);
    EXPECT_FALSE(removeSelectedLayers(*doc));
    EXPECT_FALSE(duplicateSelectedLayers(*doc));
    EXPECT_EQ(doc->layers().count(), 4);
    EXPECT_EQ(doc->undoStore().undoCount(), 0);
    // No selection: the current layer is removed.
    select(*doc, {}, 2);
    EXPECT_TRUE(removeSelectedLayers(*doc));
    EXPECT_EQ(doc->layers().count(), 3);
    // Box 2 was current and went, so box 3 has moved down into index 2.
    EXPECT_EQ(doc->layers().at(2).properties().name, "box 3");
}

TEST(LayerPanelOps, NewLayerTakesTheBackgroundFormat) {
    auto doc = makeDocument(PixelFormat::Gray8);
    // Layer 2 (box 2, Rgb24) is converted to the Gray8 background format and given an alpha
    // channel, and the true argument turns its visible box on; layer 3 is left untouched.
    applyNewLayerDefaults(*doc, 2, true);
    EXPECT_EQ(static_cast<RasterLayer&>(doc->layers().at(2)).bitmap().format(), PixelFormat::Gray8);
    EXPECT_TRUE(static_cast<RasterLayer&>(doc->layers().at(2)).bitmap().hasAlpha());
    EXPECT_TRUE(doc->layers().at(2).properties().visibleBox);
    EXPECT_EQ(static_cast<RasterLayer&>(doc->layers().at(3)).bitmap().format(), PixelFormat::Rgb24);
    doc->layers().at(0).properties().locked = false;
    // Applying the defaults to index 0 locks the background again.
    applyNewLayerDefaults(*doc, 0, true);
    EXPECT_TRUE(doc->layers().at(0).properties().locked);
    EXPECT_EQ(addLayer(*doc, true), 4);
    EXPECT_EQ(static_cast<RasterLayer&>(doc->layers().at(4)).bitmap().format(), PixelFormat::Gray8);
}

TEST(LayerPanelOps, GroupsAreNumberedFrom1000AndUngroupDissolvesTheWholeGroup) {
    auto doc = makeDocument();
    select(*doc, {1}, 1);
    EXPECT_EQ(groupSelectedLayers(*doc), 0); // one layer is no group
    EXPECT_EQ(doc->undoStore().undoCount(), 0);
    select(*doc, {1, 2}, 2);
    // The first group takes number 1000, and the next one takes 1001; the background can be a
    // group member, as index 0 shows.
    EXPECT_EQ(groupSelectedLayers(*doc), 1000);
    select(*doc, {0, 3}, 3);
    EXPECT_EQ(groupSelectedLayers(*doc), 1001);
    EXPECT_EQ(doc->undoStore().undoCaption(0), "Group Layers");
    EXPECT_EQ(doc->layers().at(0).properties().groupIndex, 1001);
    EXPECT_EQ(doc->layers().at(1).properties().groupIndex, 1000);

    select(*doc, {2}, 2); // one member of group 1000 ungroups all of it
    EXPECT_TRUE(ungroupSelectedLayers(*doc));
    EXPECT_EQ(doc->layers().at(1).properties().groupIndex, 0);
    EXPECT_EQ(doc->layers().at(2).properties().groupIndex, 0);
    EXPECT_EQ(doc->layers().at(3).properties().groupIndex, 1001);
    EXPECT_EQ(doc->undoStore().undoCaption(0), "Ungroup Layers");
    // Undo restores the group number on both members.
    doc->undoStore().undo();
    EXPECT_EQ(doc->layers().at(1).properties().groupIndex, 1000);
    // A fresh document has no groups, so there is nothing to ungroup.
    EXPECT_FALSE(ungroupSelectedLayers(*makeDocument()));
}

TEST(LayerPanelOps, LockOpacityAndBlendChangeSelectedLayersWithoutUndoStep) {
    auto doc = makeDocument();
    select(*doc, {0, 2, 3}, 2);
    EXPECT_TRUE(setSelectedLayersLocked(*doc, true));
    // Layer 1 is not selected and keeps its lock state.
    EXPECT_FALSE(doc->layers().at(1).properties().locked);
    EXPECT_TRUE(doc->layers().at(2).properties().locked && doc->layers().at(3).properties().locked);
    EXPECT_TRUE(setSelectedLayersLocked(*doc, false));
    EXPECT_TRUE(doc->layers().at(0).properties().locked); // the background stays locked
    EXPECT_FALSE(doc->layers().at(3).properties().locked);

    const QRect dirty = setSelectedLayersOpacity(*doc, 0.37);
    // The dirty area is the union of the changed layers' boxes grown by one pixel: the background
    // (0, 0, 300, 200) becomes (-1, -1, 302, 202), and boxes 2 and 3 lie inside it.
    EXPECT_EQ(dirty, QRect(-1, -1, 302, 202)); // the background's box
    EXPECT_DOUBLE_EQ(doc->layers().at(0).properties().opacity, 0.37);
    EXPECT_DOUBLE_EQ(doc->layers().at(1).properties().opacity, 1.0);
    EXPECT_DOUBLE_EQ(doc->layers().at(3).properties().opacity, 0.37);
    // Setting the same opacity again changes no layer, so the dirty area is empty.
    EXPECT_TRUE(setSelectedLayersOpacity(*doc, 0.37).isEmpty());

    select(*doc, {3}, 3);
    // Box 3 at (91, 67), 9 × 9, grown by one pixel on each side gives (90, 66, 11, 11).
    EXPECT_EQ(setSelectedLayersOperation(*doc, BlendOp::Screen), QRect(90, 66, 11, 11));
    EXPECT_EQ(doc->layers().at(3).properties().operation, BlendOp::Screen);
    EXPECT_EQ(doc->layers().at(2).properties().operation, BlendOp::Normal);
    // None of lock, opacity or blend changes records an undo step.
    EXPECT_EQ(doc->undoStore().undoCount(), 0);
}

TEST(LayerPanelOps, ConvertBackgroundToLayer) {
    auto doc = makeDocument(PixelFormat::Gray8);
    select(*doc, {0, 1}, 0);
    const StackState before(*doc);
    const LayerId oldBackground = doc->layers().at(0).id();
    // A new transparent base layer in the background's format goes in at index 0, and the old
    // background moves up to index 1 as an ordinary, unlocked layer that keeps its id.
    ASSERT_TRUE(convertBackgroundToLayer(*doc));
    ASSERT_EQ(doc->layers().count(), 5);
    const auto& base = static_cast<const RasterLayer&>(doc->layers().at(0));
    EXPECT_EQ(base.bitmap().size(), QSize(300, 200));
    EXPECT_EQ(base.bitmap().format(), PixelFormat::Gray8);
    // Pixel (77, 150) of the new base layer must be transparent.
    EXPECT_EQ(base.bitmap().alphaView().data[150 * base.bitmap().alphaView().stride + 77], 0);
    EXPECT_TRUE(base.properties().locked);
    EXPECT_FALSE(base.properties().visibleBox);
    EXPECT_EQ(doc->layers().at(1).id(), oldBackground);
    EXPECT_FALSE(doc->layers().at(1).properties().locked);
    EXPECT_TRUE(doc->layers().at(1).properties().visibleBox);
    // The current index follows the old background to index 1, and the selection is cleared.
    EXPECT_EQ(doc->layers().currentIndex(), 1);
    EXPECT_TRUE(doc->layers().selectedIndexes().empty());
    EXPECT_EQ(doc->undoStore().undoCaption(0), "Convert Background to Layer");
    doc->undoStore().undo();
    before.expectEqual(*doc);
}

// Tops 0, 50, 200 with heights 10, 20, 30: span 0..230, gap (230 − 60) / 2 = 85. Against the
// 200-pixel canvas: gap (200 − 60) / 2 = 70 from 0. The layers stand in the stack in another order
// than on the canvas, so the order must come from their tops.
TEST(LayerPanelOps, EqualGaps) {
    struct Case {
        const char* name;
        bool vertical;
        bool toCanvas;
        std::vector<double> expected; // new starts of layers 1, 2, 3
    };
    const Case cases[] = {
        {"vertical, selection", true, false, {200, 0, 95}},
        {"vertical, canvas", true, true, {170, 0, 80}},
        // Left edges 13, 5, 60 with widths 30, 10, 20: span 5..80, gap (75 − 60) / 2 = 7.5 -> 8.
        {"horizontal, selection", false, false, {23, 5, 61}},
        // Canvas 300: gap (300 − 60) / 2 = 120.
        {"horizontal, canvas", false, true, {130, 0, 280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = makeDocument();
        // In the vertical case, layer 1 has top 200 and height 30, layer 2 has top 0 and height
        // 10, and layer 3 has top 50 and height 20. Sorted by top, the order is 2, 3, 1, so with a
        // gap of 85 the tops become 0, 10 + 85 = 95 and 115 + 85 = 200.
        const double start[] = {200, 0, 50}, extent[] = {30, 10, 20}, left[] = {13, 5, 60};
        for (int k = 0; k < 3; ++k) {
            LayerProperties& p = doc->layers().at(k + 1).properties();
            // The other axis gets distinct values (3k or 4k), so the check below can tell that it
            // was left alone.
            p.posY = c.vertical ? start[k] : 3 * k;
            p.height = c.vertical ? extent[k] : 9;
            p.posX = c.vertical ? 4 * k : left[k];
            p.width = c.vertical ? 8 : extent[k];
        }
        // The background is selected too, but it is excluded from the layers that are spaced.
        select(*doc, {0, 1, 2, 3}, 1);
        ASSERT_TRUE(equalGaps(*doc, c.vertical, c.toCanvas));
        for (int k = 0; k < 3; ++k) {
            const LayerProperties& p = doc->layers().at(k + 1).properties();
            EXPECT_EQ(c.vertical ? p.posY : p.posX, c.expected[size_t(k)]) << "layer " << k + 1;
            EXPECT_EQ(c.vertical ? p.posX : p.posY, c.vertical ? 4 * k : 3 * k); // the other axis stays
        }
        EXPECT_EQ(doc->layers().at(0).properties().posY, 0); // the background never moves
        EXPECT_EQ(doc->undoStore().undoCount(), 1);
        doc->undoStore().undo();
        // Undo restores layer 1's original top: 200 in the vertical case, 3 × 0 in the horizontal
        // one.
        EXPECT_EQ(doc->layers().at(1).properties().posY, c.vertical ? 200 : 0);
    }
}

// Each pair is a start and an extent. First case: 0, then 10 + 4 = 14, then 24 + 4 = 28. Second
// case: 0, then 10 + 6 = 16, then 26 + 6 = 32.
TEST(LayerPanelOps, EqualGapsRoundsHalvesToEvenAndNeedsTwoLayers) {
    // Span 0..34, sum 25: gap 4.5 -> 4.
    EXPECT_EQ(equalGapPositions({{0, 10}, {12, 10}, {29, 5}}, false, 0), (std::vector<double>{0, 14, 28}));
    // Span 0..36, sum 25: gap 5.5 -> 6.
    EXPECT_EQ(equalGapPositions({{0, 10}, {12, 10}, {31, 5}}, false, 0), (std::vector<double>{0, 16, 32}));
    auto doc = makeDocument();
    // Only box 2 is a movable layer here, so spacing fails in both canvas and selection mode, and
    // nothing moves or gets recorded.
    select(*doc, {0, 2}, 2);
    const std::vector<double> before = tops(*doc);
    EXPECT_FALSE(equalGaps(*doc, true, true));
    EXPECT_FALSE(equalGaps(*doc, false, false));
    EXPECT_EQ(tops(*doc), before);
    EXPECT_EQ(doc->undoStore().undoCount(), 0);
}

TEST(LayerPanelOps, Align) {
    struct Case {
        LayerAlign align;
        bool toCanvas;
        // Worked cases: for RightEdges the rightmost edge is 100, so layer 1 moves to x = 93.
        // HorizontalCenters uses the centre of the selection's bounds, 7..76 giving 41.5, so the y
        // values are 39 and 37. VerticalCenters to the canvas uses x = 150 without rounding,
        // giving 146.5 and 145.5.
        std::vector<QPointF> expected; // positions of layers 1 and 3 (layer 2 is not selected)
    };
    // Layer 1: (11, 7) 7 × 5; layer 3: (91, 67) 9 × 9; canvas 300 × 200.
    const Case cases[] = {
        {LayerAlign::LeftEdges, false, {{11, 7}, {11, 67}}},
        {LayerAlign::RightEdges, false, {{93, 7}, {91, 67}}},
        {LayerAlign::TopEdges, true, {{11, 0}, {91, 0}}},
        {LayerAlign::BottomEdges, false, {{11, 71}, {91, 67}}},
        {LayerAlign::VerticalCenters, true, {{146.5, 7}, {145.5, 67}}},
        {LayerAlign::HorizontalCenters, false, {{11, 39}, {91, 37}}},
    };
    for (const Case& c : cases) {
        // Gives each case a distinct number from its alignment and target.
        SCOPED_TRACE(int(c.align) * 2 + int(c.toCanvas));
        auto doc = makeDocument();
        select(*doc, {1, 3}, 3);
        ASSERT_TRUE(alignSelectedLayers(*doc, c.align, c.toCanvas, "Align"));
        EXPECT_EQ(doc->layers().at(1).properties().rect().topLeft(), c.expected[0]);
        EXPECT_EQ(doc->layers().at(3).properties().rect().topLeft(), c.expected[1]);
        // Box 2 is not selected and stays at its original place.
        EXPECT_EQ(doc->layers().at(2).properties().rect().topLeft(), QPointF(51, 37));
    }
}

TEST(LayerPanelOps, ArrowMovesMergeIntoOneStepPerSetOfLayers) {
    auto doc = makeDocument();
    // Layer 2 is selected below but locked, so moves must skip it.
    doc->layers().at(2).properties().locked = true;
    select(*doc, {0, 1, 2, 3}, 3);
    // Both arrow moves act on the same set of layers, so they merge into the single step checked
    // below.
    EXPECT_FALSE(moveSelectedLayers(*doc, 1, 0).isEmpty());
    EXPECT_FALSE(moveSelectedLayers(*doc, 0, -1).isEmpty());
    EXPECT_EQ(doc->layers().at(1).properties().rect().topLeft(), QPointF(12, 6));
    EXPECT_EQ(doc->layers().at(3).properties().rect().topLeft(), QPointF(92, 66));
    EXPECT_EQ(doc->layers().at(2).properties().rect().topLeft(), QPointF(51, 37)); // locked
    // The background is selected but never moves.
    EXPECT_EQ(doc->layers().at(0).properties().rect().topLeft(), QPointF(0, 0));
    EXPECT_EQ(doc->undoStore().undoCount(), 1);

    select(*doc, {1}, 1); // other layers: a new step, so undo finds every moved layer
    moveSelectedLayers(*doc, 0, 1);
    EXPECT_EQ(doc->undoStore().undoCount(), 2);
    doc->undoStore().undo();
    doc->undoStore().undo();
    // The two undos undo the merged step and the later one, putting boxes 1 and 3 back at (11, 7)
    // and (91, 67).
    EXPECT_EQ(doc->layers().at(1).properties().rect().topLeft(), QPointF(11, 7));
    EXPECT_EQ(doc->layers().at(3).properties().rect().topLeft(), QPointF(91, 67));

    select(*doc, {2}, 2);
    // Only a locked layer is selected, so nothing moves and the returned area is empty.
    EXPECT_TRUE(moveSelectedLayers(*doc, 1, 0).isEmpty());
}
