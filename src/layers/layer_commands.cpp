/*
 * Implements the layer menu and toolbar commands on the document of the window's active variant
 * view. Most commands go through run, which hands the document to a layerops function and repaints
 * and refreshes only when that function reports a change. Commands that need an answer first (a
 * rasterize question, a rounding value, a file or a position) ask before they call run.
 * installLayerCommands binds each handler to its action name. The Duplicate Into submenu is
 * rebuilt from the editor's pages whenever it opens or the active page changes.
 */
#include "layers/layer_commands.h"

#include "engine/document/document.h"
#include "engine/document/ops/layer_ops.h"
#include "engine/io/codec_registry.h"
#include "engine/io/display_load.h"
#include "layers/form_change_position.h"
#include "platform/known_folders.h"
#include "services/editor_window.h"
#include "services/translation/translator.h"
#include "widgets/variant_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QInputDialog>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>

namespace kestrova {

namespace {

// The same translated text is passed to every mask operation in this file.
QString maskName() {
    return TranslateString("Mask for underlying layer");
}

// After an operation changed the active variant: repaint, captions, enabled states.
void refresh(EditorWindow& window, VariantView& view) {
    view.documentChanged();
    window.UpdatePageCaptionAndHint(-1);
    window.UpdateButtonStatus();
}

// Runs op on the active variant and refreshes the window when it changed anything.
template <typename Op> bool run(EditorWindow& window, Op op) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return false;
    // A false result means nothing changed, so nothing is repainted or refreshed and run itself
    // returns false.
    if (!op(view->document()))
        return false;
    refresh(window, *view);
    return true;
}

// Presses the cursor tool (without running its handler) and shows the Position card.
void pressCursorToolAndShowPosition(EditorWindow& window) {
    // setChecked changes only the button's state and does not emit clicked, so the tool's click
    // handler does not run.
    if (auto* cursor = window.findChild<QAbstractButton*>("btnCursorTool"); cursor && cursor->isCheckable())
        cursor->setChecked(true);
    auto* cards = window.findChild<QStackedWidget*>("pcControls");
    auto* position = window.findChild<QWidget*>("tabCardPosition");
    // If either widget is missing, the cards stay as they are.
    if (cards && position)
        cards->setCurrentWidget(position);
}

// Configures the active view for transforming its current layer with one interaction.
void armLayerInteraction(EditorWindow& window, VariantView& view, MouseInteractLayerItem item) {
    pressCursorToolAndShowPosition(window);
    view.setToolHint(QString());
    view.setPopupMenus(ViewMode::LayerEditing | ViewMode::LayerSelection);
    view.setMouseInteractGeneral(MouseInteractItem::None);
    view.setMouseInteractLayers(item);
    view.setAutoCursors(false);
    view.setToolCursor(ToolCursor::Default);
    view.setLayerBoxesVisible(true);
    // The current layer, if there is one, gets visibleBox set; overlayChanged then repaints the
    // overlay.
    if (Layer* current = view.document().layers().current())
        current->properties().visibleBox = true;
    view.overlayChanged();
    window.UpdateStatusCaption(false);
}

void flipCommand(EditorWindow& window, FlipDirection direction) {
    const QString caption = direction == FlipDirection::Horizontal ? TranslateString("Horizontal Flip")
                                                                   : TranslateString("Vertical Flip");
    run(window, [&](Document& doc) { return layerops::flipSelected(doc, direction, caption); });
}

void rotate90Command(EditorWindow& window, bool right) {
    const QString caption = right ? TranslateString("Rotate Right") : TranslateString("Rotate Left");
    // Only after a rotation that changed something is the view fitted and the status caption
    // updated; run has already refreshed everything else.
    if (run(window, [&](Document& doc) { return layerops::rotateSelected90(doc, right, caption); })) {
        window.ActiveImageEnView()->fit();
        window.UpdateStatusCaption(false);
    }
}

void addMaskCommand(EditorWindow& window, layerops::MaskKind kind, const QString& caption,
                    const Bitmap& image = {}) {
    layerops::MaskTexts texts;
    texts.maskName = maskName();
    texts.maskText = TranslateString("This is Mask");
    // textMaskFont fills texts.bold through the pointer: false when the preferred family exists,
    // true for the system fallback.
    texts.fontFamily = textMaskFont(&texts.bold);
    run(window, [&](Document& doc) { return layerops::addMasks(doc, kind, texts, caption, image); });
}

void arrangeCommand(EditorWindow& window, layerops::Arrange how, const QString& caption) {
    run(window, [&](Document& doc) { return layerops::arrangeSelected(doc, how, caption); });
}

void selectAllCommand(EditorWindow& window, bool select) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    LayerStack& layers = view->document().layers();
    if (select)
        layers.selectAll();
    else
        layers.deselectAll();
    view->overlayChanged();
    // A selection change does not go through refresh, so imageChanged is emitted directly here,
    // while overlayChanged repaints the selection marks.
    emit view->imageChanged(); // the layer list follows the selection
    window.UpdateButtonStatus();
}

} // namespace

