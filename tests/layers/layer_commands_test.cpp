// The Layer menu commands in the main window: the rasterize question, Change Position, the
// Duplicate Into submenu, masks from files, messages, enabled states and the project file
// keeping what the commands set.
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "engine/document/ops/layer_ops.h"
#include "engine/document/raster_layer.h"
#include "engine/document/shape_layer.h"
#include "engine/document/text_layer.h"
#include "engine/io/kstv/project_file.h"
#include "layers/form_change_position.h"
#include "layers/layer_commands.h"
#include "support/window_test.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

class LayerCommandsTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->show();
        window->CreateEditorTab("/photos/a.png", 0, true, 40, 30, 2, QColor(30, 120, 200));
    }
    void TearDown() override {
        window.reset();
        WindowTest::TearDown();
    }
    Document& doc() { return window->ActiveImageEnView()->document(); }
    Layer& addShape(QRectF rect) {
        auto layer = std::make_unique<ShapeLayer>();
        layer->properties().setRect(rect);
        layer->style().fill.opacity = 1;
        return doc().layers().append(std::move(layer));
    }
    Layer& addText(QRectF rect) {
        auto layer = std::make_unique<TextLayer>();
        layer->properties().setRect(rect);
        layer->style().text = "Kx";
        return doc().layers().append(std::move(layer));
    }
    void select(std::initializer_list<int> indexes) {
        doc().layers().deselectAll();
        for (int i : indexes)
            doc().layers().setSelected(i, true);
        if (indexes.size())
            doc().layers().setCurrentIndex(*std::prev(indexes.end()));
        window->UpdateButtonStatus();
    }
    void trigger(const char* name) {
        QAction* a = window->action(name);
        ASSERT_TRUE(a) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }

    std::unique_ptr<MainWindow> window;
};

const QString kRasterizeQuestion =
    "Non-image layers must be rasterized before to process this operation. Rasterize and continue?";

} // namespace

// Declining the question changes nothing; agreeing rasterizes the selected vector layers in one
// step, with a flipped layer's flip moved into its pixels.
TEST_F(LayerCommandsTest, RasterizeQuestionCancelKeepsAndYesRasterizes) {
    Layer& textLayer = addText({2, 3, 60, 40});
    textLayer.properties().flip = FlipDir::Horizontal;
    static_cast<TextLayer&>(textLayer).style().fontSize = 20;
    addShape({5, 5, 6, 6});
    select({1, 2});
    const LayerStack before = doc().layers().clone();

    answer = mrCancel;
    EXPECT_FALSE(CheckNonImageLayersAndAskToRasterize(*window, true, 0));
    ASSERT_EQ(messages, std::vector<QString>{kRasterizeQuestion});
    EXPECT_EQ(doc().undoStore().undoCount(), 0);
    for (int i = 0; i < before.count(); ++i)
        EXPECT_TRUE(doc().layers().at(i).sameContent(before.at(i)));

    answer = mrNo;
    EXPECT_FALSE(CheckNonImageLayersAndAskToRasterize(*window, true, 1));
    EXPECT_EQ(messages.back(), "Rasterize non-image layers and process them as well?");
    EXPECT_EQ(doc().undoStore().undoCount(), 0);

    answer = mrYes;
    EXPECT_TRUE(CheckNonImageLayersAndAskToRasterize(*window, true, 0));
    EXPECT_EQ(doc().undoStore().undoCaption(0), "Rasterize layers");
    for (int i : {1, 2}) {
        EXPECT_EQ(doc().layers().at(i).kind(), LayerKind::Image);
        EXPECT_EQ(doc().layers().at(i).properties().flip, FlipDir::None);
    }
    // The text was drawn at the left and then mirrored: its ink is now at the right.
    const Bitmap& text = static_cast<const RasterLayer&>(doc().layers().at(1)).bitmap();
    auto inkInColumns = [&text](int from, int to) {
        int ink = 0;
        for (int y = 0; y < text.height(); ++y)
            for (int x = from; x < to; ++x)
                ink += text.alphaView().row(y)[x];
        return ink;
    };
    EXPECT_GT(inkInColumns(30, 60), 4 * std::max(1, inkInColumns(0, 30)));

    // Nothing left to rasterize: no question, no step.
    messages.clear();
    EXPECT_TRUE(CheckNonImageLayersAndAskToRasterize(*window, true, 0));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(doc().undoStore().undoCount(), 1);
}

