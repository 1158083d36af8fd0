/*
 * Installs the selection tool on a window: its card (kind of selection, magic wand tolerance and
 * three selection buttons), its registration with the tool framework, and the select, deselect,
 * invert, crop and detect commands. SelectionTools is a child of the window named selectionTools,
 * which installSelectionTools checks so each window gets one. It follows the active view and that
 * view's selectionChanged signal to enable the card buttons. Cropping goes through
 * cropCanvasToRect, which cuts the background to a rectangle and shifts every other layer as one
 * undo step.
 */
#include "tools/selection/selection_tools.h"

#include "engine/document/commands/layer_stack_command.h"
#include "engine/document/document.h"
#include "engine/document/layer.h"
#include "engine/document/raster_layer.h"
#include "engine/history/undo_store.h"
#include "engine/proc/crop.h"
#include "services/editor_window.h"
#include "services/translation/translator.h"
#include "tools/card_form.h"
#include "tools/card_texts.h"
#include "tools/popups/tool_popups.h"
#include "tools/tool_framework.h"
#include "widgets/interactions/selection_interaction.h"
#include "widgets/numeric_edit.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

// The rect is first clipped to the canvas. The function returns false and changes nothing when
// there is no background, its bitmap is null, the clipped rect is empty, or it covers the whole
// canvas.
bool cropCanvasToRect(Document& document, const QRect& rect, const QString& caption) {
    RasterLayer* background = document.background();
    const QSize canvas = document.canvasSize();
    const QRect target = rect.intersected(QRect(QPoint(0, 0), canvas));
    if (!background || background->bitmap().isNull() || target.isEmpty() ||
        target == QRect(QPoint(0, 0), canvas))
        return false;
    // The background's pixels in canvas space start at its position.
    const LayerProperties& bp0 = background->properties();
    const QPoint origin(int(std::lround(bp0.posX)), int(std::lround(bp0.posY)));
    // Example: a background at (10, 5) and a 100×50 target at (30, 20) crop the bitmap at (20,
    // 15), 100×50.
    Bitmap cut = crop(background->bitmap(), CropParams{target.translated(-origin)});
    if (cut.isNull())
        return false;
    // The command is made before any layer changes and pushed only after all of them.
    auto command = std::make_unique<LayerStackCommand>(caption, document);
    background->setBitmap(std::move(cut));
    LayerProperties& bp = background->properties();
    // The background becomes the new canvas: placed at the origin with the target's size.
    bp.posX = 0;
    bp.posY = 0;
    bp.width = target.width();
    bp.height = target.height();
    LayerStack& layers = document.layers();
    for (int i = 0; i < layers.count(); ++i) {
        if (&layers.at(i) == background)
            continue;
        LayerProperties& p = layers.at(i).properties();
        // Other layers move by the target's top-left corner so they keep their place over the kept
        // area. A layer at (50, 40) with the target at (30, 20) ends at (20, 20).
        p.posX -= target.left();
        p.posY -= target.top();
    }
    document.undoStore().push(std::move(command));
    document.setModified(true);
    return true;
}

namespace {

// The kinds of selection, in the order of cmbSelectTool.
constexpr MouseInteractItem kSelectItems[] = {
    MouseInteractItem::Select, MouseInteractItem::SelectPolygon, MouseInteractItem::SelectEllipse,
    MouseInteractItem::SelectLasso, MouseInteractItem::SelectMagicWand};
// Index of the last kSelectItems entry. Clamping to it keeps the array access in range and turns
// -1 from an empty combo into 0.
constexpr int kMagicWand = 4;
// Starting tolerance, inside the 0..100 range of both the edit and its slider.
constexpr int kDefaultTolerance = 15;

class SelectionTools : public QObject {
public:
    explicit SelectionTools(ToolFramework& framework)
        : QObject(&framework.window()), m_window(framework.window()), m_framework(framework) {
        setObjectName("selectionTools");
        registerSelectionInteractions();
        buildCard();
        registerTool();
        connectCommands();
        // The enabled commands follow the active view's selection.
        connect(&m_window, &EditorWindow::activeVariantChanged, this, [this] { followActiveView(); });
        // Run once now so the current view is watched and the buttons match it before any view
        // switch.
        followActiveView();
    }