QString textMaskFont(bool* bold) {
    static const QString preferred = QStringLiteral("Arial Black");
    // The preferred family is used as it is, and only the system fallback is drawn bold.
    if (QFontDatabase::hasFamily(preferred)) {
        *bold = false;
        return preferred;
    }
    *bold = true;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// Returns true when the caller may go on: either there are no non-image layers, or they were
// rasterized after any question was answered Yes. Returns false without a view or when the user
// declines.
bool CheckNonImageLayersAndAskToRasterize(EditorWindow& window, bool OnlySelected, int DialogType) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return false;
    Document& doc = view->document();
    // OnlySelected is passed both to this check and to rasterizeLayers, so both cover the same
    // layers.
    if (!layerops::hasNonImageLayers(doc, OnlySelected))
        return true;
    // Type 0 asks with Yes/Cancel and type 1 with Yes/No; any other value rasterizes without
    // asking.
    if (DialogType == 0) {
        const QString question = TranslateString(
            "Non-image layers must be rasterized before to process this operation. Rasterize and continue?");
        if (TranslatedMessageDlg(question, MsgDlgType::Confirmation, mbYes | mbCancel, 0, &window) != mrYes)
            return false;
    } else if (DialogType == 1) {
        if (TranslatedMessageDlg(TranslateString("Rasterize non-image layers and process them as well?"),
                                 MsgDlgType::Confirmation, mbYes | mbNo, 0, &window) != mrYes)
            return false;
    }
    // A rasterize that changes nothing skips the refresh but still lets the caller continue.
    if (layerops::rasterizeLayers(doc, OnlySelected, TranslateString("Rasterize layers")))
        refresh(window, *view);
    return true;
}

void SetLayerAsMask(EditorWindow& window, int index, bool AlignSize) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    // This does not go through run: the view is repainted whatever setLayerAsMask does, and no
    // captions or buttons are refreshed.
    layerops::setLayerAsMask(view->document(), index, AlignSize, maskName());
    view->documentChanged();
}

void UnsetThisMask(EditorWindow& window) {
    run(window, [](Document& doc) {
        return layerops::unsetThisMask(doc, maskName(), TranslateString("Unset Mask"));
    });
}

void ActionLayerTransform_FlipHorizontallyExecute(EditorWindow& window) {
    flipCommand(window, FlipDirection::Horizontal);
}

void ActionLayerTransform_FlipVerticallyExecute(EditorWindow& window) {
    flipCommand(window, FlipDirection::Vertical);
}

void ActionLayerTransform_Rotate90Execute(EditorWindow& window) {
    rotate90Command(window, true);
}

void ActionLayerTransform_Rotate90BackExecute(EditorWindow& window) {
    rotate90Command(window, false);
}

namespace {

// Free rotation and resizing of a layer arm the view's rotate or resize interaction; the
// background needs the preview dialog of its own, which this build lacks.
void armForCurrentLayer(EditorWindow& window, MouseInteractLayerItem item) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    const int current = view->document().layers().currentIndex();
    // With no current layer there is nothing to arm.
    if (current < 0)
        return;
    // Layer 0 is treated as the background and only gets a message.
    if (current == 0) {
        TranslatedMessageDlg(TranslateString("This command is not available yet."), MsgDlgType::Information,
                             mbOK, 0, &window);
        return;
    }
    armLayerInteraction(window, *view, item);
}

} // namespace

void ActionLayerTransform_RotateSetAngleExecute(EditorWindow& window) {
    armForCurrentLayer(window, MouseInteractLayerItem::RotateLayers);
}

