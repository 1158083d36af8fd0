/*
 * Wires the AI menu actions of an editor window to requests sent through the shared AI client.
 * installAiCommands creates each window's progress and key dialogs, keeps them in a per-window map
 * that is erased when the window is destroyed, and connects each row of the command table to
 * runCommand. runCommand checks the key and prepares the current raster layer: it cuts the
 * selection and resamples to the shown size. It then captures the layer, asks for parameters on a
 * card of the progress dialog and starts an AiJob whose finished callback calls land. land checks
 * that the view, the layer and the answer's size still fit, then writes the picture into the layer
 * as one undo step, or into a copy of the document shown as a new variant.
 */
#include "ai/commands/ai_commands.h"

#include "ai/ai_job.h"
#include "ai/ai_log.h"
#include "ai/ai_service_client.h"
#include "ai/forms/form_ai_progress.h"
#include "ai/forms/form_api_key.h"
#include "engine/document/commands/layer_pixels_command.h"
#include "engine/document/commands/layer_stack_command.h"
#include "engine/document/document.h"
#include "engine/document/raster_layer.h"
#include "engine/document/selection.h"
#include "engine/history/undo_store.h"
#include "engine/proc/canvas_resize.h"
#include "engine/proc/resample.h"
#include "layers/history_panel.h"
#include "layers/layer_commands.h"
#include "project/variant_view_config.h"
#include "services/editor_window.h"
#include "services/settings/settings_store.h"
#include "services/translation/translator.h"
#include "tools/tool_framework.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <map>
#include <memory>

