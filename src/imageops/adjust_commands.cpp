/*
 * Wires each adjustment and filter menu action to a preview-then-apply procedure.
 * installAdjustCommands walks a static table and connects every action whose pages are available:
 * rows with an undo caption go to runAdjustment, rows without one go to runFilter. Both call
 * askSteps to open the preview dialog and get the confirmed steps, then apply them to layer pixels
 * through runLongOperation, off the user-interface thread. A single layer goes through
 * applyToCurrent, which pushes a pixels command, or a stack command when the size changed. finish
 * always runs last, to mark the document and refresh the window or simply repaint.
 */
#include "imageops/adjust_commands.h"

#include "engine/document/commands/layer_pixels_command.h"
#include "engine/document/commands/layer_stack_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/history/undo_store.h"
#include "engine/proc/effects/effect_catalogue.h"
#include "engine/proc/effects/effects.h"
#include "imageops/long_operation.h"
#include "imageops/preview_dialog.h"
#include "layers/history_panel.h"
#include "layers/layer_commands.h"
#include "services/editor_window.h"
#include "services/translation/translator.h"
#include "tools/tool_framework.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QDir>
#include <QRegularExpression>

#include <cmath>

namespace kestrova {

namespace {

using P = PreviewPage;

// Function-local static holding the test driver. Null means askSteps runs the dialog modally;
// setPreviewDialogDriver assigns through the returned reference.
PreviewDialogDriver& driver() {
    static PreviewDialogDriver d = nullptr;
    return d;
}

// One menu command. A non-null undoCaption sends the action to runAdjustment and also names the
// multi-layer undo step. A null one sends it to runFilter, which passes category on to the dialog.
struct AdjustmentRow {
    const char* action;
    PreviewPages pages;
    const char* undoCaption; // several layers; null: the single-layer procedure (a filter)
    int category = 0;        // the "All Filters" page narrowed to a category of the catalogue
};

// The first row groups eleven pages into one dialog. ReplaceColor has a null caption, so it runs
// as a single-layer filter. The OtherEffects rows share one page and differ only in category: 0
// shows the whole catalogue, and 1 to 8 also show that category's list.
const std::vector<AdjustmentRow>& commandTable() {
    static const std::vector<AdjustmentRow> rows = {
        {"ActionAllAdjustments",
         {P::BrightnessContrastExposure, P::TempTintSat, P::HSL_, P::RGB, P::Equalize, P::GrayScaleBalance, P::HSLCol,
          P::AutoEnhance, P::ColorCurve, P::Levels, P::ReplaceColor},
         KTR("Color Adjustments")},
        {"ActionAdjustBrightnessContrastExposure", {P::BrightnessContrastExposure},
         KTR("Brightness / Contrast / Exposure")},
        {"ActionAdjustTempTintSat", {P::TempTintSat}, KTR("Adjust Hue / Saturation / Value")},
        {"ActionAdjustColorBalance", {P::RGB}, KTR("Adjust R / G / B")},
        {"ActionAdjustColorChange_Range", {P::HSL_}, KTR("Adjust Hue / Saturation / Luminosity")},
        {"ActionAdjustColorChange_Pick", {P::ReplaceColor}, nullptr},
        {"ActionAdjustColorCurve", {P::ColorCurve}, KTR("Adjust Color Curve")},
        {"ActionAdjustLevels", {P::Levels}, KTR("Adjust Levels")},
        {"ActionAdjustEqualization", {P::Equalize}, KTR("Adjust Equalization")},
        {"ActionAdjustGrayScaleBalance", {P::GrayScaleBalance}, KTR("Grayscale Balance")},
        {"ActionAdjustColorization", {P::HSLCol}, KTR("Colorize")},
        {"ActionAdjustAutoenhance", {P::AutoEnhance}, KTR("Automatic Enhancement")},
        {"ActionFilterCustomFilter", {P::UserFilt}, nullptr},
        {"ActionFiltersBlurSmoothDenoise", {P::Smoothing}, nullptr},
        {"ActionFilterSharpen", {P::Sharpen}, nullptr},
        {"ActionFilterShadow", {P::SoftShadow}, nullptr},
        {"ActionFilterMorphing", {P::Morph}, nullptr},
        {"ActionFilterBumpMap", {P::BumpMap}, nullptr},
        {"ActionFilterGradientMap", {P::GradientMap}, nullptr},
        {"ActionEffects_Browser", {P::OtherEffects}, nullptr, 0},
        {"ActionFilterDistortion", {P::OtherEffects}, nullptr, 1},
        {"ActionLensCorrection", {P::OtherEffects}, nullptr, 2},
        {"ActionFilterDrawing", {P::OtherEffects}, nullptr, 3},
        {"ActionFilterPixelize", {P::OtherEffects}, nullptr, 4},
        {"ActionFilterDilateErode", {P::OtherEffects}, nullptr, 5},
        {"ActionFilterTexture", {P::OtherEffects}, nullptr, 6},
        {"ActionFilterFrames", {P::OtherEffects}, nullptr, 7},
        {"ActionFilterDecoration", {P::OtherEffects}, nullptr, 8},
    };
    return rows;
}

// Opens the dialog on `source`; the confirmed steps, or none on Cancel (or with nothing changed).
std::optional<std::pair<PreviewSteps, QString>> askSteps(EditorWindow& window, const Bitmap& source,
                                                         const PreviewPages& pages, int category = 0) {
    // A null bitmap, or one where both sides are below 2 (1x1), opens no dialog. A 1x5 bitmap
    // still passes, because only one side is short.
    if (source.isNull() || (source.width() < 2 && source.height() < 2))
        return std::nullopt; // nothing to preview
    PreviewDialog dialog(window, source, pages, window.widget(), category);
    // A driver replaces exec entirely; the result read below is whatever state the driver left the
    // dialog in.
    if (driver())
        driver()(dialog);
    else
        dialog.exec();
    if (dialog.result() != QDialog::Accepted)
        return std::nullopt;
    // fullSizeSteps rather than steps: each scale field is rewritten to undo the preview's shrink.
    // An empty list, such as a multi-page dialog where nothing was changed, is treated like
    // Cancel.
    PreviewSteps steps = dialog.fullSizeSteps();
    if (steps.empty())
        return std::nullopt;
    // The dialog's caption names the single-layer undo step; the multi-layer path uses the table's
    // caption instead.
    return std::pair(std::move(steps), dialog.appliedCaption());
}

// Why `steps` gave no picture: an effect's overlay picture that cannot be read is named.
QString failureText(const PreviewSteps& steps) {
    // Anchored at the start or after a ';', so only the "method" key itself matches and no key
    // that merely ends in "method" does.
    static const QRegularExpression method(QStringLiteral("(^|;)method=(\\d+)"));
    for (const PreviewStep& step : steps) {
        if (step.operation != QLatin1String("effects"))
            continue;
        // A missing method gives an empty capture, which toInt turns into 0.
        const int n = method.match(step.params).captured(2).toInt();
        // The first effects step with a nonzero overlay number decides the message. For example,
        // number 12 names the file "12.dt" in the overlay folder.
        if (const int picture = effectOverlayNumber(n)) {
            const QString path = QDir(effectOverlayFolder()).filePath(QStringLiteral("%1.dt").arg(picture));
            return TranslateString(QStringLiteral("The overlay picture could not be read:")) + QStringLiteral(" \"") +
                   QDir::toNativeSeparators(path) + QLatin1Char('"');
        }
    }
    // No step uses an overlay picture, so the message stays generic.
    return TranslateString(QStringLiteral("The operation could not be applied to this picture."));
}

// Called at the end of both procedures even after Cancel, so the tool tabs are refreshed either
// way. Only a real change marks the document modified, signals and refreshes the history list;
// otherwise the view is just repainted.
void finish(EditorWindow& window, VariantView& view, bool changed) {
    if (changed) {
        view.document().setModified(true);
        view.documentChanged();
        emit view.imageChanged();
        UpdateHistoryList(window);
    } else {
        view.update();
    }
    // ToolFramework::of can return null, so the tab update is skipped then.
    if (ToolFramework* tools = ToolFramework::of(window))
        tools->UpdateTabsOfPageControlLeftTop(nullptr);
}

// With an image selection in the view, the operation's result is kept only inside it (the
// layer's pixels start at its position on the canvas).
Bitmap keptInSelection(VariantView& view, const RasterLayer& layer, const Bitmap& before, const Bitmap& result) {
    // Mixing result and original needs the same geometry, so a result whose size changed is kept
    // whole even when there is a selection.
    if (!view.hasSelection() || result.size() != before.size())
        return result;
    const LayerProperties& p = layer.properties();
    // The layer position is rounded to whole pixels with lround, which rounds halves away from
    // zero: posX 10.5 gives 11 and -2.5 gives -3.
    return restrictToSelection(before, result, view.selection(),
                               QPoint(int(std::lround(p.posX)), int(std::lround(p.posY))));
}

// Applies `steps` to the current image layer of `view` as one undo step captioned `caption`.
bool applyToCurrent(EditorWindow& window, VariantView& view, const PreviewSteps& steps, const QString& caption) {
    // Only raster layers are processed; any other current layer leaves everything unchanged.
    auto* layer = dynamic_cast<RasterLayer*>(view.document().layers().current());
    if (!layer)
        return false;
    // The original is copied and captured by value, so the worker never touches the layer itself.
    // The copy later feeds selection mixing and the undo command.
    const Bitmap before = layer->bitmap();
    bool aborted = false;
    // Blocks here, with the window kept painting, until the worker returns or is aborted.
    const Bitmap result = runLongOperation(
        window, [before, steps](const OperationHooks& hooks) { return applyPreviewSteps(before, steps, hooks); },
        &aborted);
    // A null result means aborted or failed; the aborted flag tells the two apart, so only a
    // failure shows an error.
    if (result.isNull()) {
        // Aborted: the layer is as it was. Failed: say why, and the layer is as it was too.
        if (!aborted)
            TranslatedMessageDlg(failureText(steps), MsgDlgType::Error, mbOK);
        return false;
    }
    // The stack command is built before the layer is changed, so it holds the state before the
    // change; it is pushed only after the change.
    if (result.size() != before.size()) {
        // The operation changed the layer's size (a shadow, a reflection, a crop): the layer's
        // box follows, and the step keeps the whole stack as it was.
        auto command = std::make_unique<LayerStackCommand>(caption, view.document());
        LayerProperties& p = layer->properties();
        // The layer's box scales by the ratio of pixel sizes, and max(1, …) avoids dividing by
        // zero. For example, width 200 with the bitmap going from 100 to 120 pixels becomes 240.
        p.width *= double(result.width()) / std::max(1, before.width());
        p.height *= double(result.height()) / std::max(1, before.height());
        layer->setBitmap(result);
        view.document().undoStore().push(std::move(command));
        return true;
    }
    // The selection is applied first; fromChange then compares the layer's new pixels with
    // `before`. When it yields no command, nothing is pushed and the call reports no change.
    layer->setBitmap(keptInSelection(view, *layer, before, result));
    auto command = LayerPixelsCommand::fromChange(caption, *layer, before);
    if (!command)
        return false;
    view.document().undoStore().push(std::move(command));
    return true;
}

} // namespace

// Pass null to go back to the modal dialog.
void setPreviewDialogDriver(PreviewDialogDriver d) {
    driver() = d;
}

// Multi-layer procedure: one selected or current layer behaves like a filter, while several are
// previewed together and changed as one undo step.
bool runAdjustment(EditorWindow& window, const PreviewPages& pages, const char* undoCaption) {
    VariantView* view = window.ActiveImageEnView();
    // The view is read again after the rasterize check rather than keeping the pointer from before
    // it.
    if (!view || !CheckNonImageLayersAndAskToRasterize(window, true, 0))
        return false;
    view = window.ActiveImageEnView();
    Document& doc = view->document();
    std::vector<int> selected = doc.layers().selectedIndexes();
    // No layer selected: the current one is what the user works on.
    if (selected.empty() && doc.layers().currentIndex() >= 0)
        selected = {doc.layers().currentIndex()};
    bool changed = false;
    // One layer is made current first, because applyToCurrent works on the current layer.
    if (selected.size() == 1) {
        doc.layers().setCurrentIndex(selected.front());
        auto* layer = dynamic_cast<RasterLayer*>(doc.layers().current());
        if (layer)
            if (auto confirmed = askSteps(window, layer->bitmap(), pages))
                changed = applyToCurrent(window, *view, confirmed->first, confirmed->second);
    } else if (!selected.empty()) {
        // The selected layers flattened as they show, previewed as one picture.
        std::unique_ptr<Document> copy = doc.duplicate();
        for (int i = 0; i < copy->layers().count(); ++i)
            copy->layers().at(i).properties().visible &= doc.layers().isSelected(i);
        const Bitmap flattened = copy->mergeAll(true);
        // The copy is freed before the dialog opens.
        copy.reset();
        if (auto confirmed = askSteps(window, flattened, pages)) {
            // Built before any layer changes, so the stack command holds the state before the
            // change; it is pushed only if all layers succeed.
            auto command = std::make_unique<LayerStackCommand>(QString::fromUtf8(undoCaption), doc);
            std::vector<RasterLayer*> layers;
            std::vector<Bitmap> sources;
            // Non-raster layers are skipped, which keeps layers and sources parallel index for
            // index.
            for (int i : selected)
                if (auto* l = dynamic_cast<RasterLayer*>(&doc.layers().at(i))) {
                    layers.push_back(l);
                    sources.push_back(l->bitmap());
                }
            std::vector<Bitmap> results(sources.size());
            // The steps are copied into the worker, while sources and results are shared by
            // reference. That is valid because runLongOperation does not return until the worker
            // has finished.
            const PreviewSteps steps = confirmed->first;
            const Bitmap done = runLongOperation(window, [&sources, &results, steps](const OperationHooks& hooks) {
                for (size_t k = 0; k < sources.size(); ++k) {
                    OperationHooks part;
                    part.cancelled = hooks.cancelled;
                    // Each layer gets an equal slice of the bar. For example, with 4 layers, layer
                    // 2 at 50% reports (200 + 50) / 4 = 62.
                    part.progress = [&hooks, k, n = sources.size()](int p) { hooks.report(int((100 * k + p) / n)); };
                    results[k] = applyPreviewSteps(sources[k], steps, part);
                    // A single failed layer fails the whole set, and no layer is written.
                    if (results[k].isNull())
                        return Bitmap();
                }
                // The pixels live in `results`; this non-null bitmap only tells the caller that
                // everything succeeded. An abort still gives null, because runLongOperation
                // discards the result then.
                return Bitmap(1, 1, PixelFormat::Gray8); // a token: all done
            });
            // All layers are written only after every result exists, each mixed with the selection
            // against its own original.
            if (!done.isNull()) {
                for (size_t k = 0; k < layers.size(); ++k)
                    layers[k]->setBitmap(keptInSelection(*view, *layers[k], sources[k], results[k]));
                doc.undoStore().push(std::move(command));
                changed = true;
            }
        }
    }
    // Runs on every path after the view check, including Cancel.
    finish(window, *view, changed);
    return changed;
}

// Single-layer procedure: several selected layers are refused before rasterizing is offered, and
// the current layer is used.
bool runFilter(EditorWindow& window, const PreviewPages& pages, int category) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return false;
    if (view->document().layers().selectedIndexes().size() > 1) {
        TranslatedMessageDlg(QStringLiteral("Select single layer."), MsgDlgType::Warning, mbOK);
        return false;
    }
    if (!CheckNonImageLayersAndAskToRasterize(window, true, 0))
        return false;
    // The view is read again after the rasterize check, as in runAdjustment.
    view = window.ActiveImageEnView();
    bool changed = false;
    if (auto* layer = dynamic_cast<RasterLayer*>(view->document().layers().current()))
        if (auto confirmed = askSteps(window, layer->bitmap(), pages, category))
            changed = applyToCurrent(window, *view, confirmed->first, confirmed->second);
    finish(window, *view, changed);
    return changed;
}

void installAdjustCommands(EditorWindow& window) {
    for (const AdjustmentRow& row : commandTable()) {
        // A row whose pages are all unavailable gets no connection.
        if (availablePages(row.pages).empty())
            continue; // its operations are not built yet: the command stays disabled
        // Row fields are copied into the lambda. The window is captured by reference, so the
        // connection relies on the window outliving its actions.
        const PreviewPages pages = row.pages;
        const char* caption = row.undoCaption;
        const int category = row.category;
        window.connectAction(QString::fromLatin1(row.action), [&window, pages, caption, category] {
            if (caption)
                runAdjustment(window, pages, caption);
            else
                runFilter(window, pages, category);
        });
    }
}

} // namespace kestrova