    VariantView* view() const { return m_window.ActiveImageEnView(); }

    // ---- card -----------------------------------------------------------------------------------
    void buildCard() {
        m_card = new QWidget;
        m_card->setObjectName("TabCardSelectTool");
        auto* layout = new QVBoxLayout(m_card);
        layout->setContentsMargins(8, 8, 8, 8);
        auto* page = new QWidget(m_card);
        page->setObjectName("panSelectTool");
        layout->addWidget(page);
        auto* grid = new QGridLayout(page);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setColumnStretch(1, 1);

        m_cmbSelectTool = new QComboBox(page);
        m_cmbSelectTool->setObjectName("cmbSelectTool");
        // The items follow kSelectItems order; reordering one without the other changes which
        // interaction each entry picks.
        setCardItems(m_window, m_cmbSelectTool,
                     {KTR("Rectangular selection"), KTR("Polygonal selection"), KTR("Elliptical selection"),
                      KTR("Lasso selection"), KTR("Magic Wand")});
        m_cmbSelectTool->setCurrentIndex(0);
        setCardText(m_window, m_cmbSelectTool, KTR("Select"));
        grid->addWidget(m_cmbSelectTool, 0, 0, 1, 3);
        connect(m_cmbSelectTool, &QComboBox::currentIndexChanged, this, [this] { cmbSelectToolChange(); });

        auto* label = new QLabel(page);
        label->setObjectName("Label75");
        setCardText(m_window, label, KTR("Tolerance:"));
        grid->addWidget(label, 1, 0);
        m_edtTolerance = new QLineEdit(page);
        m_edtTolerance->setObjectName("edtSelect_Tolerance");
        m_edtTolerance->setText(QString::number(kDefaultTolerance));
        label->setBuddy(m_edtTolerance);
        grid->addWidget(m_edtTolerance, 1, 1);
        m_framework.addNumericEdit(m_edtTolerance);
        auto* dropdown = new QToolButton(page);
        dropdown->setObjectName("SpeedButton35");
        dropdown->setArrowType(Qt::DownArrow);
        dropdown->setAutoRaise(true);
        grid->addWidget(dropdown, 1, 2);
        // The pop-up slider spans from the Tolerance label to this button and covers 0..100.
        attachTrackBar(m_window, dropdown, label, m_edtTolerance, 0, 100);
        // Named after its parameter for assistive technology, in the interface language.
        auto nameDropdown = [dropdown, label] { dropdown->setAccessibleName(label->text().trimmed()); };
        nameDropdown();
        connect(&m_window, &EditorWindow::interfaceTranslated, dropdown, nameDropdown);
        connect(m_edtTolerance, &QLineEdit::textChanged, this, [this] { edtSelect_ToleranceChange(); });

        auto* deselect = new QPushButton(page);
        deselect->setObjectName("btnSelectDeselect");
        setCardText(m_window, deselect, KTR("Deselect"));
        grid->addWidget(deselect, 2, 0, 1, 3);
        connect(deselect, &QPushButton::clicked, this, [this] { ImageEnViewDeselect1(); });
        auto* cropButton = new QPushButton(page);
        cropButton->setObjectName("btnSelectCropToSelection");
        setCardText(m_window, cropButton, KTR("Crop To Selection"));
        grid->addWidget(cropButton, 3, 0, 1, 3);
        connect(cropButton, &QPushButton::clicked, this, [this] { ActionCropToSelectionExecute(); });
        auto* detect = new QPushButton(page);
        detect->setObjectName("btnSelectDetectObject");
        setCardText(m_window, detect, KTR("Detect Object"));
        grid->addWidget(detect, 4, 0, 1, 3);
        connect(detect, &QPushButton::clicked, this, [this] { ActionDetectObjectExecute(); });
        m_cardButtons = {deselect, cropButton, detect};
        layout->addStretch(1);

        for (const char* name : {"cmbSelectTool", "edtSelect_Tolerance", "SpeedButton35"})
            m_window.setControlWorking(QString::fromLatin1(name));
    }