namespace kestrova {

namespace {

// The kinds of request; runCommand picks the AiRequest factory, the parameter card and the
// expected answer size by this value, and land treats Upscale specially when the size changes.
enum class Command {
    Erase,
    Replace,
    ReplaceByDescription,
    Recolor,
    RemoveBackground,
    ReplaceBackground,
    Outpaint,
    Upscale
};

// One menu entry: the object name of the action it is connected to, the untranslated caption and
// the command it runs.
struct CommandRow {
    const char* action;
    const char* caption; // the menu caption, which names the undo step and the new variant
    Command command;
};

// installAiCommands connects one action per row; the captions are only marked here and are
// translated each time the command runs.
const CommandRow kCommands[] = {
    {"ActionAI_Erase", KTR("Erase selected area"), Command::Erase},
    {"ActionAI_Replace", KTR("Replace selected area"), Command::Replace},
    {"ActionAI_ReplaceByDescription", KTR("Find and replace object"), Command::ReplaceByDescription},
    {"ActionAI_Recolor", KTR("Find and recolor object"), Command::Recolor},
    {"ActionAI_RemoveBackground", KTR("Remove the background"), Command::RemoveBackground},
    {"ActionAI_ReplaceBackground", KTR("Replace background"), Command::ReplaceBackground},
    {"ActionAI_Outpaint", KTR("Extend in any direction"), Command::Outpaint},
    {"ActionAI_Upscale", KTR("Upscale"), Command::Upscale},
};

// Settings key read by aiResultAsNewVariant and written as 1 or 0 by setAiResultAsNewVariant.
const QString kNewVariantSetting = QStringLiteral("AIResultAsNewVariant");

// Process-wide and shared by every window; it stays empty until setAiSelectionProvider is called,
// and while empty the erase and replace commands only ask the user to select.
AiSelectionProvider& selectionProvider() {
    static AiSelectionProvider p;
    return p;
}

// The dialogs of one window, both parented to the window's widget; the map entry only holds the
// pointers.
struct AiState {
    TFormAIProgress* progress = nullptr;
    TFormAPIKey* keyForm = nullptr;
};

// Keyed by window address; an entry is made on the first stateOf call and erased by the destroyed
// connection made in installAiCommands.
std::map<EditorWindow*, AiState>& states() {
    static std::map<EditorWindow*, AiState> s;
    return s;
}

// operator[] makes an entry with null dialogs for a window that was never installed, so
// installAiCommands must run for the window before any command uses its forms.
AiState& stateOf(EditorWindow& window) {
    return states()[&window];
}

bool isBlank(const QString& key) {
    return key.trimmed().isEmpty();
}

// The dialog opens with the current key filled in, and a cancel changes nothing. The key is saved
// to the settings before the client is touched, so a blank key is persisted as well.
void ActionAI_APIKeyExecute(EditorWindow& window) {
    TFormAPIKey* form = stateOf(window).keyForm;
    if (!form->ask(window.toolState().fAPIKey))
        return;
    window.toolState().fAPIKey = form->key(); // as typed, not trimmed
    window.SaveSettingsInRegistry();
    if (!isBlank(form->key())) {
        recreateAiClient(form->key());
        aiLog(QStringLiteral("API key set (%1)").arg(keyHint(form->key())));
    } else {
        releaseAiClient(); // a blank key is refused: no client, every command asks for a key
    }
}

// Null when the current layer is not a RasterLayer; every caller then stops without doing
// anything.
RasterLayer* currentRaster(VariantView& view) {
    return dynamic_cast<RasterLayer*>(view.document().layers().current());
}

// The layer's bitmap resampled to the size it is shown at, so the service sees what the user sees.
void fitToDisplayedSize(RasterLayer& layer) {
    const LayerProperties& p = layer.properties();
    // The shown size is the layer's width and height rounded to whole pixels, e.g. 199.6 by 150.2
    // gives 200x150. If the resample fails and returns a null bitmap, the old pixels are kept.
    const QSize shown(int(std::lround(p.width)), int(std::lround(p.height)));
    if (shown.isEmpty() || shown == layer.bitmap().size())
        return;
    ResampleParams params;
    params.size = shown;
    const Bitmap fitted = resample(layer.bitmap(), params);
    if (!fitted.isNull())
        layer.setBitmap(fitted);
}

// Cuts the selected area out of the layer (its alpha cleared where the selection is, soft edges
// in proportion) as an undo step of its own, then deselects.
void cutSelection(EditorWindow& window, VariantView& view, RasterLayer& layer, Selection& selection) {
    Document& doc = view.document();
    // Copied before editing so that LayerPixelsCommand::fromChange can compare old and new pixels;
    // when fromChange returns null, no step is pushed.
    const Bitmap before = layer.bitmap();
    Bitmap& bitmap = layer.bitmap();
    // Makes sure there is an alpha plane to clear, passing 255 as the fill value.
    bitmap.ensureAlpha(255);
    PlaneView alpha = bitmap.alphaView();
    const LayerProperties& p = layer.properties();
    // Ratio from bitmap pixels to document units: a 100-pixel bitmap shown 200 wide gives sx 2. A
    // width or height that is not positive falls back to 1.
    const double sx = p.width > 0 ? p.width / bitmap.width() : 1;
    const double sy = p.height > 0 ? p.height / bitmap.height() : 1;
    for (int y = 0; y < alpha.height; ++y) {
        std::uint8_t* row = alpha.row(y);
        // The centre of each pixel is mapped into document space; with posY 10 and sy 2, row 3
        // reads the selection at floor(10 + 3.5 * 2) = 17.
        const int cy = int(std::floor(p.posY + (y + 0.5) * sy));
        for (int x = 0; x < alpha.width; ++x) {
            const int s = selection.valueAt(int(std::floor(p.posX + (x + 0.5) * sx)), cy);
            // Alpha is scaled by (255 - s) / 255, rounded. A value of 255 clears the pixel, and
            // 128 over an opaque pixel leaves (255 * 127 + 127) / 255 = 127.
            if (s)
                row[x] = std::uint8_t((row[x] * (255 - s) + 127) / 255);
        }
    }
    if (auto command = LayerPixelsCommand::fromChange(TranslateString(QStringLiteral("Cut")), layer, before))
        doc.undoStore().push(std::move(command));
    selection.selectNone();
    // Only the view's own selection draws marching ants; a provider may return a different
    // Selection object.
    if (&selection == &view.selection())
        view.notifySelectionChanged(); // the ants go
    doc.setModified(true);
    view.documentChanged();
    UpdateHistoryList(window);
}

// The extend command's preview: the layer grows (or shrinks) by the differences on each side.
void previewMargins(VariantView& view, int dl, int dt, int dr, int db) {
    Document& doc = view.document();
    auto* layer = currentRaster(view);
    if (!layer)
        return;
    // The arguments are differences since the previous call, and each one is negated here; raising
    // Left from 0 to 20 arrives as dl 20 and sets params.left to -20.
    CanvasResizeParams params;
    params.left = -dl;
    params.top = -dt;
    params.right = -dr;
    params.bottom = -db;
    params.fill = Qt::white; // opaque margins
    const Bitmap resized = resizeCanvas(layer->bitmap(), params);
    if (resized.isNull())
        return;
    layer->setBitmap(resized);
    // The layer's shown size follows the new bitmap one to one.
    layer->properties().width = resized.width();
    layer->properties().height = resized.height();
    // For layer 0 the margins are paid for by moving every other layer right and down by dl and
    // dt. Any other layer shifts its own position left and up instead, so its old pixels stay
    // where they were.
    if (doc.layers().currentIndex() == 0) {
        // The other layers keep their place on the picture.
        for (int i = 1; i < doc.layers().count(); ++i) {
            doc.layers().at(i).properties().posX += dl;
            doc.layers().at(i).properties().posY += dt;
        }
    } else {
        layer->properties().posX -= dl;
        layer->properties().posY -= dt;
    }
    view.documentChanged();
}

// Counts up from 1 and compares without regard to case against the variant names on the same
// editor page; with "Upscale 1" and "upscale 2" present, base "Upscale" gives "Upscale 3".
QString nextVariantName(EditorWindow& window, QWidget* page, const QString& base) {
    QStringList names;
    const int pageIndex = window.pgcEditor()->indexOf(page);
    for (VariantView* v : window.variantViews(pageIndex))
        names << v->VersionName();
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!names.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

// What one command keeps for the life of its request.
struct Pending {
    EditorWindow* window = nullptr;
    // A QPointer, so land sees null when the view has been closed meanwhile.
    QPointer<VariantView> view;
    // Stored by id instead of by pointer; land looks the layer up again and drops the answer if it
    // is gone.
    LayerId layer = 0;
    QString caption; // translated menu caption
    Command command;
    QSize expectedSize;                      // what a fitting answer measures; empty: any size (upscale)
    std::optional<LayerStack> beforePreview; // the extend command's stack before its margins
};

QString wrongSizeText() {
    return TranslateString(
        QStringLiteral("The returned picture does not fit the layer; the layer is unchanged."));
}

// Puts the answer into the layer (one undo step) or into a new variant.
void land(const Pending& p, const QImage& image, TFormAIProgress* progress, bool logHere) {
    // The request may answer long after runCommand returned, so everything is looked up again
    // before use.
    VariantView* view = p.view.data();
    if (!view) {
        aiLog(QStringLiteral("%1: result dropped, the view it was for is closed").arg(p.caption));
        return;
    }
    Document& doc = view->document();
    auto* layer = dynamic_cast<RasterLayer*>(doc.layers().byId(p.layer));
    if (!layer) {
        aiLog(QStringLiteral("%1: result dropped, its layer was removed").arg(p.caption));
        return;
    }
    // An empty expected size (upscale) accepts any answer; otherwise the answer must match
    // exactly. An outpaint of a 100x80 capture with left 20 and right 10 expects 130x80. The card
    // message appears only when logHere says this request is still the one the card shows.
    if (!p.expectedSize.isEmpty() && image.size() != p.expectedSize) {
        aiLog(QStringLiteral("%1: answer of %2x%3 for a layer of %4x%5 dropped")
                  .arg(p.caption)
                  .arg(image.width())
                  .arg(image.height())
                  .arg(p.expectedSize.width())
                  .arg(p.expectedSize.height()));
        if (logHere)
            progress->appendLog(wrongSizeText());
        return;
    }
    Bitmap result = Bitmap::fromQImage(image);
    if (result.isNull())
        return;
    EditorWindow& window = *p.window;
    // Compared with the layer's bitmap as it is now, not with the capture; after the outpaint
    // preview the bitmap already carries the margins.
    const bool resizes = result.size() != layer->bitmap().size();

    if (aiResultAsNewVariant()) {
        const int index = doc.layers().indexOf(p.layer); // the copy's layers have identities of their own
        // The copy is taken while the outpaint preview is still on the layers, so the new variant
        // starts from the enlarged canvas.
        auto copy = doc.duplicate();
        if (p.beforePreview) {
            // The preview's margins were for the new picture only: the origin gets its canvas back.
            doc.layers() = p.beforePreview->clone();
            view->documentChanged();
        }
        auto* target = index >= 0 && index < copy->layers().count()
                           ? dynamic_cast<RasterLayer*>(&copy->layers().at(index))
                           : nullptr;
        if (!target)
            return;
        target->setBitmap(std::move(result));
        // In this path any size change sets the shown size to the new pixel size, whatever the
        // command.
        if (resizes) {
            target->properties().width = target->bitmap().width();
            target->properties().height = target->bitmap().height();
        }
        QWidget* page = view->parentWidget();
        copy->settings().versionName = nextVariantName(window, page, p.caption);
        copy->settings().fileName = view->TheFileName();
        copy->setModified(true);
        // The new variant joins the origin view's page hidden, added to the page's vertical layout
        // when the page has one.
        auto* added = new VariantView(std::move(copy), page);
        configureVariantView(*added, window);
        added->hide();
        if (auto* layout = page ? qobject_cast<QVBoxLayout*>(page->layout()) : nullptr)
            layout->addWidget(added);
        added->requestFit();
        emit window.variantsChanged();
        window.UpdatePageCaptionAndHint(-1);
        return;
    }

    if (p.beforePreview) {
        // One step from before the margins to the answer.
        auto command = std::make_unique<LayerStackCommand>(p.caption, p.beforePreview->clone());
        layer->setBitmap(std::move(result));
        doc.undoStore().push(std::move(command));
    } else if (resizes) {
        // Made before the bitmap changes, so its step starts from the document as it was.
        auto command = std::make_unique<LayerStackCommand>(p.caption, doc);
        LayerProperties& lp = layer->properties();
        // Other commands that return a different size keep the layer's shown size, so their pixels
        // are scaled into the old frame.
        if (p.command == Command::Upscale) {
            lp.width = result.width(); // the layer shows its new pixels one to one
            lp.height = result.height();
        }
        layer->setBitmap(std::move(result));
        doc.undoStore().push(std::move(command));
    } else {
        // Same size and no preview: a pixel-level step built from a comparison with this copy.
        const Bitmap before = layer->bitmap();
        layer->setBitmap(std::move(result));
        if (auto command = LayerPixelsCommand::fromChange(p.caption, *layer, before))
            doc.undoStore().push(std::move(command));
    }
    doc.setModified(true);
    view->documentChanged();
    emit view->imageChanged();
    // History and status are refreshed only for the active view; the page caption is refreshed in
    // every case.
    if (window.ActiveImageEnView() == view) {
        UpdateHistoryList(window);
        window.UpdateStatusCaption(false);
    }
    window.UpdatePageCaptionAndHint(-1);
}

void runCommand(EditorWindow& window, Command command, const QString& caption) {
    AiState& state = stateOf(window);
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    // With a blank key the user is warned and the key dialog opens, but the command itself ends;
    // it has to be run again.
    if (isBlank(window.toolState().fAPIKey)) {
        TranslatedMessageDlg(QStringLiteral("You need to set API key before to use AI functions."),
                             MsgDlgType::Warning, mbOK);
        ActionAI_APIKeyExecute(window);
        return;
    }
    if (!CheckNonImageLayersAndAskToRasterize(window, true, 0))
        return;
    // The active view is read again after the rasterize check, and the current layer is read from
    // that view.
    view = window.ActiveImageEnView();
    if (!view)
        return;
    RasterLayer* layer = currentRaster(*view);
    if (!layer)
        return;

    // Preparation.
    if (command == Command::Erase || command == Command::Replace) {
        Selection* selection = selectionProvider() ? selectionProvider()(*view) : nullptr;
        if (!selection || selection->isNull() || selection->isEmpty()) {
            TranslatedMessageDlg(
                QStringLiteral("Please select some area on image, then run again this operation."),
                MsgDlgType::Warning, mbOK);
            // On to the selection tool (ignored while that tool is not registered).
            if (ToolFramework* tools = ToolFramework::of(window))
                tools->selectTool(QStringLiteral("btnSelectTool"));
            return;
        }
        cutSelection(window, *view, *layer, *selection);
    }
    // Erase and remove background send the bitmap at its own pixel size; every other command first
    // resamples it to the size it is shown at.
    if (command != Command::Erase && command != Command::RemoveBackground)
        fitToDisplayedSize(*layer);

    // Capture: the picture as it is now (the extend preview changes the layer afterwards).
    const QImage captured = layer->bitmap().toQImage().convertToFormat(QImage::Format_ARGB32);
    auto pending = std::make_shared<Pending>();
    pending->window = &window;
    pending->view = view;
    pending->layer = layer->id();
    pending->caption = caption;
    pending->command = command;
    pending->expectedSize = captured.size();

    TFormAIProgress* form = state.progress;

    // Parameters.
    AiRequest request;
    // Every card is titled with the caption followed by "...".
    auto ask = [&](TFormAIProgress::Card card) {
        return form->askParameters(card, caption + QStringLiteral("..."));
    };
    switch (command) {
    case Command::Erase:
        request = AiRequest::erase(captured);
        break;
    case Command::RemoveBackground:
        request = AiRequest::removeBackground(captured);
        break;
    case Command::Replace:
        if (!ask(TFormAIProgress::CardReplaceSelection))
            return; // the cut stays (it can be undone)
        request = AiRequest::inpaint(captured, form->prompt1());
        break;
    case Command::ReplaceByDescription:
        if (!ask(TFormAIProgress::CardReplaceByDescription))
            return;
        request = AiRequest::searchAndReplace(captured, form->prompt1(), form->prompt2());
        break;
    case Command::Recolor:
        if (!ask(TFormAIProgress::CardRecolor))
            return;
        request = AiRequest::searchAndRecolor(captured, form->prompt1(), form->prompt2());
        break;
    case Command::ReplaceBackground:
        if (!ask(TFormAIProgress::CardReplaceBackground))
            return;
        request = AiRequest::replaceBackgroundAndRelight(captured, form->prompt1());
        break;
    case Command::Outpaint: {
        // The stack is cloned before any preview runs. A failed answer can then restore it, and an
        // in-place answer uses it as the start of its single undo step.
        pending->beforePreview = view->document().layers().clone();
        QPointer<VariantView> target = view;
        // The callback holds a QPointer, so offset edits after the view has closed do nothing.
        form->outpaintPreview = [target](int dl, int dt, int dr, int db) {
            if (target)
                previewMargins(*target, dl, dt, dr, db);
        };
        const bool confirmed = ask(TFormAIProgress::CardOutpaint);
        // Cleared as soon as the card closes, so later offset edits on this shared form reach no
        // view.
        form->outpaintPreview = nullptr;
        if (!confirmed)
            return; // the preview has taken its margins off again
        request = AiRequest::outpaint(captured, form->offsetLeft(), form->offsetTop(), form->offsetRight(),
                                      form->offsetBottom());
        // A capture of 100x80 with left 20, top 0, right 10 and bottom 5 expects an answer of
        // 130x85.
        pending->expectedSize = captured.size() + QSize(form->offsetLeft() + form->offsetRight(),
                                                        form->offsetTop() + form->offsetBottom());
        break;
    }
    case Command::Upscale: {
        if (!ask(TFormAIProgress::CardUpscale))
            return;
        const AiRequest::Upscale kind = form->upscaleKind();
        request = AiRequest::upscale(captured, kind,
                                     kind == AiRequest::Upscale::Fast ? QString() : form->prompt1());
        // An upscale answer may have any size.
        pending->expectedSize = {};
        break;
    }
    }

    // The client may be missing, for example after a release; recreateAiClient returns null only
    // for a blank key, and then the command ends silently.
    AiClient* client = aiClient();
    if (!client)
        client = recreateAiClient(window.toolState().fAPIKey);
    if (!client)
        return;

    form->clearLog();
    AiJob::Callbacks callbacks;
    // The progress card shows the log of the latest request only; older ones still land.
    QPointer<TFormAIProgress> formPtr = form;
    // The callbacks are built before the job exists; they share this slot, which is filled right
    // after the job is constructed.
    auto jobSlot = std::make_shared<QPointer<QObject>>(); // filled once the job exists
    // True only while the form exists and its currentRequest is this job; a newer command replaces
    // currentRequest, so an older job's log lines and size warning stay off the card.
    auto isCurrent = [formPtr, jobSlot] {
        return formPtr && formPtr->currentRequest && formPtr->currentRequest == *jobSlot;
    };
    callbacks.log = [formPtr, isCurrent](const QString& line) {
        if (isCurrent())
            formPtr->appendLog(line);
    };
    // A failure is logged, and for an in-place outpaint the saved stack is put back, which takes
    // the preview margins off. An ok result with a null image lands nothing.
    callbacks.finished = [pending, form, isCurrent](const AiResult& result) {
        const bool here = isCurrent();
        if (!result.ok) {
            aiLog(QStringLiteral("%1: %2").arg(pending->caption, result.error));
            // The layer as it was: the extend preview's margins come off again.
            if (pending->beforePreview && pending->view && !aiResultAsNewVariant()) {
                pending->view->document().layers() = pending->beforePreview->clone();
                pending->view->documentChanged();
            }
            return;
        }
        if (!result.image.isNull())
            land(*pending, result.image, form, here);
    };
    auto* created = new AiJob(*client, std::move(request), view, std::move(callbacks));
    *jobSlot = created;
    // Set before start() so that lines logged from the start already pass isCurrent.
    form->currentRequest = created;
    created->start();
    form->showProgress(caption);
}

} // namespace

void setAiSelectionProvider(AiSelectionProvider provider) {
    selectionProvider() = std::move(provider);
}

TFormAIProgress* aiProgressForm(EditorWindow& window) {
    return stateOf(window).progress;
}

TFormAPIKey* aiKeyForm(EditorWindow& window) {
    return stateOf(window).keyForm;
}

bool aiResultAsNewVariant() {
    const auto settings = openSettingsForReading();
    // A store that cannot be opened, or a missing value, reads as false.
    return settings && readSettingBoolean(*settings, kNewVariantSetting).value_or(false);
}

void setAiResultAsNewVariant(bool on) {
    // Nothing is written when the store cannot be opened for writing.
    if (const auto settings = openSettingsForWriting())
        settings->setValue(kNewVariantSetting, on ? 1 : 0);
}

void installAiCommands(EditorWindow& window) {
    AiState& state = stateOf(window);
    // Both dialogs are parented to the window's widget and created once per install.
    state.progress = new TFormAIProgress(window.widget());
    state.keyForm = new TFormAPIKey(window.widget());
    // Only the address is captured; the entry is erased when the window emits destroyed.
    QObject::connect(&window, &QObject::destroyed, [w = &window] { states().erase(w); });
    // "Close" on the progress card ends a deferred job's polling; a finished picture still lands.
    TFormAIProgress* form = state.progress;
    // Closing the progress card cancels the job only while it is polling, and only the job that
    // currentRequest points to.
    QObject::connect(form, &TFormAIProgress::progressClosed, form, [form] {
        auto* job = qobject_cast<AiJob*>(form->currentRequest.data());
        if (job && job->isPolling()) {
            aiLog(QStringLiteral("job %1: polling ended by the user").arg(job->jobId()));
            job->cancel();
        }
    });
    // The client is shared by all windows; it is made here only when none exists yet and this
    // window's key is not blank.
    if (!aiClient() && !isBlank(window.toolState().fAPIKey))
        recreateAiClient(window.toolState().fAPIKey);

    for (const CommandRow& row : kCommands) {
        const Command command = row.command;
        const char* caption = row.caption;
        // The caption is translated at every trigger, so it follows the current interface
        // language.
        window.connectAction(QString::fromLatin1(row.action), [&window, command, caption] {
            runCommand(window, command, TranslateString(QString::fromUtf8(caption)));
        });
    }
    window.connectAction(QStringLiteral("ActionAI_APIKey"), [&window] { ActionAI_APIKeyExecute(window); });

    // The setting beyond the menu's commands: answers land in a new variant.
    if (QMenu* menu = window.menu(QStringLiteral("mnuAI"))) {
        auto* item = new QAction(TranslateString(QStringLiteral("Result in a New Variant")), menu);
        item->setObjectName(QStringLiteral("ActionAI_ResultAsNewVariant"));
        item->setCheckable(true);
        item->setChecked(aiResultAsNewVariant());
        QObject::connect(item, &QAction::toggled, item, [](bool on) { setAiResultAsNewVariant(on); });
        QAction* before = window.action(QStringLiteral("ActionAI_APIKey"));
        menu->insertAction(before, item);
        QObject::connect(&window, &EditorWindow::interfaceTranslated, item, [item] {
            item->setText(TranslateString(QStringLiteral("Result in a New Variant")));
        });
    }
}

} // namespace kestrova