void ActionLayerTransform_ResizeExecute(EditorWindow& window) {
    armForCurrentLayer(window, MouseInteractLayerItem::ResizeLayers);
}

void ActionLayerTransform_CropTransparentBorderExecute(EditorWindow& window) {
    // Non-image layers among the selected ones must be rasterized, or the user must agree to it,
    // before any cropping.
    if (!CheckNonImageLayersAndAskToRasterize(window, true, 0))
        return;
    run(window, [](Document& doc) {
        return layerops::cropTransparentBorders(doc, TranslateString("Crop Transparent Border"));
    });
}

void ActionLayerTransform_RoundCornersExecute(EditorWindow& window) {
    if (!window.ActiveImageEnView() || !CheckNonImageLayersAndAskToRasterize(window, true, 0))
        return;
    bool ok = false;
    const QString value = QInputDialog::getText(&window, TranslateString("Corner Rounding"),
                                                TranslateString("Specify rounding value (0 - 100):"),
                                                QLineEdit::Normal, "10", &ok);
    if (ok)
        RoundCornersWithValue(window, value);
}

void RoundCornersWithValue(EditorWindow& window, const QString& value) {
    const std::optional<int> v = layerops::parseRoundingValue(value);
    // Text that parseRoundingValue rejects ends the command without a message.
    if (!v)
        return;
    run(window,
        [&](Document& doc) { return layerops::roundCorners(doc, *v, TranslateString("Round Corners")); });
}

void ActionLayerMaskAddEmptyExecute(EditorWindow& window) {
    addMaskCommand(window, layerops::MaskKind::Empty, TranslateString("Add empty mask"));
}

void ActionLayerMaskAddGradientExecute(EditorWindow& window) {
    addMaskCommand(window, layerops::MaskKind::Gradient, TranslateString("Add gradient mask"));
}

void ActionLayerMaskAddShapeExecute(EditorWindow& window) {
    addMaskCommand(window, layerops::MaskKind::Shape, TranslateString("Add shape mask"));
}

void ActionLayerMaskAddTextExecute(EditorWindow& window) {
    addMaskCommand(window, layerops::MaskKind::Text, TranslateString("Add shape mask"));
}

void ActionLayerMaskAddFromFileExecute(EditorWindow& window) {
    if (!window.ActiveImageEnView())
        return;
    // The filter has two entries: all readable patterns joined by spaces, then a catch-all for
    // every file.
    const QString filter = TranslateString("All Supported Formats") + " (" +
                           readableFilePatterns(false).join(' ') + ");;" + TranslateString("All Files") +
                           " (*)";
    const QString path = QFileDialog::getOpenFileName(&window, TranslateString("Open"),
                                                      QDir(programFolder()).filePath("examples"), filter);
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        AddImageMaskFromFile(window, path);
}

void AddImageMaskFromFile(EditorWindow& window, const QString& path) {
    if (!window.ActiveImageEnView())
        return;
    IoResult<DecodedImage> loaded = loadImage(path);
    if (!loaded) {
        // A failed load reports its error, and no mask is added.
        ShowUnableToOpenFile(loaded.error(), &window);
        return;
    }
    // The decoded bitmap is passed on as the mask image.
    addMaskCommand(window, layerops::MaskKind::Image, TranslateString("Add image mask"), loaded->bitmap);
}

void ActionLayerMaskSetThisLayerAsMaskExecute(EditorWindow& window) {
    run(window, [](Document& doc) {
        return layerops::setSelectedAsMasks(doc, maskName(), TranslateString("Set This Layer As Mask"));
    });
}

void ActionMergeAllExecute(EditorWindow& window) {
    run(window,
        [](Document& doc) { return layerops::mergeAllLayers(doc, TranslateString("Merge All Layers")); });
    // The status caption is refreshed after run whatever it returned, so it also runs when the
    // merge changed nothing.
    window.UpdateStatusCaption(false);
}

void ActionRevealAllExecute(EditorWindow& window) {
    run(window, [](Document& doc) {
        return layerops::cropCanvasToLayers(doc, false, TranslateString("Reveal All"));
    });
    window.UpdateStatusCaption(false);
}

