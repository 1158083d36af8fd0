/*
 * Builds the zoom, hand and cursor (position) tools and registers each with the tool framework as
 * a ToolSpec. A ToolSpec names the selector button, the card and the caption, and carries
 * callbacks: viewConfig returns the mouse interaction, popup menus and cursor for the view,
 * armView prepares a view, and load fills the card. The zoom card's mode combo is read by
 * zoomConfig in two places: through viewConfig when the framework asks, and directly in the
 * combo's change handler, which applies the new setup to the active view at once. The click
 * handlers only forward to ToolFramework::selectTool with the registered button name.
 */
#include "tools/navigation_tools.h"

#include "services/editor_window.h"
#include "services/translation/translator.h"
#include "tools/card_texts.h"
#include "tools/tool_framework.h"
#include "widgets/variant_view.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// cmbZoom items, in order.
enum ZoomMode { ZoomInOut = 0, SelectZoomArea = 1 };

// Maps a cmbZoom index to a view setup. SelectZoomArea gives rectangle-select zooming, the viewing
// popup menus and a cross cursor. Every other index, including -1 when the combo has no selection,
// gives plain zoom in/out with default popup menus and the zoom cursor.
ToolViewConfig zoomConfig(int mode) {
    ToolViewConfig c;
    if (mode == SelectZoomArea) {
        c.general = MouseInteractGeneral(MouseInteractItem::SelectZoom);
        c.popupMenus = PopupMenus(ViewMode::Viewing);
        c.cursor = ToolCursor::Cross;
    } else {
        c.general = MouseInteractGeneral(MouseInteractItem::Zoom);
        c.popupMenus = PopupMenus();
        c.cursor = ToolCursor::Zoom;
    }
    // Automatic cursors are off in both modes, so the view keeps the fixed cursor chosen above.
    c.autoCursors = false;
    return c;
}

// The button is parented to the card and gets its translatable caption through setCardText. The
// object name lets other code find it with findChild.
QPushButton* cardButton(EditorWindow& window, QWidget* card, const char* name, const char* english) {
    auto* b = new QPushButton(card);
    b->setObjectName(name);
    setCardText(window, b, english);
    return b;
}

// The card is created without a parent here. registerNavigationTools hands it to the framework as
// the zoom tool's cardWidget.
QWidget* buildZoomCard(ToolFramework& framework) {
    EditorWindow& window = framework.window();
    auto* card = new QWidget;
    // This object name must equal the ToolSpec card field set in registerNavigationTools.
    card->setObjectName("TabCardZoomTool");
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(8, 8, 8, 8);

    auto* cmbZoom = new QComboBox(card);
    cmbZoom->setObjectName("cmbZoom");
    // The item order must match ZoomMode, because zoomConfig interprets the combo's index.
    setCardItems(window, cmbZoom, {KTR("Zoom In/Out"), KTR("Select Zoom Area")});
    setCardText(window, cmbZoom, KTR("Zoom"));
    layout->addWidget(cmbZoom);
    // The mode change is ignored while the framework mutes change handlers. Otherwise the setup
    // for the new index is applied to the active view, if there is one.
    QObject::connect(cmbZoom, &QComboBox::currentIndexChanged, &framework, [&framework, cmbZoom] {
        if (framework.changeHandlersMuted())
            return;
        if (VariantView* view = framework.window().ActiveImageEnView())
            applyToolViewConfig(*view, zoomConfig(cmbZoom->currentIndex()));
    });

    // Sets the zoom factor to 1.0 on the active view, then refreshes the window's status caption.
    // Nothing happens when there is no active view.
    auto* zoom100 = cardButton(window, card, "btnZoom100", KTR("100% Zoom"));
    QObject::connect(zoom100, &QPushButton::clicked, &framework, [&window] {
        if (VariantView* view = window.ActiveImageEnView()) {
            view->setZoom(1.0);
            window.UpdateStatusCaption(true);
        }
    });
    auto* fit = cardButton(window, card, "btnZoomFit", KTR("Fit the Area"));
    QObject::connect(fit, &QPushButton::clicked, &framework, [&window] {
        if (VariantView* view = window.ActiveImageEnView()) {
            view->fit();
            window.UpdateStatusCaption(true);
        }
    });
    // Full screen goes through the window's ActionFullScreen action. The button does nothing when
    // no such action exists.
    auto* fullScreen = cardButton(window, card, "btnZoomFullScreen", KTR("Full Screen"));
    QObject::connect(fullScreen, &QPushButton::clicked, &framework, [&window] {
        if (QAction* a = window.action("ActionFullScreen"))
            a->trigger();
    });
    // The buttons sit below the combo in this order, and the stretch after them keeps them at the
    // top of the card.
    for (QPushButton* b : {zoom100, fit, fullScreen})
        layout->addWidget(b);
    layout->addStretch(1);
    return card;
}

} // namespace