    // The card's buttons act on the selection: usable only while there is one.
    void updateCardButtons() {
        const VariantView* v = view();
        const bool has = v && v->hasSelection();
        for (QWidget* b : m_cardButtons)
            b->setEnabled(has);
    }

    void cmbSelectToolChange() {
        // Skipped while the framework mutes change handlers; the applyChanges hook registered
        // below calls it as well.
        if (m_framework.changeHandlersMuted())
            return;
        const int kind = std::clamp(m_cmbSelectTool->currentIndex(), 0, kMagicWand);
        if (VariantView* v = view()) {
            v->setPopupMenus(ViewMode::Selection);
            v->setMouseInteractLayers({});
            v->setMouseInteractGeneral(kSelectItems[kind]);
        }
        m_framework.pressToolButton(QStringLiteral("btnSelectTool"));
        m_window.UpdateButtonStatus();
        if (VariantView* v = view())
            v->setToolHint(kind == kMagicWand
                               ? TranslateString(QStringLiteral("Click to select a color block")) + "\n" +
                                     TranslateString(QStringLiteral("(Shift-click to expand selection)")) +
                                     "\n" +
                                     TranslateString(QStringLiteral("(Ctrl-click to reduce selection)"))
                               : QString());
    }

    // Applies whenever the value is valid, muted or not.
    void edtSelect_ToleranceChange() {
        // Text that is not valid within 0..100 leaves the view's tolerance unchanged.
        if (!ValueIsValid(m_edtTolerance, 0, 100))
            return;
        if (VariantView* v = view())
            v->setMagicWandTolerance(m_edtTolerance->text().trimmed().toInt());
    }

    void registerTool() {
        ToolSpec spec;
        spec.button = "btnSelectTool";
        spec.card = "TabCardSelectTool";
        spec.caption = KTR("Select");
        spec.cardWidget = m_card;
        spec.load = [] {};
        // Reads the combo each time it is called, so the config follows the current kind. Unlike
        // cmbSelectToolChange, the popup menus here include Editing as well as Selection.
        spec.viewConfig = [this] {
            ToolViewConfig c;
            c.general = MouseInteractGeneral(
                kSelectItems[std::clamp(m_cmbSelectTool->currentIndex(), 0, kMagicWand)]);
            c.layers = MouseInteractLayers();
            c.popupMenus = ViewMode::Editing | ViewMode::Selection;
            c.autoCursors = true;
            c.cursor = ToolCursor::Cross;
            return c;
        };
        spec.applyChanges = [this] {
            cmbSelectToolChange();
            edtSelect_ToleranceChange();
        };
        m_framework.registerTool(std::move(spec));
    }

    // ---- commands -------------------------------------------------------------------------------
    void connectCommands() {
        m_window.connectAction("ActionSelectAll", [this] { ActionSelectAllExecute(); });
        m_window.connectAction("ActionDeselect", [this] { ActionDeselectExecute(); });
        m_window.connectAction("ActionInvertSelection", [this] { ActionInvertSelectionExecute(); });
        m_window.connectAction("ActionCropToSelection", [this] { ActionCropToSelectionExecute(); });
        m_window.connectAction("ActionDetectObject", [this] { ActionDetectObjectExecute(); });
    }

    void followActiveView() {
        VariantView* v = view();
        // Reconnects only when the active view changes, and the disconnect drops only this
        // object's connections to the old view's signal. m_followed is a QPointer, so a destroyed
        // view reads as null and is not disconnected.
        if (v != m_followed) {
            if (m_followed)
                disconnect(m_followed, &VariantView::selectionChanged, this, nullptr);
            m_followed = v;
            if (v)
                connect(v, &VariantView::selectionChanged, this, [this] {
                    updateCardButtons();
                    m_window.UpdateButtonStatus();
                });
        }
        // The buttons refresh even when the view stayed the same.
        updateCardButtons();
    }