// Two layers at different places: the dialog opens with empty fields and OK disabled; typed
// numbers enable OK and move both layers on OK.
TEST_F(LayerCommandsTest, ChangePositionDialog) {
    addShape({3, 4, 5, 5});
    addShape({8, 1, 5, 5});
    select({1, 2});
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmChangePosition*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Change Position");
        auto* x = dialog->findChild<QLineEdit*>("edX");
        auto* y = dialog->findChild<QLineEdit*>("edY");
        auto* ok = dialog->findChild<QPushButton*>("btnOK");
        EXPECT_TRUE(x->text().isEmpty());
        EXPECT_TRUE(y->text().isEmpty());
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(x, "-12");
        EXPECT_FALSE(ok->isEnabled()); // Y still empty
        QTest::keyClicks(y, "7.5");
        EXPECT_FALSE(ok->isEnabled());
        y->setText("+7");
        EXPECT_TRUE(ok->isEnabled());
        checked = true;
        ok->click();
    });
    trigger("ActionLayerChangePosition");
    ASSERT_TRUE(checked);
    for (int i : {1, 2})
        EXPECT_EQ(doc().layers().at(i).properties().rect().topLeft(), QPointF(-12, 7));
    EXPECT_EQ(doc().undoStore().undoCaption(0), "Change Position");

    // Same position now: the fields start filled.
    TfrmChangePosition form;
    form.setPosition(layerops::commonPosition(doc()));
    EXPECT_EQ(form.findChild<QLineEdit*>("edX")->text(), "-12");
    EXPECT_TRUE(form.findChild<QPushButton*>("btnOK")->isEnabled());
}

// Menu commands run on the selected layers, record their caption and mark the variant modified;
// the commands that need the selection tools stay disabled and say why.
TEST_F(LayerCommandsTest, MenuCommandsAndTheirStates) {
    addText({2, 2, 10, 5}).properties().flip = FlipDir::Horizontal;
    select({1});
    trigger("ActionLayerTransform_FlipHorizontally");
    EXPECT_EQ(doc().layers().at(1).properties().flip, FlipDir::None);
    EXPECT_EQ(doc().undoStore().undoCaption(0), "Horizontal Flip");
    EXPECT_TRUE(doc().isModified());
    EXPECT_EQ(window->action("ActionUndo")->text(), "Undo Horizontal Flip");

    trigger("ActionLayerTransform_Rotate90");
    EXPECT_EQ(doc().layers().at(1).properties().rotation, -90);

    for (const char* name :
         {"ActionLayerTransform_Crop", "ActionLayerTransform_Warp", "ActionLayerTransform_Perspective"}) {
        EXPECT_FALSE(window->action(name)->isEnabled()) << name;
        EXPECT_EQ(window->action(name)->toolTip(), "This command is not available yet.") << name;
    }

    // Unset This Mask only for a mask; it makes the mask an ordinary layer grouped with the one
    // below.
    EXPECT_FALSE(window->action("ActionLayerUnsetThisMask")->isEnabled());
    trigger("ActionLayerMaskAddShape");
    EXPECT_EQ(doc().undoStore().undoCaption(0), "Add shape mask");
    ASSERT_EQ(doc().layers().count(), 3);
    EXPECT_TRUE(doc().layers().at(2).properties().isMask);
    EXPECT_TRUE(doc().layers().at(2).properties().maskInverted);
    select({2});
    trigger("ActionLayerUnsetThisMask");
    const LayerProperties& p = doc().layers().at(2).properties();
    EXPECT_FALSE(p.isMask);
    EXPECT_TRUE(p.visible);
    EXPECT_TRUE(p.name.isEmpty());
    EXPECT_EQ(p.groupIndex, 1001); // 1000 went to the mask pair
    EXPECT_EQ(doc().layers().at(1).properties().groupIndex, 1001);
    EXPECT_EQ(doc().layers().selectedIndexes(), std::vector<int>{2});
    EXPECT_EQ(doc().undoStore().undoCaption(0), "Unset Mask");

    // Crop To Selected Layers with nothing selected warns and changes nothing.
    select({});
    const int steps = doc().undoStore().undoCount();
    trigger("ActionCropToSelected");
    EXPECT_EQ(messages.back(), "Select at least one layer.");
    EXPECT_EQ(doc().undoStore().undoCount(), steps);

    trigger("ImageEnViewLayersSelectAll1");
    EXPECT_EQ(doc().layers().selectedIndexes(), (std::vector<int>{0, 1, 2}));
    trigger("ImageEnViewLayersDeselectAll1");
    EXPECT_TRUE(doc().layers().selectedIndexes().empty());

    // Invalid rounding values are ignored without a word.
    select({0});
    messages.clear();
    for (const char* bad : {"abc", "101", "-5", ""})
        RoundCornersWithValue(*window, bad);
    EXPECT_EQ(doc().undoStore().undoCount(), steps);
    EXPECT_TRUE(messages.empty());
    RoundCornersWithValue(*window, "25");
    EXPECT_EQ(doc().undoStore().undoCaption(0), "Round Corners");

    trigger("ActionMergeAll");
    EXPECT_EQ(doc().layers().count(), 1);
    EXPECT_EQ(doc().undoStore().undoCaption(0), "Merge All Layers");
}

