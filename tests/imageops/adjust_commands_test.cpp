// The Colors and Filters commands on the real main window: the preview dialog, the single- and
// several-layer procedures, their undo steps, Cancel and the single-layer rule of the filters.
#include "app/window/main_window.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/history/undo_store.h"
#include "engine/proc/effects/effects.h"
#include "engine/proc/params/op_registry.h"
#include "imageops/adjust_commands.h"
#include "imageops/curve_editor.h"
#include "imageops/preview_dialog.h"
#include "support/window_test.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QMouseEvent>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kestrova;

namespace {

std::function<void(PreviewDialog&)> g_answer;
int g_opened = 0;

// SetUp installs this as the preview dialog driver, so each dialog a command shows is counted and
// passed to g_answer. When g_answer is empty, nothing acts on the dialog.
void driveDialog(PreviewDialog& dialog) {
    ++g_opened;
    if (g_answer)
        g_answer(dialog);
}

// The loop pumps events in 20 ms slices until no render is pending and a preview image exists. It
// gives up after 10 s, so a render that never finishes leaves the following expectations to fail.
void waitForPreview(PreviewDialog& dialog) {
    QElapsedTimer t;
    t.start();
    while ((dialog.previewPending() || dialog.previewImage().isNull()) && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

class AdjustCommandsTest : public test::WindowTest {
protected:
    // The globals outlive each fixture, so the count and the answer are reset here. TearDown
    // removes the driver before the window test base is torn down.
    void SetUp() override {
        WindowTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->show();
        g_opened = 0;
        g_answer = nullptr;
        setPreviewDialogDriver(&driveDialog);
    }
    void TearDown() override {
        setPreviewDialogDriver(nullptr);
        WindowTest::TearDown();
    }

    // A 1600 × 900 page whose background is a colour ramp (no two rows alike).
    VariantView* openRamp() {
        // The page is filled with red x/8, green 40 + y/8 and blue 200 - x/16. For example, pixel
        // (800, 400) holds (100, 90, 150). documentChanged and an event pass make the view pick up
        // the direct writes to the bitmap.
        VariantView* v = window->CreateEditorTab("/photos/adjust.png", 0, true, 1600, 900, 1, Qt::white, 72);
        Bitmap& b = static_cast<RasterLayer&>(v->document().layers().at(0)).bitmap();
        for (int y = 0; y < b.height(); ++y) {
            std::uint8_t* row = b.row(y);
            for (int x = 0; x < b.width(); ++x) {
                row[3 * x] = std::uint8_t(x / 8);
                row[3 * x + 1] = std::uint8_t(40 + y / 8);
                row[3 * x + 2] = std::uint8_t(200 - x / 16);
            }
        }
        v->documentChanged();
        QApplication::processEvents();
        return v;
    }

    // The helper starts from the operation's default text and replaces one key's value. The
    // pattern needs the key to start the text or follow ';', so only a whole key matches, and \1
    // puts the separator back. For example, "a=1;gamma=1.00" with gamma set to 1.80 becomes
    // "a=1;gamma=1.80".
    static QString text(const char* op, const QString& key, const QString& value) {
        QString t = findOperation(op)->defaults;
        return t.replace(QRegularExpression(QStringLiteral("(^|;)%1=[^;]*").arg(key)),
                         QStringLiteral("\\1%1=%2").arg(key, value));
    }

    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(AdjustCommandsTest, OneLayerGetsThePreviewedAdjustmentAsOneStep) {
    VariantView* view = openRamp();
    ASSERT_TRUE(view);
    auto& layer = static_cast<RasterLayer&>(view->document().layers().at(0));
    const Bitmap before = layer.bitmap();
    g_answer = [](PreviewDialog& d) {
        waitForPreview(d);
        const QImage untouched = d.previewImage();
        // On the 1600 × 900 page, the preview copy is bounded by kPreviewSide on its longer side.
        EXPECT_LE(std::max(untouched.width(), untouched.height()), PreviewDialog::kPreviewSide);
        auto* brightness = d.findChild<QDoubleSpinBox*>("brightnessContrastExposure_brightness");
        ASSERT_TRUE(brightness);
        // A quick drag: only the last value's render is kept.
        for (int v : {5, 12, 20, 33})
            brightness->setValue(v);
        waitForPreview(d);
        EXPECT_NE(d.previewImage(), untouched);
        // After the four quick changes, a single pending step remains, holding the last value.
        EXPECT_EQ(d.steps().size(), 1u);
        EXPECT_EQ(d.appliedCaption(), "Brightness / Contrast / Exposure");
        d.accept();
    };
    // Accepting must add exactly one undo step and mark the document modified.
    const int steps = view->document().undoStore().undoCount();
    window->action("ActionAdjustBrightnessContrastExposure")->trigger();
    EXPECT_EQ(g_opened, 1);
    EXPECT_EQ(view->document().undoStore().undoCount(), steps + 1);
    EXPECT_TRUE(view->document().isModified());
    // The layer is what the operation makes of it at full size with the last value.
    const Bitmap expected =
        findOperation("brightnessContrastExposure")->apply(before, text("brightnessContrastExposure", "brightness", "33"), {});
    // The result must match applying the operation to the whole original bitmap with brightness
    // 33, which shows the preview copy's render is not what gets stored.
    EXPECT_EQ(layer.bitmap().toQImage(), expected.toQImage());
    EXPECT_NE(layer.bitmap().toQImage(), before.toQImage());
    window->action("ActionUndo")->trigger();
    EXPECT_EQ(static_cast<RasterLayer&>(view->document().layers().at(0)).bitmap().toQImage(), before.toQImage());

    // Cancel, and OK with nothing changed, leave the layer and the history alone.
    const int now = view->document().undoStore().undoCount();
    // A rejected dialog with a changed contrast, and an accepted Levels dialog with nothing
    // changed, must each leave the undo count and the pixels as they were.
    g_answer = [](PreviewDialog& d) {
        d.findChild<QDoubleSpinBox*>("brightnessContrastExposure_contrast")->setValue(40);
        d.reject();
    };
    window->action("ActionAdjustBrightnessContrastExposure")->trigger();
    g_answer = [](PreviewDialog& d) { d.accept(); };
    window->action("ActionAdjustLevels")->trigger();
    EXPECT_EQ(view->document().undoStore().undoCount(), now);
    EXPECT_EQ(static_cast<RasterLayer&>(view->document().layers().at(0)).bitmap().toQImage(), before.toQImage());
}

// The background and two 300 × 200 layers, placed at x 100 and 500, are all selected. Levels then
// runs once over the three.
TEST_F(AdjustCommandsTest, SeveralLayersAreAdjustedEachOnItsOwnInOneStep) {
    VariantView* view = openRamp();
    ASSERT_TRUE(view);
    Document& doc = view->document();
    for (int i = 0; i < 2; ++i) {
        Bitmap b(300, 200, PixelFormat::Rgb24);
        b.fill(i == 0 ? QColor(30, 160, 90) : QColor(220, 40, 120));
        doc.layers().append(std::make_unique<RasterLayer>(b, 100 + 400 * i, 100));
    }
    std::vector<Bitmap> before;
    for (int i = 0; i < 3; ++i) {
        doc.layers().setSelected(i, true);
        before.push_back(static_cast<RasterLayer&>(doc.layers().at(i)).bitmap());
    }
    g_answer = [](PreviewDialog& d) {
        waitForPreview(d);
        d.findChild<QDoubleSpinBox*>("levels_gamma")->setValue(1.8);
        d.accept();
    };
    const int steps = doc.undoStore().undoCount();
    window->action("ActionAdjustLevels")->trigger();
    // The three layers share a single undo step, captioned after the command.
    ASSERT_EQ(doc.undoStore().undoCount(), steps + 1);
    EXPECT_EQ(doc.undoStore().undoCaption(0), "Adjust Levels");
    for (int i = 0; i < 3; ++i) {
        // Each layer must equal the operation applied to its own earlier bitmap, not a shared or
        // merged image. One Undo restores all three.
        const Bitmap expected = findOperation("levels")->apply(before[size_t(i)], text("levels", "gamma", "1.80"), {});
        EXPECT_EQ(static_cast<RasterLayer&>(doc.layers().at(i)).bitmap().toQImage(), expected.toQImage()) << i;
    }
    window->action("ActionUndo")->trigger();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<RasterLayer&>(doc.layers().at(i)).bitmap().toQImage(), before[size_t(i)].toQImage()) << i;

    // A filter wants a single layer: the warning, and no dialog.
    messages.clear();
    // The three layers are still selected, so Sharpen must show its warning without opening a
    // dialog. g_opened therefore stays at 1 from the Levels run.
    window->action("ActionFilterSharpen")->trigger();
    EXPECT_EQ(g_opened, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), "Select single layer.");
}

TEST_F(AdjustCommandsTest, ColourCurveIsDrawnWithTheMouse) {
    VariantView* view = openRamp();
    ASSERT_TRUE(view);
    const Bitmap before = static_cast<RasterLayer&>(view->document().layers().at(0)).bitmap();
    g_answer = [](PreviewDialog& d) {
        // The dialog's widgets are found by object names formed from the operation key and the
        // parameter key.
        auto* editor = d.findChild<CurveEditor*>("colorCurve_curve");
        auto* channel = d.findChild<QComboBox*>("colorCurve_channel");
        ASSERT_TRUE(editor && channel);
        EXPECT_EQ(channel->count(), 4);
        d.show();
        editor->resize(260, 260);
        channel->setCurrentIndex(2); // green
        // Click on the diagonal's middle, drag the new point up: the green channel brightens.
        const QPointF mid(6 + 248 * 0.5, 6 + 248 * 0.5);
        QMouseEvent press(QEvent::MouseButtonPress, mid, editor->mapToGlobal(mid), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(editor, &press);
        const QPointF up(mid.x(), mid.y() - 60);
        QMouseEvent move(QEvent::MouseMove, up, editor->mapToGlobal(up), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(editor, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, up, editor->mapToGlobal(up), Qt::LeftButton, {}, {});
        QApplication::sendEvent(editor, &release);
        ASSERT_EQ(d.steps().size(), 1u);
        // The new point sits at input 128 on the green curve only. Red keeps its straight
        // diagonal.
        EXPECT_TRUE(d.steps().front().params.contains("green=0,0 128,"));
        EXPECT_TRUE(d.steps().front().params.contains("red=0,0 255,255"));
        d.accept();
    };
    window->action("ActionAdjustColorCurve")->trigger();
    const QImage after = static_cast<RasterLayer&>(view->document().layers().at(0)).bitmap().toQImage();
    const QRgb a = after.pixel(800, 400), b = before.toQImage().pixel(800, 400);
    // At (800, 400), the green value of 90 lies near the lifted middle of the curve, so it must
    // rise by more than 20 while red and blue stay exact.
    EXPECT_GT(qGreen(a), qGreen(b) + 20);
    EXPECT_EQ(qRed(a), qRed(b));
    EXPECT_EQ(qBlue(a), qBlue(b));
}

TEST_F(AdjustCommandsTest, EffectCataloguePagesFollowTheirCategoryAndThePreviewScale) {
    // 4000 wide: the preview copy is a quarter of it.
    VariantView* view = window->CreateEditorTab("/photos/effects.png", 0, true, 4000, 2000, 1, Qt::white, 72);
    ASSERT_TRUE(view);
    Bitmap& b = static_cast<RasterLayer&>(view->document().layers().at(0)).bitmap();
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            b.row(y)[3 * x + 1] = std::uint8_t((x / 40 + y / 40) % 2 ? 230 : 20); // a green chequer
    const Bitmap before = b;

    // Frame: the category list holds 74..107 under the tab caption "Frame".
    g_answer = [](PreviewDialog& d) {
        // Effects 74..107 make 34 entries, from "Frame: Abstract (1)" to "Frame: Abstract (10)".
        auto* narrowed = d.findChild<QListWidget*>("lbCategoryEffects");
        ASSERT_TRUE(narrowed);
        EXPECT_TRUE(narrowed->isVisibleTo(&d));
        ASSERT_EQ(narrowed->count(), 34);
        EXPECT_EQ(narrowed->item(0)->text(), "Frame: Abstract (1)");
        EXPECT_EQ(narrowed->item(33)->text(), "Frame: Abstract (10)");
        EXPECT_EQ(d.findChild<QTabWidget*>("pcPreviewPages")->tabText(0), "Frame");
        d.reject();
    };
    window->action("ActionFilterFrames")->trigger();
    EXPECT_EQ(g_opened, 1);
    // Texture starts on its first effect, "Old Paper", at that effect's own default.
    g_answer = [](PreviewDialog& d) {
        // The first parameter's label, and a value of 50, come from the Old Paper effect's own
        // defaults.
        EXPECT_EQ(d.findChild<QListWidget*>("lbCategoryEffects")->currentItem()->text(), "Old Paper");
        EXPECT_EQ(d.findChild<QLabel*>("lblEfValue1")->text(), "Intensity:");
        EXPECT_EQ(d.findChild<QSpinBox*>("EfValue1")->value(), 50);
        d.reject();
    };
    window->action("ActionFilterTexture")->trigger();

    // All Filters: Blur shows one slider, Tile two; Blur 4 on the quarter preview is 16 on the image.
    g_answer = [](PreviewDialog& d) {
        // The full list shows every effect and hides the category list. Row 20 is Tile, with two
        // parameters, and row 10 is Blur, with one parameter ranging 1..30.
        auto* all = d.findChild<QListWidget*>("lbEffects");
        ASSERT_TRUE(all);
        EXPECT_FALSE(d.findChild<QListWidget*>("lbCategoryEffects")->isVisibleTo(&d));
        EXPECT_DOUBLE_EQ(d.previewScale(), 0.25);
        all->setCurrentRow(20); // Tile
        EXPECT_EQ(d.findChild<QLabel*>("lblEfValue1")->text(), "Horizontal:");
        EXPECT_EQ(d.findChild<QSpinBox*>("EfValue2")->value(), 3);
        EXPECT_FALSE(d.findChild<QSpinBox*>("EfValue3")->isVisibleTo(&d));
        all->setCurrentRow(10); // Blur
        EXPECT_EQ(d.findChild<QLabel*>("lblEfValue1")->text(), "Radius:");
        auto* radius = d.findChild<QSpinBox*>("EfValue1");
        EXPECT_EQ(radius->value(), 4);
        EXPECT_EQ(radius->minimum(), 1);
        EXPECT_EQ(radius->maximum(), 30);
        EXPECT_FALSE(d.findChild<QSpinBox*>("EfValue2")->isVisibleTo(&d));
        ASSERT_EQ(d.fullSizeSteps().size(), 1u);
        // The full-size step carries the 4× scale of the preview copy, so the size is scaled back
        // up when applied to the whole image.
        EXPECT_TRUE(d.fullSizeSteps().front().params.contains("scale=4"));
        d.accept();
    };
    window->action("ActionEffects_Browser")->trigger();
    // Sizes on the picture shrink with the preview copy: radius 8 previews as 2.
    g_answer = [](PreviewDialog& d) {
        // A radius of 8 at full size becomes 8 × 0.25 = 2 in the preview step. The dialog is
        // rejected, so this leaves the layer alone.
        d.findChild<QDoubleSpinBox*>("morphology_radius")->setValue(8);
        ASSERT_EQ(d.previewSteps().size(), 1u);
        EXPECT_TRUE(d.previewSteps().front().params.contains(";radius=2"));
        EXPECT_TRUE(d.fullSizeSteps().front().params.contains(";radius=8"));
        d.reject();
    };
    window->action("ActionFilterMorphing")->trigger();
    // The expected layer is effect 10 with value 4 at context scale 4. That is the accepted Blur
    // step, since the Frame, Texture and Morphing dialogs were all rejected.
    EffectContext ctx;
    ctx.scale = 4;
    const Bitmap expected = applyEffect(before, EffectParams{10, 4, 0, 0, QColor(Qt::black)}, ctx);
    EXPECT_EQ(static_cast<RasterLayer&>(view->document().layers().at(0)).bitmap().toQImage(), expected.toQImage());
}

TEST_F(AdjustCommandsTest, AMissingOverlayPictureIsNamedAndChangesNothing) {
    VariantView* view = openRamp();
    ASSERT_TRUE(view);
    // The overlay folder is swapped for an empty temporary one. It is restored straight after the
    // trigger and before any ASSERT can return early, so later tests see the real folder.
    const QString folder = effectOverlayFolder();
    QTemporaryDir empty;
    setEffectOverlayFolder(empty.path());
    const QImage before = static_cast<RasterLayer&>(view->document().layers().at(0)).bitmap().toQImage();
    const int steps = view->document().undoStore().undoCount();
    messages.clear();
    g_answer = [](PreviewDialog& d) { d.accept(); }; // Old Paper, whose 1.dt is missing
    window->action("ActionFilterTexture")->trigger();
    setEffectOverlayFolder(folder);
    ASSERT_EQ(messages.size(), 1u);
    // The message must name the full path of the missing file in the empty folder. No undo step is
    // added and the pixels stay unchanged.
    EXPECT_TRUE(messages.front().startsWith("The overlay picture could not be read:"));
    EXPECT_TRUE(messages.front().contains(QDir(empty.path()).filePath("1.dt")));
    EXPECT_EQ(view->document().undoStore().undoCount(), steps);
    EXPECT_EQ(static_cast<RasterLayer&>(view->document().layers().at(0)).bitmap().toQImage(), before);
}