void ActionCropToSelectedExecute(EditorWindow& window) {
    VariantView* view = window.ActiveImageEnView();
    if (!view)
        return;
    // When no layer is selected, the user gets a warning instead of a crop.
    if (view->document().layers().selectedIndexes().empty()) {
        TranslatedMessageDlg(TranslateString("Select at least one layer."), MsgDlgType::Warning, mbOK, 0,
                             &window);
        return;
    }
    run(window, [](Document& doc) {
        return layerops::cropCanvasToLayers(doc, true, TranslateString("Crop To Selected Layers"));
    });
    window.UpdateStatusCaption(false);
}

void IELayerConvertToImageLayer1Execute(EditorWindow& window) {
    run(window, [](Document& doc) {
        return layerops::convertSelectedToImage(doc, TranslateString("Convert to Image"));
    });
}

void ActionLayerConvertToPolylineExecute(EditorWindow& window) {
    const ToolState& t = window.toolState();
    // The polyline's look is taken from the window's current polyline tool settings.
    layerops::PolylineLook look;
    look.borderColour = t.fCurrentPolylineBorderColor;
    look.borderWidth = t.fCurrentPolylineBorderWidth;
    look.filled = t.fCurrentPolylineFilledByColor;
    look.colour1 = t.fCurrentPolylineColor1;
    look.colour2 = t.fCurrentPolylineColor2;
    look.gradient = gradientFromIndex(t.fCurrentPolylineGradient);
    look.closed = t.fCurrentPolylineClosed;
    if (run(window, [&](Document& doc) {
            return layerops::convertSelectedToPolyline(doc, look, TranslateString("Convert to Polyline"));
        }))
        pressCursorToolAndShowPosition(window);
}

void ImageEnViewLayersMerge1Execute(EditorWindow& window) {
    run(window,
        [](Document& doc) { return layerops::mergeSelectedLayers(doc, TranslateString("Merge Layers")); });
}

void ActionLayerChangePositionExecute(EditorWindow& window) {
    VariantView* view = window.ActiveImageEnView();
    // Nothing happens unless selectedAboveBackground returns at least one layer.
    if (!view || layerops::selectedAboveBackground(view->document()).empty())
        return;
    // Made once and kept, like the program's other dialogs.
    auto* dialog = window.findChild<TfrmChangePosition*>();
    if (!dialog)
        dialog = new TfrmChangePosition(&window);
    // An empty commonPosition leaves both fields blank.
    dialog->setPosition(layerops::commonPosition(view->document()));
    if (dialog->exec() != QDialog::Accepted)
        return;
    const std::optional<QPoint> pos = dialog->position();
    // Even after OK, fields that positionValue rejects give no position, and the command stops
    // here.
    if (!pos)
        return;
    run(window, [&](Document& doc) {
        return layerops::changePosition(doc, pos->x(), pos->y(), TranslateString("Change Position"));
    });
}

void ActionLayerDuplicateIntoExecute(EditorWindow& window, int pageIndex) {
    VariantView* source = window.ActiveImageEnView();
    VariantView* target = window.GetImageEnView(pageIndex);
    // With either view missing, or when the target is the active page itself, nothing is
    // duplicated.
    if (!source || !target || source == target)
        return;
    if (!layerops::duplicateCurrentInto(source->document(), target->document(),
                                        TranslateString("Paste Layer")))
        return;
    // The target page is repainted and captioned instead of the active one, which is why run,
    // which works on the active view, is not used here.
    target->documentChanged();
    window.UpdatePageCaptionAndHint(pageIndex);
    window.UpdateButtonStatus();
}

void UpdateLayerCopyToList(EditorWindow& window) {
    QAction* holder = window.action("ActionLayerDuplicateInto");
    if (!holder)
        return;
    QMenu* menu = holder->menu();
    if (!menu)
        return;
    // Old entries are removed first, so repeated rebuilds do not pile up entries.
    menu->clear();
    QTabWidget* pages = window.pgcEditor();
    for (int i = 0; pages && i < pages->count(); ++i) {
        // The current page is left out: with 3 pages and page 1 current, the menu lists pages 0
        // and 2, each carrying its index in its data.
        if (i == pages->currentIndex())
            continue;
        QAction* item = menu->addAction(pages->tabText(i).trimmed());
        item->setObjectName(QString("ActionLayerDuplicateInto_%1").arg(i));
        item->setData(i);
        // i is captured by value, so each entry keeps the page index it had when the menu was
        // built; this is why the menu is rebuilt whenever the pages change.
        QObject::connect(item, &QAction::triggered, &window,
                         [&window, i] { ActionLayerDuplicateIntoExecute(window, i); });
    }
}