    void ActionSelectAllExecute() {
        VariantView* v = view();
        if (!v)
            return;
        const Layer* current = v->document().layers().current();
        // With a selection, or an image layer current, all pixels are selected under the select
        // tool. Otherwise it switches to the cursor tool and triggers the layers' select-all
        // action instead.
        if (v->hasSelection() || (current && current->kind() == LayerKind::Image)) {
            m_framework.selectTool(QStringLiteral("btnSelectTool"));
            v->selection().selectAll();
            v->notifySelectionChanged();
        } else {
            m_framework.selectTool(QStringLiteral("btnCursorTool"));
            if (QAction* all = m_window.action(QStringLiteral("ImageEnViewLayersSelectAll1")))
                all->trigger();
        }
        m_window.UpdateButtonStatus();
    }

    void ActionDeselectExecute() {
        // In full-screen mode the full-screen action is triggered first, before the view is looked
        // up.
        if (m_window.isFullScreenMode())
            if (QAction* full = m_window.action(QStringLiteral("ActionFullScreen")))
                full->trigger();
        VariantView* v = view();
        if (!v)
            return;
        // Without an image selection it falls back to the layers' deselect-all action, if the
        // window has one.
        if (v->hasSelection()) {
            v->selection().selectNone();
            v->notifySelectionChanged();
        } else if (QAction* none = m_window.action(QStringLiteral("ImageEnViewLayersDeselectAll1"))) {
            none->trigger();
        }
        v->setToolHint(QString());
        m_window.UpdateButtonStatus();
    }

    // The card's Deselect button: clears the image selection only.
    void ImageEnViewDeselect1() {
        if (VariantView* v = view(); v && v->hasSelection()) {
            v->selection().selectNone();
            v->notifySelectionChanged();
        }
    }

    void ActionInvertSelectionExecute() {
        VariantView* v = view();
        if (!v || !v->hasSelection())
            return;
        v->selection().invert();
        v->notifySelectionChanged();
    }

    // The object inside the selection's rectangle, found on the current image layer, becomes the
    // selection.
    void ActionDetectObjectExecute() {
        VariantView* v = view();
        if (!v || !v->hasSelection())
            return;
        Layer* current = v->document().layers().current();
        // Only image layers are searched, so the static_cast below is reached only when the kind
        // is Image.
        if (!current || current->kind() != LayerKind::Image)
            return;
        const auto& layer = static_cast<const RasterLayer&>(*current);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The layer's rounded position is passed as its bitmap's offset on the canvas.
        const bool done = v->selection().detectObject(
            layer.bitmap(), QPoint(int(std::lround(layer.properties().posX)), int(std::lround(layer.properties().posY))));
        // The wait cursor is restored whether or not an object was found; selectionChanged is sent
        // only on success.
        QApplication::restoreOverrideCursor();
        if (done)
            v->notifySelectionChanged();
        m_window.UpdateButtonStatus();
    }

    void ActionCropToSelectionExecute() {
        VariantView* v = view();
        if (!v || !v->hasSelection())
            return;
        // Only the bounding rectangle is used, so the canvas is cut to it whatever the selection's
        // shape.
        const QRect rect = v->selection().boundingRect();
        if (!cropCanvasToRect(v->document(), rect, TranslateString(QStringLiteral("Crop To Selection"))))
            return;
        v->documentChanged(); // the canvas changed: the selection starts anew, empty
        // The view refits to the new canvas size after the crop.
        v->fit();
        m_window.UpdateButtonStatus();
    }

private:
    EditorWindow& m_window;
    ToolFramework& m_framework;
    QWidget* m_card = nullptr;
    QComboBox* m_cmbSelectTool = nullptr;
    QLineEdit* m_edtTolerance = nullptr;
    QList<QWidget*> m_cardButtons;
    QPointer<VariantView> m_followed;
};

} // namespace

// Needs the window's tool framework. A second call finds the selectionTools child and creates
// nothing.
void installSelectionTools(EditorWindow& window) {
    if (ToolFramework* framework = ToolFramework::of(window);
        framework && !window.findChild<QObject*>("selectionTools", Qt::FindDirectChildrenOnly))
        new SelectionTools(*framework);
}

} // namespace kestrova