// Zoom is registered first, then hand. The combo is fetched by object name from the freshly built
// card, so that viewConfig can read it later.
void registerNavigationTools(ToolFramework& framework) {
    QWidget* zoomCard = buildZoomCard(framework);
    auto* cmbZoom = zoomCard->findChild<QComboBox*>("cmbZoom");
    ToolSpec zoom;
    zoom.button = "btnZoomTool";
    zoom.card = "TabCardZoomTool";
    zoom.caption = KTR("Zoom");
    zoom.cardWidget = zoomCard;
    // The lambda captures the combo pointer, not its index. Each call therefore reflects the
    // combo's current choice.
    zoom.viewConfig = [cmbZoom] { return zoomConfig(cmbZoom->currentIndex()); };
    framework.registerTool(std::move(zoom));

    // The hand tool has no settings, so its card holds only a stretch.
    auto* handCard = new QWidget;
    auto* handLayout = new QVBoxLayout(handCard);
    handLayout->addStretch(1);
    ToolSpec hand;
    hand.button = "btnHandTool";
    hand.card = "TabCardHandTool";
    hand.caption = KTR("Hand");
    hand.cardWidget = handCard;
    // Dragging scrolls the view, layer interaction is set to a default MouseInteractLayers, and
    // the hand cursor is fixed.
    hand.viewConfig = [] {
        ToolViewConfig c;
        c.general = MouseInteractGeneral(MouseInteractItem::Scroll);
        c.layers = MouseInteractLayers();
        c.popupMenus = PopupMenus(ViewMode::Viewing);
        c.autoCursors = false;
        c.cursor = ToolCursor::Hand;
        return c;
    };
    // Scrolling works on the whole picture: an image selection of the view is dropped (through
    // the Deselect command, which is enabled only when there is one).
    hand.armView = [&window = framework.window()](VariantView&) {
        if (QAction* deselect = window.action("ActionDeselect"); deselect && deselect->isEnabled())
            deselect->trigger();
    };
    framework.registerTool(std::move(hand));
}

// No cardWidget is set for this tool. Its load callback delegates to the framework's cursor-tool
// loader instead.
void registerCursorTool(ToolFramework& framework) {
    ToolSpec cursor;
    cursor.button = "btnCursorTool";
    cursor.card = "tabCardPosition";
    cursor.caption = KTR("Position");
    cursor.load = [&framework] { framework.runCursorToolLoader(); };
    cursor.viewConfig = [] {
        ToolViewConfig c;
        c.general = MouseInteractGeneral();
        // Layers can be moved, resized and rotated. Popup menus combine layer editing and layer
        // selection, and automatic cursors are on, unlike the zoom and hand tools.
        c.layers = MouseInteractLayerItem::MoveLayers | MouseInteractLayerItem::ResizeLayers |
                   MouseInteractLayerItem::RotateLayers;
        c.popupMenus = ViewMode::LayerEditing | ViewMode::LayerSelection;
        c.autoCursors = true;
        c.cursor = ToolCursor::Default;
        return c;
    };
    framework.registerTool(std::move(cursor));
}

// Each handler selects its tool by the exact button string it was registered under in
// ToolSpec.button.
void btnZoomToolClick(ToolFramework& framework) {
    framework.selectTool("btnZoomTool");
}

void btnHandToolClick(ToolFramework& framework) {
    framework.selectTool("btnHandTool");
}

void btnCursorToolClick(ToolFramework& framework) {
    framework.selectTool("btnCursorTool");
}

} // namespace kestrova