void installLayerCommands(EditorWindow& window) {
    EditorWindow* w = &window;
    const std::pair<const char*, void (*)(EditorWindow&)> handlers[] = {
        {"ActionLayerTransform_FlipHorizontally", ActionLayerTransform_FlipHorizontallyExecute},
        {"ActionLayerTransform_FlipVertically", ActionLayerTransform_FlipVerticallyExecute},
        {"ActionLayerTransform_Rotate90", ActionLayerTransform_Rotate90Execute},
        {"ActionLayerTransform_Rotate90Back", ActionLayerTransform_Rotate90BackExecute},
        {"ActionLayerTransform_RotateSetAngle", ActionLayerTransform_RotateSetAngleExecute},
        {"ActionLayerTransform_Resize", ActionLayerTransform_ResizeExecute},
        {"ActionLayerTransform_CropTransparentBorder", ActionLayerTransform_CropTransparentBorderExecute},
        {"ActionLayerTransform_RoundCorners", ActionLayerTransform_RoundCornersExecute},
        {"ActionLayerMaskAddEmpty", ActionLayerMaskAddEmptyExecute},
        {"ActionLayerMaskAddGradient", ActionLayerMaskAddGradientExecute},
        {"ActionLayerMaskAddShape", ActionLayerMaskAddShapeExecute},
        {"ActionLayerMaskAddText", ActionLayerMaskAddTextExecute},
        {"ActionLayerMaskAddFromFile", ActionLayerMaskAddFromFileExecute},
        {"ActionLayerMaskSetThisLayerAsMask", ActionLayerMaskSetThisLayerAsMaskExecute},
        {"ActionLayerUnsetThisMask", UnsetThisMask},
        {"ActionMergeAll", ActionMergeAllExecute},
        {"ActionRevealAll", ActionRevealAllExecute},
        {"ActionCropToSelected", ActionCropToSelectedExecute},
        {"IELayerConvertToImageLayer1", IELayerConvertToImageLayer1Execute},
        {"ActionLayerConvertToPolyline", ActionLayerConvertToPolylineExecute},
        {"ImageEnViewLayersMerge1", ImageEnViewLayersMerge1Execute},
        {"ActionLayerChangePosition", ActionLayerChangePositionExecute},
    };
    for (const auto& [name, handler] : handlers)
        window.connectAction(name, [w, handler] { handler(*w); });

    window.connectAction("ImageEnViewLayersMoveBringToFront1", [w] {
        arrangeCommand(*w, layerops::Arrange::BringToFront, TranslateString("Bring to Front"));
    });
    window.connectAction("ImageEnViewLayersMoveBringForward1", [w] {
        arrangeCommand(*w, layerops::Arrange::BringForward, TranslateString("Bring Forward"));
    });
    window.connectAction("ImageEnViewLayersMoveSendBackward1", [w] {
        arrangeCommand(*w, layerops::Arrange::SendBackward, TranslateString("Send Backward"));
    });
    window.connectAction("ImageEnViewLayersMoveSendToBack1", [w] {
        arrangeCommand(*w, layerops::Arrange::SendToBack, TranslateString("Send to Back"));
    });
    window.connectAction("ImageEnViewLayersSelectAll1", [w] { selectAllCommand(*w, true); });
    window.connectAction("ImageEnViewLayersDeselectAll1", [w] { selectAllCommand(*w, false); });

    // Duplicate Into opens a submenu of the other pages, rebuilt whenever pages change.
    if (QAction* holder = window.action("ActionLayerDuplicateInto")) {
        auto* menu = new QMenu(&window);
        menu->setObjectName("menuLayerDuplicateInto");
        holder->setMenu(menu);
        // The holder action gets no trigger handler of its own; setActionConnected is called
        // instead of connectAction.
        window.setActionConnected("ActionLayerDuplicateInto");
        // The menu is rebuilt both just before it opens and on a page change, so it follows the
        // current tab texts.
        QObject::connect(menu, &QMenu::aboutToShow, &window, [w] { UpdateLayerCopyToList(*w); });
        QObject::connect(&window, &EditorWindow::activePageChanged, &window,
                         [w] { UpdateLayerCopyToList(*w); });
    }
}

} // namespace kestrova