// Rotate with a free angle arms the rotate interaction for a layer; the background's dialog
// does not exist yet, which the command says.
TEST_F(LayerCommandsTest, FreeRotateArmsTheRotateInteraction) {
    addShape({3, 3, 8, 8});
    select({1});
    trigger("ActionLayerTransform_RotateSetAngle");
    VariantView* view = window->ActiveImageEnView();
    EXPECT_EQ(view->mouseInteractLayers(), MouseInteractLayers(MouseInteractLayerItem::RotateLayers));
    EXPECT_EQ(view->mouseInteractGeneral(), MouseInteractGeneral(MouseInteractItem::None));
    select({0});
    trigger("ActionLayerTransform_RotateSetAngle");
    EXPECT_EQ(messages.back(), "This command is not available yet.");
}

// Duplicate Into lists the other pages and copies the current layer there as "Paste Layer".
TEST_F(LayerCommandsTest, DuplicateIntoAnotherPage) {
    window->CreateEditorTab("/photos/b.png", 0, true, 20, 20, 1);
    Document& target = window->ActiveImageEnView()->document();
    window->pgcEditor()->setCurrentIndex(0);
    addShape({4, 5, 6, 7}).properties().name = "Star";
    select({1});
    QMenu* menu = window->action("ActionLayerDuplicateInto")->menu();
    ASSERT_TRUE(menu);
    UpdateLayerCopyToList(*window);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_TRUE(window->action("ActionLayerDuplicateInto")->isEnabled());
    menu->actions().front()->trigger();
    ASSERT_EQ(target.layers().count(), 2);
    EXPECT_EQ(target.layers().at(1).properties().name, "Star");
    EXPECT_NE(target.layers().at(1).id(), doc().layers().at(1).id());
    EXPECT_EQ(target.undoStore().undoCaption(0), "Paste Layer");
    EXPECT_EQ(doc().layers().count(), 2);
}

// A file the readers refuse gives their message and adds nothing; a picture becomes a mask
// stretched over each selected layer.
TEST_F(LayerCommandsTest, MaskFromImageFile) {
    QTemporaryDir dir;
    const QString bad = dir.filePath("broken.png");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG\r\n\x1a\nnot really");
    }
    addShape({1, 2, 12, 9});
    select({1});
    AddImageMaskFromFile(*window, bad);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages.front().startsWith("Unable to open file:")) << messages.front().toStdString();
    EXPECT_EQ(doc().layers().count(), 2);

    const QString good = dir.filePath("mask.png");
    QImage picture(4, 3, QImage::Format_Grayscale8);
    picture.fill(100);
    ASSERT_TRUE(picture.save(good));
    AddImageMaskFromFile(*window, good);
    ASSERT_EQ(doc().layers().count(), 3);
    const LayerProperties& p = doc().layers().at(2).properties();
    EXPECT_TRUE(p.isMask);
    EXPECT_EQ(p.rect(), QRectF(1, 2, 12, 9));
    EXPECT_EQ(p.groupIndex, doc().layers().at(1).properties().groupIndex);
    EXPECT_EQ(doc().undoStore().undoCaption(0), "Add image mask");
}

// A project file keeps every property the layer commands set: masks, inverted masks, groups,
// flips, turns, names and the hidden state.
TEST_F(LayerCommandsTest, ProjectFileKeepsMaskedGroupedFlippedStack) {
    Layer& text = addText({2, 3, 20, 10});
    text.properties().flip = FlipDir::Vertical;
    text.properties().rotation = -90;
    addShape({5, 6, 7, 8}).properties().flip = FlipDir::Horizontal;
    select({1, 2});
    layerops::MaskTexts texts;
    texts.maskName = "Mask for underlying layer";
    texts.maskText = "This is Mask";
    texts.fontFamily = textMaskFont(&texts.bold);
    ASSERT_TRUE(layerops::addMasks(doc(), layerops::MaskKind::Text, texts, "Add shape mask"));
    ASSERT_TRUE(layerops::addMasks(doc(), layerops::MaskKind::Empty, texts, "Add empty mask"));

    QTemporaryDir dir;
    const QString path = dir.filePath("stack.kstv");
    QString error;
    const Document* variants[] = {&doc()};
    ASSERT_TRUE(ProjectFile::write(path, variants, &error)) << error.toStdString();
    ProjectReadResult read = ProjectFile::readAll(path);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    ASSERT_EQ(read.variants.size(), 1u);
    const LayerStack& a = doc().layers();
    const LayerStack& b = read.variants.front()->layers();
    ASSERT_EQ(a.count(), b.count());
    for (int i = 0; i < a.count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.at(i).kind(), b.at(i).kind());
        LayerProperties pa = a.at(i).properties();
        LayerProperties pb = b.at(i).properties();
        EXPECT_EQ(pa.isMask, pb.isMask);
        EXPECT_EQ(pa.maskInverted, pb.maskInverted);
        EXPECT_EQ(pa.groupIndex, pb.groupIndex);
        EXPECT_EQ(pa.flip, pb.flip);
        EXPECT_EQ(pa.rotation, pb.rotation);
        EXPECT_EQ(pa.visible, pb.visible);
        EXPECT_EQ(pa.name, pb.name);
        EXPECT_EQ(pa.rect(), pb.rect());
        EXPECT_EQ(pa, pb);
        EXPECT_TRUE(a.at(i).sameContent(b.at(i)));
    }
    // Bottom up: background, text, its empty mask, its text mask, shape, its empty mask, its
    // text mask.
    ASSERT_EQ(b.count(), 7);
    EXPECT_EQ(b.at(3).kind(), LayerKind::Text);
    EXPECT_TRUE(b.at(3).properties().isMask);
    EXPECT_TRUE(b.at(3).properties().maskInverted);
    EXPECT_FALSE(b.at(2).properties().maskInverted);
    EXPECT_EQ(b.at(4).properties().flip, FlipDir::Horizontal);
    EXPECT_EQ(b.at(1).properties().groupIndex, b.at(2).properties().groupIndex);
}
